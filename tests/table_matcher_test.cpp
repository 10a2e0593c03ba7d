/*
 * Checks how text is turned back into codes through a table. Each test parses a small table with
 * parse_ok, builds a table_matcher on it and asks for matches at a byte position. The expectations
 * for match_at are written out by hand, while encode is compared with repeated calls of match_at,
 * so a change to the matching rules has to be settled in the first test before the encode test
 * means anything.
 */
#include "table_matcher.hpp"
#include "parse_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An absent `code` and an empty one differ: `/<fin>` is an end token without a key, so its text
// matches and yields no bytes. `length` counts bytes of the text, not characters, and is compared
// only when a match is expected.
struct match_case {
    const char* name;
    std::string table;
    std::string text;
    std::optional<std::string> code; // none: nothing matches
    std::size_t length = 0;
    // The flag can come from another line than the code. With `00=<E>` and `/FF=<E>`, the text
    // gives the code 00 of the first line and still ends the string.
    bool ends_string = false;
};

TEST(table_matcher, match_at_the_start)
{
    // The second text begins with the whole first one. The last byte decides: with 0x84 all 6
    // bytes match, with 0x86 the match falls back to the first 3.
    const std::string hiragana = "82A0=\xE3\x81\x82\n82A1=\xE3\x81\x82\xE3\x81\x84\n";
    // The longest text wins, and among equal texts the first line. A raw form beats an entry of
    // the same or a shorter length, but `<$41>x` with 6 bytes beats the 5 of `<$41>`. Lower-case
    // digits are taken only in some places: `<$4a>` and `<$aa>` are read, `<$a0>` and `<$Aa>` are
    // not. The 6 bytes of `<LINE>` from a line break match only when a longer ordinary text such
    // as `<LONGER>` shares the first byte.
    const match_case cases[] = {
        {"longest_first", "41=A\n4142=AB\n", "ABC", "AB", 2},
        {"shorter_when_longer_fails", "41=A\n414243=ABC\n", "ABD", "A", 1},
        {"first_line_wins_a_shared_text", "41=A\n61=A\n", "A", "A", 1},
        {"shared_key_both_texts", "41=A\n41=a\n", "a", "A", 1},
        {"empty_text_never_matches", "41=\n", "A", std::nullopt},
        {"control_codes_never_match", "$80=C\n", "C", std::nullopt},
        {"text_with_equals", "3D==\n", "=", "=", 1},
        {"text_with_blank", "20= \n", " A", " ", 1},
        {"text_with_hash", "23=#\n", "#", "#", 1},
        {"parenthesis_alone", "28=(\n", "(x", "(", 1},
        {"raw_angle", "41=A\n", "<$42>", "B", 5},
        {"raw_parenthesis", "41=A\n", "($43)", "C", 5},
        {"raw_beats_parenthesis_entry", "28=(\n", "($43)", "C", 5},
        {"raw_beats_same_text_entry", "99=<$41>\n", "<$41>", "A", 5},
        {"longer_entry_beats_raw", "99=<$41>x\n", "<$41>x", "\x99", 6},
        {"raw_lower_low_letter", "41=A\n", "<$4a>", "J", 5},
        {"raw_lower_both_letters", "41=A\n", "<$aa>", "\xAA", 5},
        {"raw_lower_low_digit", "41=A\n", "<$a0>", std::nullopt},
        {"raw_mixed_case", "41=A\n", "<$Aa>", std::nullopt},
        {"raw_parenthesis_lower_a", "41=A\n", "($4a)", "J", 5},
        {"raw_parenthesis_lower_b", "41=A\n", "($4b)", std::nullopt},
        {"raw_short", "41=A\n", "<$1>", std::nullopt},
        {"end_token", "/FF=<end>\n", "<end>", "\xFF", 5, true},
        {"end_token_default", "/FF\n", "<END>", "\xFF", 5, true},
        {"end_token_shares_normal_text", "00=<E>\n/FF=<E>\n", "<E>", std::string(1, '\0'), 3, true},
        {"line_break_default_is_too_long", "*FE\n", "<LINE>", std::nullopt},
        {"line_break_default_with_longer_text", "*FE\n3C=<LONGER>\n", "<LINE>", "\xFE", 6},
        {"line_break_text", "*FE=<br>\n", "<br>", "\xFE", 4},
        {"end_token_without_code", "/<fin>\n", "<fin>", "", 5, true},
        {"end_token_without_code_too_long", "/<stop>\n", "<stop>", std::nullopt},
        {"end_token_without_code_with_longer", "/<stop>\n3C=<LONGER>\n", "<stop>", "", 6, true},
        {"utf8_longest", hiragana, "\xE3\x81\x82\xE3\x81\x84", "\x82\xA1", 6},
        {"utf8_shorter", hiragana, "\xE3\x81\x82\xE3\x81\x86", "\x82\xA0", 3},
        // A character that no longer text begins with, found without the
        // trie: only its own bytes, and only where the trie would find it.
        {"character_before_other_text", "82A0=\xE3\x81\x82\n", "\xE3\x81\x82\xE3\x81\x84", "\x82\xA0", 3},
        {"continuation_bytes_that_are_none", "82A0=\xE3\x81\x82\n", "\xE3\x01\x82", std::nullopt},
        {"overlong_form_of_a_character", "41=A\n", "\xE0\x81\x81", std::nullopt},
        {"two_bytes_cut_by_the_end", "E9=\xC3\xA9\n", "\xC3", std::nullopt},
        {"end_token_character_too_long", "/\xE3\x81\x82\n", "\xE3\x81\x82", std::nullopt},
        // At a `<`: a tag by its text up to the first `>`, a raw form.
        {"tag_before_other_text", "FF01=<FF01>\n", "<FF01><FF01>", "\xFF\x01", 6},
        {"tag_with_a_longer_text", "01=<a>\n02=<a>b\n", "<a>b", "\x02", 4},
        {"tag_beyond_its_entry", "01=<a>\n", "<ab>", std::nullopt},
        {"angle_entry_before_no_raw_form", "3C=<\n", "<$zz>", "<", 1},
        {"raw_form_beats_angle_entry", "3C=<\n", "<$41>", "A", 5},
        {"character_shared_by_two_lines", "82A0=\xE3\x81\x82\n/FF=\xE3\x81\x82\n", "\xE3\x81\x82",
         "\x82\xA0", 3, true},
    };
    for (const match_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_table table = parse_ok(c.table);
        table_matcher matcher(table);
        std::optional<text_match> m = matcher.match_at(c.text, 0);
        // This has to stop the test, since the checks below read both optionals.
        ASSERT_EQ(m.has_value(), c.code.has_value());
        if (!m)
            continue;
        EXPECT_EQ(m->code, *c.code);
        EXPECT_EQ(m->length, c.length);
        EXPECT_EQ(m->ends_string, c.ends_string);
    }
}

// encode, with its own lookups for most characters, raw forms and tags,
// takes the matches that match_at finds one after another, to where
// nothing matches.
TEST(table_matcher, encode_takes_the_matches_of_match_at)
{
    const struct {
        const char* name;
        std::string table;
        std::string text;
    } cases[] = {
        {"characters_and_raw_forms", "82A0=\xE3\x81\x82\n41=A\n", "A\xE3\x81\x82<$42>A<$4a><$zz>A"},
        {"raw_form_where_a_text_begins_with_it", "99=<$41>x\n41=A\n78=x\n", "<$41>x<$41>A<$41>"},
        {"tags_of_six_bytes", "FF01=<FF01>\nFF02=<FF02>\n\n41=A\n", "<FF01>A<FF02>\nA<FF02><FF03>"},
        {"longer_ascii_texts", "41=A\n4142=AB\n414243=ABC\n", "ABCABAAB"},
        // A text that goes on past a tag, the only one that begins with it:
        // whole, cut short, followed by other bytes, and beside a tag that
        // is a text of its own.
        {"text_past_a_tag", "/FF0A=<FF0A>\\n\\n\n3C=<\n46=F\n30=0\n41=A\n3E=>\n5C=\\\n6E=n\nFF01=<FF01>\nFF02=<FF02>x\n",
         "<FF0A>\\n\\nA<FF0A>\\nA<FF0A>\\n\\n<FF01>x<FF02>x<FF02>y<FF0A>\\n"},
        {"cut_characters_at_the_end", "82A0=\xE3\x81\x82\n", "\xE3\x81\x82\xE3\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text_table table = parse_ok(c.table);
        table_matcher matcher(table);
        std::string expected;
        std::size_t at = 0;
        // The loop ends at the first position without a match, and `at` keeps that position. In
        // the first case it takes A, 82A0, B, A and J, then stops before `<$zz>` at byte 15; the A
        // after it is never reached.
        while (std::optional<text_match> m = matcher.match_at(c.text, at)) {
            expected += m->code;
            at += m->length;
        }
        std::string codes;
        // encode must return the position where it stopped, not the number of code bytes it wrote;
        // in the first case these are 15 and 6.
        EXPECT_EQ(matcher.encode(c.text, 0, codes), at);
        EXPECT_EQ(codes, expected);
    }
}

// The position is a byte index, and the index just past the last byte is a permitted argument that
// finds nothing. The entry for B would give a different code if the search began one byte too far
// on.
TEST(table_matcher, a_position_inside_the_text_and_its_end)
{
    text_table table = parse_ok("41=A\n4142=AB\n42=B\n");
    table_matcher matcher(table);
    std::optional<text_match> m = matcher.match_at("xAB", 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, "AB");
    EXPECT_FALSE(matcher.match_at("AB", 2));
    EXPECT_FALSE(matcher.match_at("", 0));
}

// One text of 255 bytes still matches: Atlas keeps the longest length of a
// first byte in one byte.
TEST(table_matcher, the_longest_text_atlas_can_match)
{
    // The one-byte entry for x makes a wrong limit visible: if 255 were cut or wrapped, the match
    // would be 0x78 with length 1. The searched text has one x more than the entry, so the match
    // must also stop by itself.
    text_table table = parse_ok("78=x\n99=" + std::string(255, 'x') + "\n");
    table_matcher matcher(table);
    std::optional<text_match> m = matcher.match_at(std::string(256, 'x'), 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->code, "\x99");
    EXPECT_EQ(m->length, 255u);
}

// Longer means strictly longer: AB is a text itself but nothing goes on past it, so the answer is
// false. BC is no entry, yet BCD begins with it. The texts of line breaks and end tokens count
// too, which is why `<LINE` is true through the default text of `*FE`.
TEST(table_matcher, has_longer_text)
{
    text_table table = parse_ok("41=A\n4142=AB\n4243=BCD\n*FE\n/<fin>\n");
    table_matcher matcher(table);
    const struct {
        const char* text;
        bool longer;
    } cases[] = {{"A", true}, {"AB", false}, {"B", true}, {"BC", true}, {"BCD", false},
                 {"<", true}, {"<LINE", true}, {"<LINE>", false}, {"C", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matcher.has_longer_text(c.text), c.longer);
    }
}

} // namespace
