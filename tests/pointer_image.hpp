#pragma once
// A small image with a pointer table, its script with pointers, and a
// translation of it that moves messages: shared by the CLI tests on Linux
// and under Wine.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pointer_image {

using namespace std::string_literals;

inline constexpr std::uint32_t rom_address = 0x08000000;

inline void put_word(std::string& image, std::size_t at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        image[at + k] = static_cast<char>(value >> (8 * k));
}

inline std::uint32_t word_at(const std::string& image, std::size_t at)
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
inline std::string image()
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
    image[0xBD] = '\xF1'; // the header of 0xEE checks
    return image;
}

// Page 0: the letters A to Z as themselves.
inline std::string letter_table()
{
    std::string table(0x100 * 2, '\0');
    for (char c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c) * 2] = c;
    return table;
}

inline const std::string table_header = "#VAR(Table, TABLE)\n#ADDTBL(\"tovakia.tbl\", Table)\n#ACTIVETBL(Table)\n";

// What --script --pointers --range=0x100:0x13F writes for image(): the CRC-32
// of its table and its range in the comment before the range.
inline const std::string script =
    table_header +
    "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n"
    "// CRC-32: tovakia.tbl 4C411011, 0x000100-0x00013F D305975E\n"
    "// 000100-00013F\n// messages with pointers: 4, without: 2\n#JMP($100, $13F)\n"
    "// 000100\n#WRITE(Ptr, $0)\n//HELLO\\n\nHELLO\\n\n"
    "// 000106\n#WRITE(Ptr, $4)\n#WRITE(Ptr, $8)\n//WORLD\\n\nWORLD\\n\n"
    "// 00010C\n#WRITE(Ptr, $C)\n//FOO\\n\nFOO\\n\n"
    "// 000110\n#WRITE(Ptr, $14)\n#WRITE(Ptr, $1FC)\n//BAR\\n\nBAR\\n\n"
    "// 000114\n//<0601>\\n\n<0601>\\n\n"
    "// 000117\n//<$08>Z\n<$08>Z\n"
    "// 000119: free room, 39 bytes of line end codes 0x00 left out\n";

// The script with the message at 0x106 grown by 9 bytes and the one at
// 0x10C shrunk by 2: the messages after 0x106 move.
inline std::string translated(std::string script)
{
    for (auto [from, to] : {std::pair{"\nWORLD\\n\n"s, "\nWONDERFULWORLD\\n\n"s}, {"\nFOO\\n\n"s, "\nF\\n\n"s}})
        script.replace(script.find(from), from.size(), to);
    return script;
}

// Each pointer of the translated image: where it is, the offset it then
// holds, and the text of the message there.
struct moved_pointer {
    std::size_t location;
    std::uint32_t target;
    std::string text;
};

inline const std::vector<moved_pointer> moved_pointers = {
    {0x000, 0x100, "HELLO"}, {0x004, 0x106, "WONDERFULWORLD"}, {0x008, 0x106, "WONDERFULWORLD"},
    {0x00C, 0x115, "F"},     {0x014, 0x117, "BAR"},            {0x1FC, 0x117, "BAR"},
};

// The script with the first message grown by `extra` letters A: past 39
// the block overflows, and from 59 on the first message alone is more
// than its 64 bytes.
inline std::string grown(std::string script, std::size_t extra)
{
    const std::string from = "\nHELLO\\n\n";
    script.replace(script.find(from), from.size(), "\nHELLO" + std::string(extra, 'A') + "\\n\n");
    return script;
}

// Where grown(script, 60) goes with --free=0x140:0x185 --free=0x190:0x1BF:
// each of its four chains at the first place it fits. The last chain's
// three messages have one pointer, to the first; its last message is given
// the line end code that the free room after it gave in the block.
inline const std::vector<moved_pointer> relocated_pointers = {
    {0x000, 0x140, "HELLO" + std::string(60, 'A')},
    {0x004, 0x190, "WORLD"},
    {0x008, 0x190, "WORLD"},
    {0x00C, 0x182, "FOO"},
    {0x014, 0x196, "BAR"},
    {0x1FC, 0x196, "BAR"},
};

} // namespace pointer_image
