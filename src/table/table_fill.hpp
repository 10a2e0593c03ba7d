#pragma once
// The character table that the listing reads, filled from a text table.
//
// A normal entry with a one-byte key XX fills page 0, entry XX; a two-byte
// key FAXX to FEXX fills page 1 to 5, entry XX. Every other entry (other
// keys, end tokens, line breaks, control codes) leaves the table alone:
// those codes keep the meaning the byte code gives them. Where lines share
// a key the first one wins. `\n` in a text becomes a line feed, as the
// table export writes one.

#include "fault.hpp"
#include "char_table.hpp"
#include "text_table.hpp"

#include <string>
#include <vector>

enum class table_text : unsigned char { utf8, shift_jis };

// Empties `table`, then fills it from `text`, its entries in `encoding`. A
// text that does not fit one entry (7 bytes) or has no Shift-JIS form is
// added to `errors` as "PATH:LINE: what is wrong"; returns true when there
// was none.
bool fill_char_table(const text_table& text, table_text encoding, char_table& table,
                     std::vector<fault>& errors);
