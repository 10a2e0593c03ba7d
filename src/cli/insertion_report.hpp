#pragma once
// The report of an insertion that succeeded, on standard output: each
// block, the free ranges text moved to, the pointers rewritten, the
// counts; its warnings on standard error.

#include "image_digest.hpp"
#include "inserter.hpp"
#include "options.hpp"
#include "po_source.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

void write_report(const insertion& result);

// A PO file's counts, and its lines in the report in place of the
// script's, for the insertion's source `source`.
void report_po(const po_script& po, const char* path, insertion& result, std::size_t source);

// The lines a release page quotes: what a player's dump must be, and
// what the patch makes of it.
void write_digests(const command_line& line, const image_digest& clean, const image_digest& patched);
