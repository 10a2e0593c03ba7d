#pragma once
// The command line: long options before the ROM path, then the path.
//
// Options are matched by their whole name, as `--name` or `--name=value`;
// `--` ends them. The first argument that is not an option is the ROM path,
// even when it starts with `--`, and the arguments after it are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct rom_range {
    std::uint32_t first;
    std::uint32_t last;
};

struct command_line {
    bool help = false;
    bool version = false;
    bool utf8 = false;
    bool offsets = false;
    bool export_table = false;
    const char* table_path = "tovak.tbl";
    std::vector<rom_range> ranges; // empty: the fixed sections
    const char* rom_path = nullptr;
};

// Fills `line` from the arguments after the program name. Returns the
// message for the first bad option, or nothing when all were good.
std::optional<std::string> parse_command_line(int argc, char** argv, command_line& line);

// Reads "FIRST:LAST", each offset hexadecimal with 0x or decimal.
std::optional<rom_range> parse_range(const std::string& text);
