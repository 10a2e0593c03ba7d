#include "po_dump.hpp"
#include "hex.hpp"
#include "job_table.hpp"
#include "rom_file.hpp"
#include "range_box.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

void append_po_text(std::string& to, std::string_view script)
{
    for (;;) {
        // A backslash is rare in a script's text but for the line ends'.
        const std::size_t at = script.find('\\');
        if (at == std::string_view::npos || at + 1 == script.size()) {
            to += script;
            return;
        }
        to.append(script.data(), at);
        if (script[at + 1] == 'n') {
            to += '\n';
            script.remove_prefix(at + 2);
        } else {
            to += '\\';
            script.remove_prefix(at + 1);
        }
    }
}

std::string po_text(std::string_view script)
{
    std::string s;
    s.reserve(script.size());
    append_po_text(s, script);
    return s;
}

std::string script_text(std::string_view po)
{
    std::string s;
    s.reserve(po.size() + 8);
    for (char c : po) {
        if (c == '\n')
            s += "\\n";
        else
            s += c;
    }
    return s;
}

// The msgid of a message: with a line break for a line end that the script
// counts into the free room.
std::string message_id(const script_out::message_text& m)
{
    return po_text(m.text) + (m.line_end_in_free_room ? "\n" : "");
}

std::size_t box_of(std::FILE* rom, const script_table& table, const rom_range& range)
{
    return widest_line_in_range(rom, table, range.first, range.last);
}

namespace {

// The messages of each range, as the script writes them.
bool dump_messages(std::FILE* rom, const script_table& table, const char* rom_path,
                   const std::vector<script_range>& ranges, std::vector<dumped_range>& dumped)
{
    for (const script_range& r : ranges) {
        script_out out = script_out::collecting();
        if (!dump_ranges(rom, table, rom_path, false, {r}, script_form{}, 0, out))
            return false;
        dumped.push_back({r, out.collected(), box_of(rom, table, r.range)});
    }
    return true;
}

} // namespace

bool open_dump(const command_line& line, dump& d, bool template_job)
{
    d.rom = open_rom(line.rom_path);
    if (!d.rom)
        return false;
    if (template_job)
        warn_of_header(d.rom.get(), line.rom_path);
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table chars;
    if (!load_job_table(line, table_use::utf8_exact, chars))
        return false;
    d.table = std::make_unique<script_table>(chars);
    return true;
}

bool make_dump(const command_line& line, const std::vector<script_range>& ranges, dump& d, bool template_job)
{
    return open_dump(line, d, template_job) && dump_messages(d.rom.get(), *d.table, line.rom_path, ranges, d.ranges);
}
