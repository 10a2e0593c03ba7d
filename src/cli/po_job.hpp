#pragma once
// The messages as a gettext PO template, and a translated PO file turned
// back into the script that inserts it.
//
// An entry is a message with text: its msgctxt the message's offset (six
// hex digits or more), its msgid the message's script text with each "\n"
// of the script a line break, and a line break after the last message of a
// range too when a line end code ends it (the script counts that one into
// the free room). Empty messages and the free room have no entry. The
// header's field X-Zividuvu-Ranges records the ranges, so that an insert
// dumps the same messages again.

#include "options.hpp"

#include <string>
#include <vector>

// --po: the template on standard output. Returns the exit status.
int write_po(const command_line& line);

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

// Reads the PO file `path` of --insert with the ROM and the table options
// of `line` into `script`. Returns false after reporting every fault as
// "FILE.po:LINE: what".
bool script_from_po(const command_line& line, const char* path, po_script& script);

// The line of the PO file that the script's line `script_line` comes from:
// a msgstr's, or the header's ranges for the lines the PO file has none of.
unsigned po_line_of(const po_script& script, unsigned script_line);

// An inserter's fault in the script, "PATH:LINE[:COLUMN]: what", as the
// line of the PO file it comes from.
std::string po_fault(const po_script& script, const std::string& path, const std::string& fault);
