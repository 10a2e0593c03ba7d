/*
 * Validates UTF-8 and counts columns by stepping through the text with the lengths
 * utf8_char_length gives. A length of 0 ends the validation, but the column count steps over that
 * byte as one column.
 */
#include "utf8.hpp"

#include <cstdint>

// `at` must be below s.size(), as the first byte is read before the size is checked.
std::size_t utf8_char_length(std::string_view s, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t b = byte(at);
    if (b < 0x80)
        return 1;
    std::size_t n;
    std::uint8_t lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0; // shorter forms are overlong
        if (b == 0xED)
            hi = 0x9F; // past it, the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F; // U+10FFFF is the last
    } else {
        return 0;
    }
    // The size test comes first, so a cut sequence is never read past its end. E0 80 80 fails
    // here, since 80 is below A0.
    if (s.size() - at < n || byte(at + 1) < lo || byte(at + 1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return n;
}

std::size_t utf8_invalid_at(std::string_view s)
{
    for (std::size_t at = 0; at < s.size();) {
        std::size_t n = utf8_char_length(s, at);
        if (n == 0)
            return at;
        at += n;
    }
    return std::string_view::npos;
}

std::size_t utf8_column(std::string_view line, std::size_t at)
{
    // For the bytes E3 81 82 3D and `at` 3, one step of three bytes gives column 2.
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < line.size(); ++column) {
        std::size_t n = utf8_char_length(line, i);
        i += n ? n : 1;
    }
    return column;
}
