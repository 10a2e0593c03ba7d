#include "po_dump.hpp"
#include "hex.hpp"
#include "job_table.hpp"
#include "rom_file.hpp"
#include "text_wrap.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The script's "\n" (the line end codes' text) as a line break, and back.
std::string po_text(std::string_view script)
{
    std::string s;
    s.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\\' && i + 1 < script.size() && script[i + 1] == 'n') {
            s += '\n';
            ++i;
        } else
            s += script[i];
    }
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

namespace {

// The columns of the widest visible line of `range` in `rom`, as the
// insertion learns a block's box; 0 when it cannot be read.
std::size_t box_of(std::FILE* rom, const script_table& table, const rom_range& range)
{
    std::string bytes(std::size_t{range.last} - range.first + 1, '\0');
    if (std::fseek(rom, static_cast<long>(range.first), SEEK_SET) != 0)
        return 0;
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), rom));
    return widest_line(bytes, table.widths());
}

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

bool make_dump(const command_line& line, const std::vector<script_range>& ranges, dump& d, bool template_job)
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
    return dump_messages(d.rom.get(), *d.table, line.rom_path, ranges, d.ranges);
}
