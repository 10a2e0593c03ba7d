#pragma once
// The message decoder: turns one ROM range of the game's message byte code
// into text.
//
// A range is read as codes of one to three bytes. The test against the
// range's last offset comes only after a whole code, so a code that starts
// at `last` is decoded whole even when its operand lies past the range.

#include "char_table.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

// What the byte after an escape code 0xFF asks for.
enum class escape : std::uint8_t {
    debug,      // unknown: an in-line "Debug == XX" mark
    line_end,   // "\n"
    blank_line, // "\n\n"
    skip,       // the byte after it is an argument that writes nothing
    silent,     // known, writes nothing
};

inline constexpr std::array<escape, 256> escape_actions = [] {
    std::array<escape, 256> a{};
    a[0x00] = escape::line_end;
    a[0x0A] = escape::blank_line;
    for (int s = 0x0B; s <= 0x11; ++s)
        a[s] = escape::skip;
    for (int s : {0x01, 0x03, 0x04, 0x05, 0x20, 0x25, 0x29, 0x2B, 0x2D, 0x30, 0x31, 0x32, 0x33,
                  0x35, 0x41, 0x44, 0x6F})
        a[s] = escape::silent;
    return a;
}();

struct decode_format {
    // Written for code 0x20: the ideographic space, U+3000.
    const char* ideographic_space = "\x81\x40";
    // Begin every line that is not empty with the ROM offset of its first
    // code, in upper-case hexadecimal of at least six digits, and a tab.
    bool offsets = false;
};

enum class decode_stop {
    range_end,  // every code of the range was decoded
    image_end,  // the image ended before a byte the range needs
    read_error, // reading the image failed
};

struct decode_result {
    decode_stop stop = decode_stop::range_end;
    // For image_end and read_error: the offset of the byte that could not be
    // read. Everything before it has been decoded and written.
    std::uint64_t offset = 0;
};

// Decodes the codes from `first` to `last` (both inclusive) of `rom_stream`
// and writes their text to `out`. `first > last` reads and writes nothing.
// The stream is left wherever decoding stopped.
decode_result decode_range(std::FILE* rom_stream, const char_table& table, std::FILE* out,
                           std::uint32_t first, std::uint32_t last,
                           const decode_format& format = {});
