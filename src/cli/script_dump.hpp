#pragma once
// The #JMP blocks of the ranges of a script, as the script job and the PO
// files dump them. A range the image does not hold is refused before its
// #JMP is written, with the listing's message. With pointers the ranges
// are walked for their message starts first and the image searched for
// the pointers to them.

#include "options.hpp"
#include "script_writer.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct script_range {
    std::string heading; // UTF-8
    rom_range range;
};

// The ranges a script is written for: the section plan's when `given`
// (--range) is empty, else those, headed by their offsets.
std::vector<script_range> script_ranges(const std::vector<rom_range>& given);

// Whether the image `rom_stream` (the ROM at `rom_path`) holds every range
// of `ranges` whole; false after reporting the first it does not, as
// dump_ranges would, so that a job can refuse before it writes anything.
bool image_holds(std::FILE* rom_stream, const char* rom_path, const std::vector<script_range>& ranges);

// The pointers that a script of `ranges` with its pointers would have
// #WRITE lines for: the image's words that hold the address of one of
// their message starts, sorted by target, then by location. Returns false
// after reporting why the image could not be searched.
bool find_range_pointers(std::FILE* rom_stream, const script_table& table, const char* rom_path,
                         const std::vector<script_range>& ranges, std::vector<pointer_hit>& hits);

// Writes the #JMP blocks of `ranges` of the image `rom_stream` (the ROM at
// `rom_path`, for its messages) to `to` in the form `form`, with the
// #WRITE lines of their pointers when `pointers`; `first_line` is the
// number of the first line it writes, for the warnings of wide lines.
// Returns false after reporting where the image stopped it.
bool dump_ranges(std::FILE* rom_stream, const script_table& table, const char* rom_path, bool pointers,
                 const std::vector<script_range>& ranges, const script_form& form, std::uint64_t first_line,
                 script_out& to);
