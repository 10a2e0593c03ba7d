/*
 * Checks the search for the first malformed UTF-8 byte in two steps. Hand-written sequences with
 * known answers are set at many positions, and both the fast and the portable function must give
 * the expected index. Longer random texts then have only the portable result to compare with, so
 * that test relies on the first one for the portable form being right.
 */
#include "utf8.hpp"
#include "splitmix64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each fault of UTF-8 where a run of 32 bytes may cut it: the vector form
// must name the byte the one-byte-at-a-time form names, wherever the
// fault stands and whatever text surrounds it.
TEST(utf8_invalid_at, names_the_first_bad_byte_wherever_it_stands)
{
    struct bad_case {
        const char* name;
        std::string bytes;
        std::size_t bad; // in `bytes`; npos: well-formed
    };
    // A literal is split before an "a" because the hex escape would otherwise take the letter as
    // one more digit.
    const bad_case cases[] = {
        {"two-byte", "\xC3\xA9", std::string::npos},
        {"three-byte", "\xE3\x81\x82", std::string::npos},
        {"four-byte", "\xF0\x9F\x98\x80", std::string::npos},
        {"last code point", "\xF4\x8F\xBF\xBF", std::string::npos},
        {"last before the surrogates", "\xED\x9F\xBF", std::string::npos},
        {"lone continuation", "\x80", 0},
        {"continuation after a whole character", "\xC3\xA9\xA9", 2},
        {"overlong two-byte", "\xC1\xBF", 0},
        {"overlong three-byte", "\xE0\x9F\xBF", 0},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0},
        {"surrogate", "\xED\xA0\x80", 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead byte F5", "\xF5\x80\x80\x80", 0},
        {"lead byte FF", "\xFF", 0},
        {"lead byte cut by ASCII", "\xE3\x81" "a", 0},
        {"lead byte cut by a lead byte", "\xE3\xE3\x81\x82", 0},
        {"four-byte cut after three", "\xF0\x9F\x98" "a", 0},
        {"cut at the end", "\xE3\x81", 0},
        {"five continuations", "\xF0\x9F\x98\x80\x80", 4},
    };
    // Text around a case: ASCII, Japanese, both.
    const std::string fills[] = {"a", "\xE3\x81\x82", "a\xE3\x81\x82" "b\xC3\xA9"};
    for (const bad_case& c : cases) {
        for (const std::string& fill : fills) {
            // The filler is added whole, so the case starts at `before` or a little past it: with
            // the three-byte filler, 32 gives 33. Over the loop, that filler and the one-byte one
            // reach every position within a run of 32.
            for (std::size_t before = 0; before < 100; ++before) {
                std::string text;
                while (text.size() < before)
                    text += fill;
                const std::size_t at = text.size();
                text += c.bytes;
                // The 40 bytes of tail are more than one run, so a case is also tested away from
                // the end of the text. The cut case gets none, as its character must be broken off
                // by the end itself.
                const std::size_t after = c.name == std::string_view("cut at the end") ? 0 : 40;
                for (std::size_t i = 0; i < after; ++i)
                    text += 'z';
                // npos is kept as it is; adding `at` would wrap it round to a small index.
                const std::size_t want = c.bad == std::string::npos ? std::string::npos : at + c.bad;
                ASSERT_EQ(utf8_invalid_at(text), want) << c.name << ", fill " << fill.size() << ", at " << at;
                ASSERT_EQ(utf8_invalid_at_portable(text), want) << c.name << ", fill " << fill.size() << ", at " << at;
            }
        }
    }
}

TEST(utf8_invalid_at, agrees_with_the_portable_form_on_random_text)
{
    // Bytes mostly in the shapes of UTF-8, now and then one that breaks it.
    splitmix64 random{25};
    const std::string pieces[] = {"a", "\n", "\xC3\xA9", "\xE3\x81\x82", "\xEF\xBD\xB1", "\xF0\x9F\x98\x80",
                                  "\xED\x9F\xBF", "\xE0\xA0\x80", "\xF4\x8F\xBF\xBF"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t length = random.below(300);
        while (text.size() < length) {
            if (random.below(200) == 0)
                text += static_cast<char>(random.byte());
            else
                text += pieces[random.below(std::size(pieces))];
        }
        if (random.below(4) == 0)
            text.resize(random.below(text.size() + 1)); // cut anywhere, mid-character too
        ASSERT_EQ(utf8_invalid_at(text), utf8_invalid_at_portable(text)) << "round " << round;
    }
}

} // namespace
