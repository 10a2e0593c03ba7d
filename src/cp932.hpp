#pragma once
// Conversion of Shift-JIS text, as code page 932 has it (with the NEC and
// IBM extension rows), to UTF-8, through the platform's own converter.

#include "char_table.hpp"

#include <string>
#include <string_view>

// Converts `sjis` to UTF-8 into `utf8`. Returns false when `sjis` is not a
// whole sequence of valid characters (then `utf8` is unspecified).
bool cp932_to_utf8(std::string_view sjis, std::string& utf8);

// Returns false when the platform has no converter for code page 932.
bool cp932_available();

// Converts every entry of `table` to UTF-8; an entry that is not a valid
// character becomes U+FFFD. Done once, before any range is decoded.
void convert_table_to_utf8(char_table& table);
