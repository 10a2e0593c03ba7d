#pragma once
// UTF-8 as the text table and the script reader check it: well-formed
// sequences only (no overlong forms, no surrogates, nothing past U+10FFFF),
// and columns counted in characters from 1.

#include <cstddef>
#include <string_view>

// The length of the well-formed character that starts `s` at `at`, or 0
// when the bytes there are not one.
std::size_t utf8_char_length(std::string_view s, std::size_t at);

// The offset of the first byte of `s` that does not begin a well-formed
// character, or std::string_view::npos when all of `s` is UTF-8.
std::size_t utf8_invalid_at(std::string_view s);
// The same one byte at a time, as any processor runs it; utf8_invalid_at
// takes 32 bytes at a time where the processor has AVX2.
std::size_t utf8_invalid_at_portable(std::string_view s);

// The column, counted in characters from 1, of byte `at` of `line`; the
// bytes before `at` must be well-formed.
std::size_t utf8_column(std::string_view line, std::size_t at);

// The columns `s` takes on a screen of fixed-width cells, as the game's
// Shift-JIS shows it: a character of one byte there (ASCII, half-width
// katakana U+FF61 to U+FF9F) takes one, every other character two. Control
// characters and bytes that are no UTF-8 take none.
std::size_t display_width(std::string_view s);
