#pragma once
// A translated PO file turned back into the script that inserts it: its
// entries checked against the messages of the ranges its header names.

#include "options.hpp"
#include "script_writer.hpp"

#include <string>
#include <vector>

// A PO file as the script that puts its translations into the image.
struct po_script {
    std::string text;  // the script: as --script writes it, translated lines in place
    std::string table; // the table its #ADDTBL names, po_table_name
    std::vector<unsigned> po_lines; // by script line (from 1): the msgstr's line, or 0
    unsigned header_line = 0;       // of the header's ranges
    std::size_t translated = 0, fuzzy = 0, untranslated = 0;
    std::size_t faults = 0; // reported by script_from_po
};

// The table the script of a PO file names (#ADDTBL), in the PO file's
// folder: no file, but the table of the command line's options, which
// script_from_po hands over in po_script::table.
inline constexpr char po_table_name[] = "<the table options>";

// The #ADDTBL line of a script that --script writes: the table export's
// name (zividuvu --export-table > tovakia.tbl).
inline const std::string exported_table_line = "#ADDTBL(\"" + std::string(exported_table_file) + "\", Table)\n";

// The script laid down from a PO file's (`laid`), its #ADDTBL naming the
// table export as --script's scripts do, in place of po_table_name: a
// script that Atlas and zividuvu load as it stands, beside tovakia.tbl.
std::string with_real_table(std::string laid);

// Reads the PO file `path` of --insert with the ROM and the table options
// of `line` into `script`. Returns false after reporting every fault as
// "FILE.po:LINE: what".
bool script_from_po(const command_line& line, const char* path, po_script& script);

// The line of the PO file that the script's line `script_line` comes from:
// a msgstr's, or the header's ranges for the lines the PO file has none of.
unsigned po_line_of(const po_script& script, unsigned script_line);
