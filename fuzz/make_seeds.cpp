// make_seeds: cuts the fuzz target's seed corpus from the sample ROM image
// and table that tools/make_sample writes.
//
//   make_seeds SAMPLE_DIR OUTDIR    reads SAMPLE_DIR/tovak.gba and tovak.tbl
//
// A seed is the table (or part of it), a slice of the image around one of
// the sample's sections and up to four ranges, in the layout of
// fuzz_input.hpp. Each seed starts the fuzzer at one of the ways a range
// can end.

#include "fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The sample's sections, as in the tool.
constexpr std::uint32_t s1 = 0x1F7E68, s1_last = 0x1F7F70;
constexpr std::uint32_t s2 = 0x1F9700, s2_last = 0x1FC870;
constexpr std::uint32_t s3 = 0x2049A4;
constexpr std::uint32_t s3_skip = 0x2049CB; // the FF 0C 41 of section 3's second line
constexpr std::uint32_t s4 = 0x3BE340, s4_last = 0x3DF0B7;

constexpr std::uint32_t same_base = 0; // the slice keeps its sample offsets
constexpr std::size_t whole_table = 3072;

struct seed {
    const char* name;
    unsigned flags;
    std::uint32_t slice_first, slice_end; // sample offsets, end exclusive
    std::uint32_t base;                   // where the slice's first byte lies, or same_base
    std::uint16_t error;
    std::size_t table_size;
    std::vector<fuzz_range> ranges; // sample offsets
};

constexpr unsigned utf8_space = 1u << fuzz_flag::space_shift;
constexpr unsigned no_space = 2u << fuzz_flag::space_shift;

// The @tail lines of tools/sample_script.txt put FE 00 at section 1's last
// offset, 10 42 at section 2's and FA 00 at section 4's.
const seed seeds[] = {
    {"section1_whole", 0, s1 - 8, s1_last + 8, same_base, 0, whole_table, {{s1, s1_last}}},
    {"section1_utf8_space", utf8_space, s1, s1_last + 2, same_base, 0, whole_table, {{s1, s1_last}}},
    {"section1_unseekable", fuzz_flag::image_unseekable, s1, s1_last + 2, same_base, 0, whole_table,
     {{s1, s1_last}}},
    {"section1_ends_in_last_code", 0, s1, s1_last + 1, same_base, 0, whole_table, {{s1, s1_last}}},
    {"section2_pair_at_last", no_space, s2_last - 0x40, s2_last + 2, same_base, 0, whole_table,
     {{s2_last - 0x40, s2_last}, {s2_last, s2_last}}},
    {"section2_ends_in_pair_at_last", 0, s2_last - 0x40, s2_last + 1, same_base, 0, whole_table,
     {{s2_last - 0x40, s2_last}}},
    {"section2_image_ends", 0, s2, s2 + 0x80, same_base, 0, whole_table,
     {{s2, s2 + 0x40}, {s2 + 0x41, s2_last}}},
    {"section3_ends_in_escape", 0, s3, s3_skip + 1, same_base, 0, whole_table, {{s3, s3 + 0x7F}}},
    {"section3_ends_before_skipped_byte", 0, s3, s3_skip + 2, same_base, 0, whole_table,
     {{s3, s3 + 0x7F}}},
    {"section3_read_error", fuzz_flag::image_error, s3, s3 + 0x80, same_base, 0x30, whole_table,
     {{s3, s3 + 0x7F}}},
    {"section3_starts_unreadable", 0, s3, s3 + 0x80, same_base, 0, whole_table,
     {{s3 + 0x10, s3 + 0x20}, {s3 + 0x21, s3 + 0x20}, {s3 - 1, s3 + 0x10}}},
    {"section4_short_table", 0, s4, s4 + 0x80, same_base, 0, 1001, {{s4, s4 + 0x7F}}},
    {"section4_table_unreadable", fuzz_flag::table_error, s4, s4 + 0x80, same_base, 2000,
     whole_table, {{s4, s4 + 0x7F}}},
    {"section4_past_the_end", 0, s4, s4 + 0x80, same_base, 0, whole_table,
     {{s4, s4 + 0x20}, {s4 + 0x1000, s4 + 0x1010}}},
    // Blocks of (error & 15) + 1 bytes: codes across every block edge.
    {"section4_blocks_of_3", fuzz_flag::small_blocks, s4, s4 + 0x100, same_base, 2, whole_table,
     {{s4, s4 + 0xFF}}},
    {"section3_blocks_of_2_skip", fuzz_flag::small_blocks, s3, s3 + 0x80, same_base, 1, whole_table,
     {{s3, s3 + 0x7F}}},
    {"section2_blocks_of_1_pair_at_last", fuzz_flag::small_blocks, s2_last - 0x40, s2_last + 2, same_base,
     0, whole_table, {{s2_last - 0x40, s2_last}}},
    {"section3_blocks_read_error", fuzz_flag::small_blocks | fuzz_flag::image_error, s3, s3 + 0x80,
     same_base, 0x35, whole_table, {{s3, s3 + 0x7F}}},
    {"largest_offsets", 0, s4_last - 0x40, s4_last + 2, 0xFFFFFFFF - 0x40, 0, whole_table,
     {{s4_last - 0x40, s4_last - 1}, {s4_last, s4_last}}},
};

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "make_seeds: cannot open " << path << '\n';
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> seed_bytes(const seed& s, const std::vector<std::uint8_t>& image,
                                     const std::vector<std::uint8_t>& table)
{
    fuzz_input in;
    in.flags = static_cast<std::uint8_t>(s.flags | (s.ranges.size() - 1) << fuzz_flag::ranges_shift);
    in.base = s.base == same_base ? s.slice_first : s.base;
    in.error = s.error;
    for (std::size_t i = 0; i < s.ranges.size(); ++i)
        in.ranges[i] = {s.ranges[i].first - s.slice_first, s.ranges[i].last - s.slice_first};
    in.table = {table.data(), s.table_size};
    in.rom = {image.data() + s.slice_first, s.slice_end - s.slice_first};
    return write_fuzz_input(in);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_seeds SAMPLE_DIR OUTDIR\n";
        return 2;
    }
    std::string sample = argv[1];
    std::vector<std::uint8_t> image = read_file(sample + "/tovak.gba");
    std::vector<std::uint8_t> table = read_file(sample + "/tovak.tbl");
    if (image.size() < s4_last + 2 || table.size() < whole_table) {
        std::cerr << "make_seeds: the sample is shorter than its sections\n";
        return 1;
    }
    for (const seed& s : seeds) {
        std::vector<std::uint8_t> bytes = seed_bytes(s, image, table);
        std::string path = std::string(argv[2]) + "/" + s.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::cerr << "make_seeds: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
