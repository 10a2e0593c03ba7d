#pragma once
// The character table a job reads, in the encoding it writes: from the
// binary table file the command line names, reported in the listing's
// words when it cannot be read.
//
// Shift-JIS entries are the file's bytes. For a UTF-8 listing an entry that
// is no valid code page 932 character shows as U+FFFD; for the table export
// and the script, which must read back to the same bytes, it is left empty.

#include "char_table.hpp"
#include "options.hpp"

enum class table_use : unsigned char {
    shift_jis,    // the listing
    utf8_display, // the listing with --utf8
    utf8_exact,   // the table export and the script
};

// Loads `table` for `use`. Returns false after reporting why it could not.
bool load_job_table(const command_line& line, table_use use, char_table& table);
