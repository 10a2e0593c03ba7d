#pragma once
// The fuzz target's input: a fixed header, then the table file, then the
// ROM bytes. Shared by the target, which parses it, and the seed maker,
// which writes it. Numbers are little-endian.
//
//   offset  bytes  field
//        0      1  flags, see fuzz_flag (every input is decoded with and
//                  without offsets)
//        1      2  table file size (clipped to what follows the header)
//        3      4  base: the image offset of the first ROM byte
//        7      2  error offset: from base in the image, from 0 in the table;
//                  its low four bits also give the size of small blocks
//        9     32  four ranges, (first, last) each, as offsets from base
//                  modulo 2^32
//       41         table bytes, then ROM bytes
//
// The image is a file of base + (ROM size) bytes whose bytes before base
// cannot be read, so that ranges near offset 0xFFFFFFFF need no 4 GiB of
// input and a range may start on an unreadable byte.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz_flag {
inline constexpr unsigned space_shift = 0;       // two bits: an index into fuzz_spaces
inline constexpr unsigned image_error = 1u << 2; // the image cannot be read at base + error
inline constexpr unsigned table_error = 1u << 3; // the table cannot be read at error
inline constexpr unsigned ranges_shift = 4;      // two bits: number of ranges - 1
inline constexpr unsigned image_unseekable = 1u << 6; // every seek on the image fails, as on a pipe
inline constexpr unsigned small_blocks = 1u << 7;     // the image is read in blocks of 1 to 16 bytes
} // namespace fuzz_flag

// What code 0x20 writes: the tool's Shift-JIS default, UTF-8, nothing, one byte.
inline constexpr const char* fuzz_spaces[] = {"\x81\x40", "\xE3\x80\x80", "", " "};

struct fuzz_range {
    std::uint32_t first = 0; // from base
    std::uint32_t last = 0;
};

struct fuzz_input {
    std::uint8_t flags = 0;
    std::uint32_t base = 0;
    std::uint16_t error = 0;
    std::array<fuzz_range, 4> ranges{};
    std::span<const std::uint8_t> table;
    std::span<const std::uint8_t> rom;

    const char* space() const { return fuzz_spaces[(flags >> fuzz_flag::space_shift) & 3]; }
    int range_count() const { return ((flags >> fuzz_flag::ranges_shift) & 3) + 1; }
    std::size_t block_size() const { return flags & fuzz_flag::small_blocks ? (error & 15) + 1 : 64 * 1024; }
};

inline constexpr std::size_t fuzz_header_size = 41;

namespace fuzz_detail {

inline std::uint32_t get(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes; i--;)
        v = v << 8 | p[i];
    return v;
}

inline void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace fuzz_detail

// False for an input too short to hold the header.
inline bool parse_fuzz_input(std::span<const std::uint8_t> data, fuzz_input& in)
{
    using fuzz_detail::get;
    if (data.size() < fuzz_header_size)
        return false;
    const std::uint8_t* p = data.data();
    in.flags = p[0];
    std::size_t table_size = get(p + 1, 2);
    in.base = get(p + 3, 4);
    in.error = static_cast<std::uint16_t>(get(p + 7, 2));
    for (int i = 0; i < 4; ++i)
        in.ranges[i] = {get(p + 9 + 8 * i, 4), get(p + 13 + 8 * i, 4)};
    std::span<const std::uint8_t> rest = data.subspan(fuzz_header_size);
    table_size = std::min(table_size, rest.size());
    in.table = rest.first(table_size);
    in.rom = rest.subspan(table_size);
    return true;
}

inline std::vector<std::uint8_t> write_fuzz_input(const fuzz_input& in)
{
    using fuzz_detail::put;
    std::vector<std::uint8_t> out;
    out.push_back(in.flags);
    put(out, static_cast<std::uint32_t>(in.table.size()), 2);
    put(out, in.base, 4);
    put(out, in.error, 2);
    for (const fuzz_range& r : in.ranges) {
        put(out, r.first, 4);
        put(out, r.last, 4);
    }
    out.insert(out.end(), in.table.begin(), in.table.end());
    out.insert(out.end(), in.rom.begin(), in.rom.end());
    return out;
}
