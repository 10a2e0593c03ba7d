#pragma once
// The character table a job reads, in the encoding it writes: from the
// binary table file the command line names, or from the text table of
// --text-table. A table that cannot be read is reported in the listing's
// words; each fault of a text table as "PATH:LINE: what is wrong".
//
// Shift-JIS entries are the binary file's bytes, or a text table's texts
// converted. For a UTF-8 listing a binary entry that is no valid code page
// 932 character shows as U+FFFD; for the table export and the script, which
// must read back to the same bytes, it is left empty.

#include "char_table.hpp"
#include "options.hpp"

#include <string>

enum class table_use : unsigned char {
    shift_jis,    // the listing
    utf8_display, // the listing with --utf8
    utf8_exact,   // the table export and the script
};

// The most faults of a text table reported one by one.
inline constexpr std::size_t max_reported_faults = 20;

// Loads `table` for `use`. Returns false after reporting why it could not.
// Given `text`, a text table's content goes there as it was read, so that
// a job that reads its entries further need not read the file again.
bool load_job_table(const command_line& line, table_use use, char_table& table, std::string* text = nullptr);
