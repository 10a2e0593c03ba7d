// --script --pointers and --insert as a translator runs them: the pointers
// found, a translation that moves messages, and every pointer following
// its message into the new image.

#include "cli_fixture.hpp"

#include <cstdint>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr std::uint32_t rom_address = 0x08000000;

void put_word(std::string& image, std::size_t at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        image[at + k] = static_cast<char>(value >> (8 * k));
}

std::uint32_t word_at(const std::string& image, std::size_t at)
{
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= std::uint32_t{static_cast<unsigned char>(image[at + k])} << (8 * k);
    return value;
}

// A 512-byte image: messages in 0x100-0x13F, a pointer table at 0x000 and
// one more pointer in the image's last aligned word. Message 0x106 has two
// pointers; 0x107 is the middle of a message and 0x019 no aligned word, so
// neither is a pointer. The bytes at 0x114 (a silent pair and a line end)
// read as the word 0x08000106, but lie inside the range.
std::string pointer_image()
{
    std::string image(0x200, '\xEE');
    image.replace(0x100, 0x40, std::string(0x40, '\0'));
    image.replace(0x100, 26, "HELLO\0WORLD\0FOO\0BAR\0\x06\x01\0\x08Z\0"s);
    const std::pair<std::size_t, std::uint32_t> words[] = {
        {0x000, 0x100}, {0x004, 0x106}, {0x008, 0x106}, {0x00C, 0x10C},
        {0x010, 0x107}, {0x014, 0x110}, {0x019, 0x100}, {0x1FC, 0x110},
    };
    for (auto [at, target] : words)
        put_word(image, at, rom_address + target);
    return image;
}

// Page 0: the letters A to Z as themselves.
std::string letter_table()
{
    std::string table(0x100 * 2, '\0');
    for (char c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c) * 2] = c;
    return table;
}

const std::string table_header = "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n";

class pointers_cli : public cli {
protected:
    void SetUp() override
    {
        cli::SetUp();
        write_file(dir_ / "tovak.gba", pointer_image());
        write_file(dir_ / "tovak.tbl", letter_table());
        ASSERT_EQ(run("--export-table").status, 0);
        fs::rename(dir_ / "out.txt", dir_ / "tovakia.tbl");
    }
};

const std::string pointer_script =
    table_header +
    "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n"
    "\n// 000100-00013F\n// messages with pointers: 4, without: 2\n#JMP($100, $13F)\n"
    "// 000100\n#WRITE(Ptr, $0)\nHELLO\\n\n"
    "// 000106\n#WRITE(Ptr, $4)\n#WRITE(Ptr, $8)\nWORLD\\n\n"
    "// 00010C\n#WRITE(Ptr, $C)\nFOO\\n\n"
    "// 000110\n#WRITE(Ptr, $14)\n#WRITE(Ptr, $1FC)\nBAR\\n\n"
    "// 000114\n<0601>\\n\n"
    "// 000117\n<$08>Z\n"
    "// 000119: free room, 39 bytes of line end codes 0x00 left out\n";

TEST_F(pointers_cli, script_has_a_write_for_each_pointer)
{
    run_result r = run("--script --pointers --range=0x100:0x13F tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, pointer_script);
}

// Without --pointers the script is the same but for the pointer lines.
TEST_F(pointers_cli, script_without_pointers_lacks_only_their_lines)
{
    std::string expected;
    for (std::size_t at = 0; at < pointer_script.size();) {
        std::size_t end = pointer_script.find('\n', at) + 1;
        std::string line = pointer_script.substr(at, end - at);
        if (line.find("Ptr") == std::string::npos && line.rfind("// messages with", 0) != 0)
            expected += line;
        at = end;
    }
    run_result r = run("--script --range=0x100:0x13F tovak.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

// One message grows, a later one shrinks: every pointer holds its
// message's new address, and the listing there starts with the new text.
TEST_F(pointers_cli, inserted_pointers_follow_their_messages)
{
    std::string script = pointer_script;
    for (auto [from, to] : {std::pair{"\nWORLD\\n\n"s, "\nWONDERFULWORLD\\n\n"s}, {"\nFOO\\n\n"s, "\nF\\n\n"s}}) {
        std::size_t at = script.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        script.replace(at, from.size(), to);
    }
    write_file(dir_ / "script.txt", script);
    run_result r = run("--insert=script.txt --output=new.gba tovak.gba");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0x000100-0x00013F (line 9): 32 bytes used, 32 free\n"
                     "  message 0x00010C moved to 0x000115\n"
                     "  message 0x000110 moved to 0x000117\n"
                     "  message 0x000114 moved to 0x00011B\n"
                     "  message 0x000117 moved to 0x00011E\n"
                     "pointer at 0x000000 (line 11): 08000100 -> 08000100\n"
                     "pointer at 0x000004 (line 14): 08000106 -> 08000106\n"
                     "pointer at 0x000008 (line 15): 08000106 -> 08000106\n"
                     "pointer at 0x00000C (line 18): 0800010C -> 08000115\n"
                     "pointer at 0x000014 (line 21): 08000110 -> 08000117\n"
                     "pointer at 0x0001FC (line 22): 08000110 -> 08000117\n"
                     "wrote new.gba: 512 bytes\n");
    // The two messages no pointer holds are named.
    EXPECT_EQ(r.err, "zividuvu: message 0x000114 moved to 0x00011B and no pointer was rewritten to it\n"
                     "zividuvu: message 0x000117 moved to 0x00011E and no pointer was rewritten to it\n");
    const std::string image = read_file(dir_ / "new.gba");
    ASSERT_EQ(image.size(), 0x200u);
    struct pointer_row {
        std::size_t location;
        std::uint32_t target;
        std::string text; // the listing's first line there
    } rows[] = {
        {0x000, 0x100, "HELLO"}, {0x004, 0x106, "WONDERFULWORLD"}, {0x008, 0x106, "WONDERFULWORLD"},
        {0x00C, 0x115, "F"},     {0x014, 0x117, "BAR"},            {0x1FC, 0x117, "BAR"},
    };
    for (const pointer_row& p : rows) {
        SCOPED_TRACE(p.location);
        EXPECT_EQ(word_at(image, p.location), rom_address + p.target);
        std::uint32_t at = word_at(image, p.location) - rom_address;
        run_result listing = run("--range=" + std::to_string(at) + ":" + std::to_string(at + 15) + " new.gba");
        EXPECT_EQ(listing.status, 0);
        std::string heading = listing.out.substr(title.size() + 2);
        std::string text = heading.substr(heading.find('\n') + 1);
        EXPECT_EQ(text.substr(0, text.find('\n')), p.text);
    }
    // What only looked like a pointer is as it was.
    EXPECT_EQ(word_at(image, 0x010), rom_address + 0x107);
    EXPECT_EQ(word_at(image, 0x018) >> 8 | word_at(image, 0x01C) << 24, rom_address + 0x100);
    EXPECT_EQ(image.substr(0x11B, 3), "\x06\x01\0"s);
}

} // namespace
