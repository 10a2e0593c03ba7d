// The columns a code takes, from the text table's texts.

#include "code_widths.hpp"
#include "parse_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The width of the code at the start of `bytes` (padded so that every code
// has the bytes it reads).
std::size_t width_of(const code_widths& widths, const std::string& bytes)
{
    std::string padded = bytes + std::string(3, '\0');
    const auto* p = reinterpret_cast<const std::uint8_t*>(padded.data());
    return widths.of(byte_code::read_code(p), p);
}

TEST(code_widths, by_code_from_its_first_entry)
{
    code_widths widths(parse_ok("41=A\n"
                                "42=\xE3\x81\x82\n"          // あ, full-width
                                "43=\xEF\xBD\xB1\n"          // ｱ, half-width katakana
                                "41=\xE3\x81\x82\xE3\x81\x82\n" // a later line for 41
                                "20=\xE3\x80\x80\n"          // the space
                                "FA41=ab\n"
                                "FEFF=\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\n"
                                "1041=xyz\n"                 // no code: 10 41 is 10, then 41
                                "0201=<0201>\n"
                                "FF01=<FF01>\n"
                                "FF0B05=<FF0B05>\n"
                                "/00=\\n\n"
                                "01=a\n"));
    struct width_case {
        const char* name;
        std::string bytes;
        std::size_t width;
    } cases[] = {
        {"half_width", "A", 1},
        {"full_width", "B", 2},
        {"half_width_katakana", "C", 1},
        {"no_entry", "D", 0},
        {"space", " ", 2},
        {"page_1", "\xFA\x41", 2},
        {"page_5_last", "\xFE\xFF", 6},
        {"page_5_no_entry", "\xFE\x41", 0},
        {"pair_lead_as_character", "\x10\x41", 0},
        {"page_0_character_01", "\x01", 1},
        {"pair", "\x02\x01", 0},
        {"escape", "\xFF\x01", 0},
        {"escape_with_argument", "\xFF\x0B\x05", 0},
        {"line_end", std::string(1, '\0'), 0},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(width_of(widths, c.bytes), c.width);
    }
}

} // namespace
