// Word wrap of encoded text into the game's box.

#include "parse_table.hpp"
#include "text_wrap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// ASCII letters and the space take one column each, あ (FA01) two.
const code_widths& widths()
{
    // The lambda runs once, at the first call, and later calls return the same object, so the
    // reference stays good for all tests.
    static const code_widths w = [] {
        std::string table = "20= \nFA01=\xE3\x81\x82\n";
        // The range covers 0x21 to 0x7E; the space has its own line above. For the equals sign
        // this builds `3D==`, which parses as the text `=`.
        for (char c = '!'; c <= '~'; ++c) {
            char key[3];
            std::snprintf(key, sizeof key, "%02X", static_cast<unsigned char>(c));
            table += std::string(key) + "=" + c + "\n";
        }
        return code_widths(parse_ok(table));
    }();
    return w;
}

// The codes of `text`: "<HEX>" as its bytes, あ as FA01, any other
// character as its byte.
std::string codes(std::string_view text)
{
    // Each `<` needs its `>`, with pairs of hex digits between them, because the loop jumps from
    // one to the other: `<0503>` becomes the bytes 05 03. A literal `<` can therefore not be
    // written in a test text.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            std::size_t end = text.find('>', i);
            for (std::size_t h = i + 1; h < end; h += 2)
                out += static_cast<char>(std::stoi(std::string(text.substr(h, 2)), nullptr, 16));
            i = end + 1;
        } else if (text.substr(i, 3) == "\xE3\x81\x82") {
            // Three bytes are read but two are written, so positions in the result differ from
            // those in `text`.
            out += "\xFA\x01";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// With `lines` at 0 there are no boxes, and only line breaks are inserted.
struct wrap_case {
    const char* name;
    std::size_t columns, lines;
    const char* text;
    const char* wrapped; // nullptr: a word too wide
};

// A line takes as many words as fit: `a b c` fills 5 columns, so the space before d becomes FF00.
// With 2 lines in a box every second break is FF0A, and a page break or 00 in the text starts the
// count again. Spaces are dropped where a break is inserted or where they pass the edge, but kept
// where they fit. Tags have no width and stay with the word they touch.
const wrap_case cases[] = {
    {"fits", 10, 0, "ab cd", "ab cd"},
    {"fits_exactly", 5, 0, "ab cd", "ab cd"},
    {"one_word_per_line", 3, 0, "ab cd ef", "ab<FF00>cd<FF00>ef"},
    {"greedy", 5, 0, "a b c d e f", "a b c<FF00>d e f"},
    {"spaces_at_a_break_all_dropped", 3, 0, "ab   cd", "ab<FF00>cd"},
    {"own_line_break_stays", 5, 0, "ab<FF00>cd ef gh", "ab<FF00>cd ef<FF00>gh"},
    {"own_break_ends_a_full_line", 2, 0, "ab<FF00>cd", "ab<FF00>cd"},
    {"message_end_inside", 2, 0, "ab cd<00>", "ab<FF00>cd<00>"},
    {"pages_of_two_lines", 2, 2, "a b c d e", "a<FF00>b<FF0A>c<FF00>d<FF0A>e"},
    {"own_page_break_starts_a_box", 2, 2, "a b<FF0A>c d e", "a<FF00>b<FF0A>c<FF00>d<FF0A>e"},
    {"own_page_break_early", 2, 2, "a<FF0A>b c d", "a<FF0A>b<FF00>c<FF0A>d"},
    {"own_line_break_counts_in_the_box", 1, 2, "a<FF00>b c d", "a<FF00>b<FF0A>c<FF00>d"},
    {"message_end_starts_a_box", 1, 2, "a b<00>c d", "a<FF00>b<00>c<FF00>d"},
    {"full_and_half_width", 5, 0, "\xE3\x81\x82" "a \xE3\x81\x82" "b", "\xE3\x81\x82" "a<FF00>\xE3\x81\x82" "b"},
    {"full_width_fits_exactly", 6, 0, "\xE3\x81\x82\xE3\x81\x82 a", "\xE3\x81\x82\xE3\x81\x82 a"},
    {"full_width_one_over", 5, 0, "\xE3\x81\x82\xE3\x81\x82 a", "\xE3\x81\x82\xE3\x81\x82<FF00>a"},
    {"tags_take_no_columns", 6, 0, "<0503>abc<FF03> de<FF0B00>", "<0503>abc<FF03> de<FF0B00>"},
    {"tags_stay_with_their_word", 5, 0, "<0503>abc<FF03> de<FF0B00>", "<0503>abc<FF03><FF00>de<FF0B00>"},
    {"a_tag_alone_is_a_word", 3, 0, "abc <FF03> d", "abc<FF00><FF03> d"},
    {"space_at_the_end_that_fits", 4, 0, "abc ", "abc "},
    {"space_at_the_end_past_the_box", 3, 0, "abc ", "abc"},
    {"space_before_a_break_past_the_box", 3, 0, "abc <FF00>d", "abc<FF00>d"},
    {"leading_spaces_that_fit", 4, 0, "ab<FF00>  cd", "ab<FF00>  cd"},
    {"leading_spaces_that_do_not", 3, 0, "ab<FF00>  cd", "ab<FF00>cd"},
    {"empty", 3, 0, "", ""},
    {"word_too_wide", 3, 0, "ab abcd ef", nullptr},
    {"full_width_word_too_wide", 3, 0, "a \xE3\x81\x82\xE3\x81\x82", nullptr},
};

TEST(text_wrap, cases)
{
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        wrap_box box;
        box.columns = c.columns;
        box.lines = c.lines;
        // The text already in `out` must survive, since wrap_text appends.
        std::string out = "kept";
        wrap_result r = wrap_text(codes(c.text), widths(), box, out);
        ASSERT_EQ(r.fits, c.wrapped != nullptr);
        if (c.wrapped) {
            EXPECT_EQ(out, std::string("kept") + codes(c.wrapped));
        }
    }
}

TEST(text_wrap, names_the_word_too_wide)
{
    wrap_box box;
    box.columns = 3;
    std::string out;
    // The position and length are in bytes of the codes, the width in columns. The word starts
    // after a, b and the space, at 3; FA 01 FF 03 c d are 6 bytes, and 2 + 0 + 1 + 1 columns make
    // 4.
    wrap_result r = wrap_text(codes("ab \xE3\x81\x82<FF03>cd ef"), widths(), box, out);
    EXPECT_FALSE(r.fits);
    EXPECT_EQ(r.word_at, 3u);
    EXPECT_EQ(r.word_length, 6u);
    EXPECT_EQ(r.word_width, 4u);
}

TEST(text_wrap, box_codes_of_another_game)
{
    wrap_box box;
    box.columns = 1;
    box.lines = 2;
    // The replaced codes must be written and also recognised in the input: the FF05 already there
    // ends the line with c, so d is the second line of its box and FF06 follows it.
    box.line_break = codes("<FF05>");
    box.page_break = codes("<FF06>");
    std::string out;
    ASSERT_TRUE(wrap_text(codes("a b c<FF05>d e"), widths(), box, out).fits);
    EXPECT_EQ(out, codes("a<FF05>b<FF06>c<FF05>d<FF06>e"));
}

TEST(text_wrap, offsets_follow_the_codes)
{
    wrap_box box;
    box.columns = 2;
    std::string out = "x";
    std::vector<std::uint32_t> offsets;
    ASSERT_TRUE(wrap_text(codes("ab cd  e"), widths(), box, out, &offsets).fits);
    std::string expected = "x";
    expected += codes("ab<FF00>cd<FF00>e");
    EXPECT_EQ(out, expected);
    // There is one offset for each input byte and one for the end, counted from where the appended
    // codes begin, so the x is not included. Both dropped spaces point at the break that replaced
    // them, 6, and e follows its two bytes at 8.
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 6, 8, 9}));
}

TEST(text_wrap, widest_line)
{
    // The second line has 1 + 2 columns and the tag adds none. The 00 ends that line; otherwise
    // the last a would make it 4.
    EXPECT_EQ(widest_line(codes("ab<FF00>a\xE3\x81\x82<FF03><00>a"), widths()), 3u);
    EXPECT_EQ(widest_line("", widths()), 0u);
}

// A text may end inside a code: a byte alone there is read as a page-0
// character, so a pair's lead that nothing follows is measured as one.
TEST(text_wrap, the_text_s_end_inside_a_code)
{
    // In this table 05 is a character two columns wide and also the first byte of pairs such as
    // 0503. At the end it counts 2 after the A, giving 3; before another A it must not swallow
    // that byte, giving 1 + 2 + 1.
    const code_widths w(parse_ok("41=A\n05=\xE3\x81\x82\n"));
    struct end_case {
        const char* name;
        std::string text;
        std::size_t widest;
    };
    const end_case cases[] = {
        {"a_pair_lead_alone_at_the_end", "A\x05", 3},
        {"the_same_character_before_another", "A\x05" "A", 4},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widest_line(c.text, w), c.widest);
    }
}

} // namespace
