// zividuvu: writes the message text of a Tovakia ROM image as a Shift-JIS
// listing, four fixed ROM sections, each under its heading.

#include "char_table.hpp"
#include "cp932.hpp"
#include "decoder.hpp"
#include "options.hpp"
#include "table_export.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef ZIVIDUVU_VERSION
#define ZIVIDUVU_VERSION "unknown"
#endif

namespace {

enum exit_status : int {
    exit_ok = 0,
    exit_failure = 1,
};

struct section {
    std::uint32_t first;
    std::uint32_t last;
    const char* heading;      // Shift-JIS bytes, whatever this file's encoding
    const char* heading_utf8; // the same heading for --utf8
};

constexpr section section_plan[] = {
    {0x1F7E68, 0x1F7F70, "\x82\xA2\x82\xEB\x82\xA2\x82\xEB", // いろいろ
     "\xE3\x81\x84\xE3\x82\x8D\xE3\x81\x84\xE3\x82\x8D"},
    {0x1F9700, 0x1FC870, // アイテム関連とか
     "\x83\x41\x83\x43\x83\x65\x83\x80\x8A\xD6\x98\x41\x82\xC6\x82\xA9",
     "\xE3\x82\xA2\xE3\x82\xA4\xE3\x83\x86\xE3\x83\xA0\xE9\x96\xA2\xE9\x80\xA3\xE3\x81\xA8\xE3\x81\x8B"},
    {0x2049A4, 0x204E44, "\x89\xEF\x98\x62\x82\xC6\x82\xA9", // 会話とか
     "\xE4\xBC\x9A\xE8\xA9\xB1\xE3\x81\xA8\xE3\x81\x8B"},
    {0x3BE340, 0x3DF0B7, "\x89\xEF\x98\x62\x82\xC8\x82\xC7", // 会話など
     "\xE4\xBC\x9A\xE8\xA9\xB1\xE3\x81\xAA\xE3\x81\xA9"},
};

constexpr char help_text[] =
    "usage: zividuvu [OPTION]... ROM\n"
    "Writes the message text of a Tovakia ROM image as a Shift-JIS listing,\n"
    "with the character table tovak.tbl from the working folder.\n"
    "\n"
    "  --utf8              write the whole listing in UTF-8\n"
    "  --offsets           begin each line of text with the ROM offset of its first code\n"
    "  --table=PATH        read the character table from PATH instead of tovak.tbl\n"
    "  --range=FIRST:LAST  decode this range instead of the four sections (repeatable;\n"
    "                      offsets hexadecimal with 0x or decimal, both ends inclusive)\n"
    "  --export-table      write the table as a UTF-8 text table file (hex=text), no ROM\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "  --                  end of options: the next argument is the ROM path\n"
    "\n"
    "Example:\n"
    "  zividuvu --utf8 --offsets --range=0x3BE340:0x3BE3FF tovak.gba > messages.txt\n";

void write_title()
{
    std::fputs("-- GBA Tovakia Message Converter Ver 0.01 --\n"
               "   zividuvu: the message text of a Tovakia ROM image, as a listing\n"
               "   written by the zividuvu developers\n",
               stdout);
}

void write_heading(const char* heading)
{
    std::fputs("\n\n======== ", stdout);
    std::fputs(heading, stdout);
    std::fputs(" ========\n", stdout);
}

// The listing so far stays; the message stands on a line of its own.
void report_broken_range(const char* rom_path, const decode_result& result)
{
    const char* what = result.stop == decode_stop::image_end ? "ends before" : "cannot be read at";
    std::printf("\nfile %s %s offset 0x%.6llX.\n", rom_path, what,
                static_cast<unsigned long long>(result.offset));
}

bool load_table(const command_line& line, char_table& table)
{
    std::FILE* table_stream = std::fopen(line.table_path, "rb");
    if (!table_stream || !load_char_table(table_stream, table)) {
        std::fputs("table data not found.\n", stdout);
        return false;
    }
    return true;
}

bool check_converter()
{
    if (cp932_available())
        return true;
    std::fputs("zividuvu: this system cannot convert from code page 932 (CP932) to UTF-8.\n", stdout);
    return false;
}

int export_table_file(const command_line& line)
{
    static char_table table;
    if (!check_converter() || !load_table(line, table))
        return exit_failure;
    convert_table_to_utf8(table);
    export_table(table, stdout);
    return exit_ok;
}

// Decodes one range under its heading. Returns false when the image ended
// or could not be read inside it.
bool write_section(std::FILE* rom_stream, const char_table& table, const command_line& line,
                   const char* heading, rom_range range)
{
    decode_format format;
    format.offsets = line.offsets;
    if (line.utf8)
        format.ideographic_space = "\xE3\x80\x80";
    write_heading(heading);
    decode_result result = decode_range(rom_stream, table, stdout, range.first, range.last, format);
    if (result.stop == decode_stop::range_end)
        return true;
    report_broken_range(line.rom_path, result);
    return false;
}

int write_listing(const command_line& line)
{
    std::FILE* rom_stream = std::fopen(line.rom_path, "rb");
    if (!rom_stream) {
        std::printf("file %s not found.\n", line.rom_path);
        return exit_failure;
    }
    static char_table table;
    if (!load_table(line, table))
        return exit_failure;
    if (line.utf8)
        convert_table_to_utf8(table);

    if (line.ranges.empty()) {
        for (const section& s : section_plan)
            if (!write_section(rom_stream, table, line, line.utf8 ? s.heading_utf8 : s.heading,
                               {s.first, s.last}))
                return exit_failure;
        return exit_ok;
    }
    for (const rom_range& r : line.ranges) {
        char heading[32];
        std::snprintf(heading, sizeof heading, "%.6lX-%.6lX", static_cast<unsigned long>(r.first),
                      static_cast<unsigned long>(r.last));
        if (!write_section(rom_stream, table, line, heading, r))
            return exit_failure;
    }
    return exit_ok;
}

int run(int argc, char** argv)
{
    command_line line;
    auto error = parse_command_line(argc, argv, line);
    if (!error && line.help) {
        std::fputs(help_text, stdout);
        return exit_ok;
    }
    if (!error && line.version) {
        std::fputs("zividuvu " ZIVIDUVU_VERSION "\n", stdout);
        return exit_ok;
    }
    if (!error && line.export_table)
        return export_table_file(line);

    write_title();
    if (error) {
        std::printf("%s\n", error->c_str());
        return exit_failure;
    }
    if (!line.rom_path) {
        std::fputs(" usage:ZIVIDUVU.EXE tovak.gba\n", stdout);
        return exit_ok;
    }
    if (line.utf8 && !check_converter())
        return exit_failure;
    return write_listing(line);
}

// Every run ends here: a listing that did not reach its file is a failure,
// whatever the run itself decided.
int finish_output(int status)
{
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zividuvu: cannot write standard output: %s\n", std::strerror(errno));
        return exit_failure;
    }
    if (std::ferror(stdout)) {
        std::fputs("zividuvu: cannot write standard output\n", stderr);
        return exit_failure;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return finish_output(run(argc, argv));
}
