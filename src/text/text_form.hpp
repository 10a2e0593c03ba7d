#pragma once
// What a text file that should be UTF-8 was saved as, when its bytes say:
// UTF-16 (its byte order mark, or a zero byte beside most ASCII
// characters), or Shift-JIS. A file in another form gives a fault on every
// line, or faults that say nothing of why: a reader says it once instead.

#include <string>
#include <string_view>

// The form UTF-16 shows at once, from the first bytes: "UTF-16
// (little-endian, with its byte order mark)" and the like; empty for any
// other file.
std::string utf16_form(std::string_view text);

// Whether `text` is Shift-JIS rather than UTF-8: it is not UTF-8 on more
// than one line (a single bad sequence, in a file of ASCII that reads as
// Shift-JIS too, is a fault of its own line), and all of it reads as
// Shift-JIS, with a character of two bytes at least. It walks the whole
// text: ask only once reading it found a fault.
bool is_shift_jis(std::string_view text);
