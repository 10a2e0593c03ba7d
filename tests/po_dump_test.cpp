// The template's msgid, written straight from a message's script text: the
// same bytes as the PO writer makes of the message's msgid.

#include "po_dump.hpp"
#include "po_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string expected_msgid(const model_message& m)
{
    std::string out;
    append_po_string(out, "msgid", message_id(m));
    return out;
}

std::string written_msgid(const model_message& m)
{
    std::string out(msgid_room(m), '\0');
    out.resize(static_cast<std::size_t>(put_msgid(out.data(), m) - out.data()));
    return out;
}

// A message of 4 bytes with `text`, the view of a string the caller keeps.
model_message message(const std::string& text, bool line_end_in_free_room)
{
    model_message m;
    m.offset = 0x10;
    m.size = line_end_in_free_room ? 3 : 4;
    m.ends_in_free_room = line_end_in_free_room;
    m.original = text;
    return m;
}

TEST(put_msgid, as_the_po_writer_writes_the_msgid)
{
    struct msgid_case {
        const char* name;
        std::string text;
        bool line_end_in_free_room;
        std::string msgid;
    } cases[] = {
        {"plain", "AB", false, "msgid \"AB\"\n"},
        {"line_end_last", "AB\\n", false, "msgid \"AB\\n\"\n"},
        {"free_room_line_end", "AB", true, "msgid \"AB\\n\"\n"},
        {"line_end_then_free_room", "AB\\n", true, "msgid \"\"\n\"AB\\n\"\n\"\\n\"\n"},
        {"line_end_inside", "A\\nB\\n", false, "msgid \"\"\n\"A\\n\"\n\"B\\n\"\n"},
        {"line_ends_only", "\\n\\n", false, "msgid \"\"\n\"\\n\"\n\"\\n\"\n"},
        {"quote_and_backslash", "\"A\\B\\", false, "msgid \"\\\"A\\\\B\\\\\"\n"},
        {"backslash_before_line_end", "A\\\\n", false, "msgid \"A\\\\\\n\"\n"},
        {"control_bytes", "A\tB\x01\x7F", false, "msgid \"A\\tB\\001\\177\"\n"},
        {"line_feed_in_a_text", "A\nB", false, "msgid \"\"\n\"A\\n\"\n\"B\"\n"},
        {"empty_with_free_room", "", true, "msgid \"\\n\"\n"},
        {"utf8", "\xE3\x81\x82<$FA>", false, "msgid \"\xE3\x81\x82<$FA>\"\n"},
    };
    for (const msgid_case& c : cases) {
        SCOPED_TRACE(c.name);
        model_message m = message(c.text, c.line_end_in_free_room);
        EXPECT_EQ(expected_msgid(m), c.msgid);
        EXPECT_EQ(written_msgid(m), c.msgid);
    }
}

// Each byte that needs more than a copy, at every place of a text long
// enough for the runs that are compared many bytes at a time.
TEST(put_msgid, finds_each_escaped_byte_wherever_it_is)
{
    for (const std::string& special : {"\""s, "\\"s, "\\n"s, "\x01"s, "\x1F"s, "\x7F"s, "\n"s, "\0"s}) {
        for (std::size_t at = 0; at <= 60; ++at) {
            std::string text(60, 'a');
            text.replace(at, 0, special);
            text[at == 0 ? 60 : 0] = '\xE3'; // a byte past 0x7F is copied
            for (bool free_room : {false, true}) {
                SCOPED_TRACE(testing::Message() << "byte " << int(special[0]) << " at " << at << (free_room ? " with free room" : ""));
                model_message m = message(text, free_room);
                EXPECT_EQ(written_msgid(m), expected_msgid(m));
            }
        }
    }
}

TEST(put_offset, as_put_hex_of_six_digits_or_more)
{
    for (std::uint32_t offset : {0u, 0xABCDEFu, 0xFFFFFFu, 0x1000000u, 0x9ABCDEFu, 0xFFFFFFFu, 0x10000000u,
                                 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        char written[8], expected[16];
        const std::size_t n = put_offset(written, offset);
        EXPECT_EQ(std::string(written, n), std::string(expected, put_hex(expected, offset, 6)));
    }
}

} // namespace
