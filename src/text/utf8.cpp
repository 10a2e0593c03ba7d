#include "utf8.hpp"

#include <cstdint>
#include <cstring>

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
        // The common cases inline: ASCII, and the three-byte characters
        // with no special second-byte range (most of Japanese text).
        auto b = static_cast<unsigned char>(s[at]);
        if (b < 0x80) {
            // Eight ASCII bytes at a time: no byte of them has its top bit.
            std::uint64_t word;
            while (s.size() - at >= sizeof word) {
                std::memcpy(&word, s.data() + at, sizeof word);
                if (word & 0x8080808080808080u)
                    break;
                at += sizeof word;
            }
            // Then the short runs between characters of other scripts.
            while (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80)
                ++at;
            continue;
        }
        // Three-byte characters in a row, as Japanese text has them.
        while (b >= 0xE1 && b <= 0xEF && b != 0xED && s.size() - at >= 3 &&
               (static_cast<unsigned char>(s[at + 1]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(s[at + 2]) & 0xC0) == 0x80) {
            at += 3;
            if (at == s.size())
                return std::string_view::npos;
            b = static_cast<unsigned char>(s[at]);
        }
        if (b < 0x80)
            continue;
        std::size_t n = utf8_char_length(s, at);
        if (n == 0)
            return at;
        at += n;
    }
    return std::string_view::npos;
}

std::size_t utf8_column(std::string_view line, std::size_t at)
{
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < line.size(); ++column) {
        std::size_t n = utf8_char_length(line, i);
        i += n ? n : 1;
    }
    return column;
}

std::size_t display_width(std::string_view s)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < s.size();) {
        std::size_t n = utf8_char_length(s, at);
        if (n == 0) {
            ++at;
            continue;
        }
        auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + i])); };
        std::uint32_t c = n == 1   ? b(0)
                          : n == 2 ? (b(0) & 0x1F) << 6 | (b(1) & 0x3F)
                          : n == 3 ? (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)
                                   : 0x10000; // past the Basic Multilingual Plane: wide
        if (c < 0x80)
            width += c >= 0x20 && c < 0x7F;
        else
            width += c >= 0xFF61 && c <= 0xFF9F ? 1 : 2;
        at += n;
    }
    return width;
}
