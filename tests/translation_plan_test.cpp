// The plan of a translation against the plan of the script that says the
// same: the same bytes, marks and writes, at the translation's own lines.

#include "inserter.hpp"
#include "translation_plan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using image = std::vector<std::uint8_t>;

// The entries for <, F, 3 and > mean that <FF3> could be spelled letter by letter, so the fault
// expected for it further down comes from its form as a tag, not from a missing entry.
const std::string table_text = "41=A\n42=B\n43=C\n20= \n3C=<\n46=F\n33=3\n3E=>\n/00=\\n\n";

// "AB" at 0x10, three empty messages, "C" at 0x16, free room to 0x1F.
image old_image()
{
    image rom(64, 0);
    // The length is given because the text holds zero bytes; without it the string would end after
    // AB. The zero at 0x12 ends AB, and 0x13 to 0x15 are the empty messages.
    const std::string text("AB\0\0\0\0C\0", 8);
    std::copy(text.begin(), text.end(), rom.begin() + 0x10);
    return rom;
}

std::shared_ptr<const compiled_table> compiled()
{
    auto t = std::make_shared<compiled_table>();
    std::vector<fault> faults;
    EXPECT_TRUE(parse_text_table(table_text, "t.tbl", t->table, faults));
    // Needs the parsed entries, so it comes after parse_text_table.
    t->matcher = std::make_unique<const table_matcher>(t->table);
    return t;
}

model_message message(std::uint32_t offset, std::uint32_t size, unsigned line, std::string_view translation = {},
                      std::vector<std::pair<std::uint32_t, unsigned>> lines = {})
{
    model_message m;
    m.offset = offset;
    m.size = size;
    // The table has no entry for x, so a plan that encoded this for an untranslated message,
    // instead of taking the bytes from the image, would report a fault.
    m.original = "x";
    m.place = {0, line};
    m.translation_place = {0, line + 1};
    if (!translation.empty()) {
        m.translation = translation;
        m.state = message_state::translated;
        m.lines = std::move(lines);
    }
    return m;
}

struct plan_case {
    const char* name;
    std::vector<model_message> messages; // the empty ones: size 1, no text
    std::vector<model_pointer> pointers;
    std::string script; // the same, after the header
    std::vector<unsigned> text_lines; // of the translation's plan
};

TEST(translation_plan, lays_down_as_the_script_of_the_same_messages)
{
    // Has to match the model built in the loop: #JMP gives the block's 0x10 to 0x1F, and $-8000000
    // is the offset of its pointers.
    const std::string header = "#VAR(Tb, TABLE)\n#ADDTBL(\"t.tbl\", Tb)\n#ACTIVETBL(Tb)\n"
                               "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n"
                               "#JMP($10, $1F)\n";
    auto empty = [](std::uint32_t offset) {
        model_message m;
        m.offset = offset;
        m.size = 1;
        m.place = {0, 20};
        return m;
    };
    // The backslash and n in a script are the table's spelling of byte 00, while a real line end
    // adds no byte: "untranslated" gives 41 42 00 00 00 00 43. The last case lists its pointers as
    // 0x30, 0x34, 0x38, but the script writes 0x30, 0x38, 0x34, so the plan must order its writes
    // by message.
    const plan_case cases[] = {
        {"untranslated",
         {message(0x10, 3, 20), empty(0x13), empty(0x14), empty(0x15), message(0x16, 1, 30)},
         {},
         "// 000010\nAB\\n\n// 000013: 3 empty messages\n\\n\\n\\n\n// 000016\nC\n",
         {20, 30}},
        {"translated_on_two_lines",
         {message(0x10, 3, 20, "CA\nB\n", {{0, 21}, {3, 22}}), empty(0x13), empty(0x14), empty(0x15),
          message(0x16, 1, 30)},
         {},
         "// 000010\nCA\\n\nB\\n\n// 000013: 3 empty messages\n\\n\\n\\n\n// 000016\nC\n",
         {21, 22, 20, 30}},
        {"one_line",
         {message(0x10, 3, 20, "A", {{0, 21}}), empty(0x13), empty(0x14), empty(0x15), message(0x16, 1, 30)},
         {},
         "// 000010\nA\n// 000013: 3 empty messages\n\\n\\n\\n\n// 000016\nC\n",
         {21, 20, 30}},
        {"a_pointer_into_a_run_splits_it",
         {message(0x10, 3, 20), empty(0x13), empty(0x14), empty(0x15), message(0x16, 1, 30, "BB")},
         {{0x30, 0x14, -0x8000000, {0, 20}}, {0x34, 0x16, -0x8000000, {0, 30}}, {0x38, 0x14, -0x8000000, {0, 20}}},
         "// 000010\nAB\\n\n// 000013\n\\n\n// 000014: 2 empty messages\n#WRITE(Ptr, $30)\n#WRITE(Ptr, $38)\n"
         "\\n\\n\n// 000016\n#WRITE(Ptr, $34)\nBB\n",
         {20, 31}},
    };
    const image rom = old_image();
    for (const plan_case& c : cases) {
        SCOPED_TRACE(c.name);
        translation t;
        model_block& b = t.blocks.emplace_back();
        b.first = 0x10;
        b.last = 0x1F;
        b.place = {0, 15};
        b.messages = c.messages;
        b.pointers = c.pointers;
        insert_plan from_model;
        std::vector<fault> faults;
        plan_from_translation(t, rom, compiled(), "fr.po", from_model, faults);
        EXPECT_TRUE(faults.empty());

        insert_plan from_script;
        insert_faults script_faults;
        // Gives table_text for whatever name is asked, so #ADDTBL needs no file on disk.
        auto read = [&](const std::string&, std::string& content, std::string&) {
            content = table_text;
            return true;
        };
        read_script_plan(header + c.script, "s.txt", rom.size(), read, from_script, script_faults);
        std::vector<fault> listed;
        script_faults.report_to("s.txt", listed);
        // The front element is read only when the check fails, so only when there is one.
        ASSERT_TRUE(listed.empty()) << listed.front().what;
        ASSERT_EQ(from_model.blocks.size(), 1u);
        const plan_block &m = from_model.blocks[0], &s = from_script.blocks[0];
        EXPECT_EQ(m.line, 15u);
        EXPECT_EQ(m.bytes, s.bytes);
        ASSERT_EQ(m.marks.size(), s.marks.size());
        for (std::size_t k = 0; k < m.marks.size(); ++k) {
            EXPECT_EQ(m.marks[k].offset, s.marks[k].offset) << k;
            EXPECT_EQ(m.marks[k].count, s.marks[k].count) << k;
            EXPECT_EQ(m.marks[k].at, s.marks[k].at) << k;
        }
        ASSERT_EQ(from_model.writes.size(), from_script.writes.size());
        for (std::size_t w = 0; w < from_model.writes.size(); ++w) {
            EXPECT_EQ(from_model.writes[w].location, from_script.writes[w].location);
            EXPECT_EQ(from_model.writes[w].at, from_script.writes[w].at);
            EXPECT_EQ(from_model.writes[w].offsetting, from_script.writes[w].offsetting);
        }
        std::vector<unsigned> lines;
        for (const plan_text& x : m.texts)
            lines.push_back(x.line);
        EXPECT_EQ(lines, c.text_lines);
        // The last text must reach the end of the bytes, so that the tail has a line too.
        EXPECT_EQ(m.texts.empty() ? 0u : m.texts.back().end, m.bytes.size());
    }
}

// A translation the table cannot encode, or with a false tag, is a fault
// at the line of its text.
TEST(translation_plan, faults_name_the_line_of_the_text)
{
    const image rom = old_image();
    translation t;
    model_block& b = t.blocks.emplace_back();
    b.first = 0x10;
    b.last = 0x1F;
    // The first fault is due at 20 + 1 = 21, the second at the 31 of its pair. Both must be
    // listed, so planning goes on after a fault.
    b.messages = {message(0x10, 3, 20, "AD\n"), message(0x16, 1, 30, "A<FF3>\n", {{0, 31}})};
    insert_plan plan;
    std::vector<fault> faults;
    plan_from_translation(t, rom, compiled(), "fr.po", plan, faults);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].line, 21u);
    EXPECT_NE(faults[0].what.find("\"D\""), std::string::npos) << faults[0].what;
    EXPECT_EQ(faults[1].line, 31u);
    EXPECT_NE(faults[1].what.find("<FF3>"), std::string::npos) << faults[1].what;
}

} // namespace
