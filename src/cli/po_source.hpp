#pragma once
// A translated PO file read against the ROM into the plan that inserts it:
// its entries checked against the messages of the ranges its header names,
// each message handed on to the planner (translation_plan.hpp) as the dump
// of the ranges gives it, with the entry read again from the file then. Only
// the file's bytes and an index of its entries are held, no dump.

#include "insert_plan.hpp"
#include "options.hpp"

#include <cstdint>
#include <span>

struct po_translation {
    insert_plan plan; // its blocks and writes, at the PO file's own lines
    std::size_t translated = 0, fuzzy = 0, untranslated = 0;
    std::size_t faults = 0; // reported by read_po_translation
};

// Reads the PO file `path` of --insert with the ROM `image` and the table
// options of `line` into `out`. Returns false after reporting every fault
// as "FILE.po:LINE: what".
bool read_po_translation(const command_line& line, const char* path, std::span<const std::uint8_t> image,
                         po_translation& out);
