#pragma once
// The reference decoder: the byte code walked one byte at a time through
// the streams, written out plainly from the code's description, with a
// take-back by ungetc and a skip by a read. The fuzz target holds the tool's
// block decoder to it, output and stop offset alike; it is kept obviously
// right rather than fast, and shares nothing with the tool's grammar but
// the result type.

#include "char_table.hpp"
#include "decoder.hpp"
#include "stream_io.hpp"

#include <cstdint>
#include <cstdio>

namespace reference {

enum class ref_escape { debug, line_end, blank_line, skip, silent };

inline ref_escape reference_escape(std::uint8_t s)
{
    switch (s) {
    case 0x00: return ref_escape::line_end;
    case 0x0A: return ref_escape::blank_line;
    case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
        return ref_escape::skip;
    case 0x01: case 0x03: case 0x04: case 0x05: case 0x20: case 0x25: case 0x29: case 0x2B:
    case 0x2D: case 0x30: case 0x31: case 0x32: case 0x33: case 0x35: case 0x41: case 0x44:
    case 0x6F:
        return ref_escape::silent;
    default:
        return ref_escape::debug;
    }
}

inline constexpr char hex_digits[] = "0123456789ABCDEF";

template <bool with_offsets>
class range_decoder {
public:
    range_decoder(std::FILE* in, const char_table& table, std::FILE* out,
                  const decode_format& format, std::uint32_t first)
        : in_(in), out_(out), table_(table), space_(format.ideographic_space),
          position_(first), line_start_(first)
    {
    }

    decode_result run(std::uint32_t last)
    {
        for (;;) {
            int c = read_byte(in_);
            if (c == EOF)
                return broke_off(position_);
            if (!decode(c))
                return broke_off(position_ + 1);
            // position_ holds the offset of the last byte this code used.
            if (position_ >= last)
                return {};
            ++position_;
        }
    }

private:
    // Decodes the code whose first byte is c. Returns false when a byte it
    // needs after c cannot be read.
    bool decode(int c)
    {
        int d;
        switch (c) {
        case 0x00:
            line_feeds(1);
            return true;
        case 0x20:
            text(space_);
            return true;
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
        case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19:
            if (!operand(d))
                return false;
            if (d >= 0x01 && d <= 0x0F)
                return true; // a pair that writes nothing
            text(table_.at(0, static_cast<std::uint8_t>(c)));
            // d is a code of its own: hand it back to the stream.
            std::ungetc(d, in_);
            --position_;
            return true;
        case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE:
            if (!operand(d))
                return false;
            text(table_.at(c - 0xF9, static_cast<std::uint8_t>(d)));
            return true;
        case 0xFF:
            if (!operand(d))
                return false;
            return escape_code(static_cast<std::uint8_t>(d));
        default:
            text(table_.at(0, static_cast<std::uint8_t>(c)));
            return true;
        }
    }

    bool escape_code(std::uint8_t s)
    {
        switch (reference_escape(s)) {
        case ref_escape::line_end:
            line_feeds(1);
            break;
        case ref_escape::blank_line:
            line_feeds(2);
            break;
        case ref_escape::skip:
            // Reading the byte steps over it as a seek would, without
            // leaving the stream's buffer.
            if (read_byte(in_) == EOF)
                return false;
            ++position_;
            break;
        case ref_escape::silent:
            break;
        case ref_escape::debug:
            open_line();
            write_text("Debug == ", out_);
            write_byte(hex_digits[s >> 4], out_);
            write_byte(hex_digits[s & 0xF], out_);
            break;
        }
        return true;
    }

    bool operand(int& b)
    {
        b = read_byte(in_);
        if (b == EOF)
            return false;
        ++position_;
        return true;
    }

    void text(const char* s)
    {
        if (!*s)
            return;
        open_line();
        write_text(s, out_);
    }

    void open_line()
    {
        if constexpr (with_offsets) {
            if (line_open_)
                return;
            line_open_ = true;
            char digits[16];
            int n = 0;
            std::uint64_t v = line_start_;
            do {
                digits[n++] = hex_digits[v & 0xF];
                v >>= 4;
            } while (v || n < 6);
            while (n)
                write_byte(digits[--n], out_);
            write_byte('\t', out_);
        }
    }

    void line_feeds(int n)
    {
        while (n--)
            write_byte('\n', out_);
        if constexpr (with_offsets) {
            line_open_ = false;
            line_start_ = position_ + 1;
        }
    }

    decode_result broke_off(std::uint64_t offset) const
    {
        return {std::ferror(in_) ? decode_stop::read_error : decode_stop::image_end, offset};
    }

    std::FILE* in_;
    std::FILE* out_;
    const char_table& table_;
    const char* space_;
    // The offset of the byte most recently consumed, or, between codes, of
    // the next code. Kept wider than a ROM offset so that a range ending at
    // 0xFFFFFFFF cannot wrap around to its start.
    std::uint64_t position_;
    std::uint64_t line_start_;
    bool line_open_ = false;
};


inline decode_result decode_range(std::FILE* rom_stream, const char_table& table, std::FILE* out,
                                  std::uint32_t first, std::uint32_t last, const decode_format& format)
{
    if (first > last)
        return {};
    if (!seek_to(rom_stream, first))
        return {decode_stop::read_error, first};
    if (format.offsets)
        return range_decoder<true>(rom_stream, table, out, format, first).run(last);
    return range_decoder<false>(rom_stream, table, out, format, first).run(last);
}

} // namespace reference
