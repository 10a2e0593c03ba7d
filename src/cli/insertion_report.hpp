#pragma once
// The report of an insertion that succeeded, on standard output, and its
// warnings, on standard error.
//
// By default it stays short whatever the translation: one line for each
// block (its room, how many of its messages are translated and how many
// moved), then only what needs a look, each kind on one line with its
// count and its first few (joined, split, gone, without a comment, moved
// to free space); one line for each free range used, one for the pointers
// (how many rewritten, how many unchanged) and the counts. The warnings
// (moved messages no pointer follows, comments that name nothing, blocks
// paired by counting) are one line for each block or script. `verbose`
// lists every message that changed and every pointer instead.
//
// Every offset it names is a message start of the original, as the offset
// comments pair the new text with the old.

#include "image_digest.hpp"
#include "inserter.hpp"
#include "po_source.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

void write_report(const insertion& result, bool verbose);

// A PO file's counts of its entries.
void report_po(const po_translation& po, const char* path);

// The lines a release page quotes: what a player's dump must be, and
// what the patch makes of it.
void write_digests(const char* rom_path, const char* output_path, const image_digest& clean,
                   const image_digest& patched);
