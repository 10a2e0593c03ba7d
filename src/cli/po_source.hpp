#pragma once
// A translated PO file read against the ROM into the plan that inserts it:
// its entries checked against the messages of the ranges its header names,
// each message handed on to the planner (translation_plan.hpp) as the dump
// of the ranges gives it, with the entry read again from the file then. Only
// the file's bytes and an index of its entries are held, no dump.

#include "insert_plan.hpp"
#include "options.hpp"
#include "relocation.hpp"

#include <cstdint>
#include <span>
#include <string>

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

// The script of a PO file's insertion as `plan` laid it down (--laid-script),
// loading the table export, tovakia.tbl, which zividuvu --export-table
// writes with the same table options: the codes each in the export's text
// for them, so that it reads back in Atlas and zividuvu alike. Returns
// false after reporting why the table could not be loaded.
bool write_po_laid_script(const command_line& line, const insert_plan& plan, std::span<const std::uint8_t> old_image,
                          std::span<const chain_report> chains, std::string& script);
