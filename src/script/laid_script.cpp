#include "laid_script.hpp"
#include "hex.hpp"
#include "script_reader.hpp"

#include <vector>

namespace {

struct moved_line {
    std::string_view text;
    std::string table; // the table active at a text line; empty for any other
};

constexpr std::size_t zeros_per_line = 32;

void put_zeros(std::string& out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        out += "<$00>";
        if ((i + 1) % zeros_per_line == 0 || i + 1 == n)
            out += '\n';
    }
}

} // namespace

std::string write_laid_script(std::string_view script, std::span<const laid_chain> chains,
                              std::span<const laid_range> ranges, std::span<const laid_fill> fills)
{
    std::string out;
    out.reserve(script.size() + 64 * ranges.size());
    std::vector<std::vector<moved_line>> moved(chains.size());
    std::string active;
    line_splitter lines(script);
    script_item item;
    std::vector<fault> ignored; // the script was read once already
    std::size_t c = 0, f = 0;
    for (text_line line; lines.next(line);) {
        while (c < chains.size() && line.number > chains[c].last_line)
            ++c;
        bool parsed = parse_script_line(line, "", item, ignored);
        ignored.clear();
        bool is_command = parsed && item.kind == item_kind::command;
        if (is_command && item.text == "ACTIVETBL" && item.arguments.size() == 1)
            active = item.arguments[0].text;
        bool in_chain = c < chains.size() && line.number >= chains[c].first_line;
        if (!in_chain || (is_command && item.text != "WRITE")) {
            out += line.text;
            out += '\n';
            for (; f < fills.size() && fills[f].after_line <= line.number; ++f)
                if (fills[f].after_line == line.number)
                    put_zeros(out, fills[f].bytes);
            continue;
        }
        moved[c].push_back({line.text, parsed && item.kind == item_kind::text ? active : std::string()});
    }
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        out += "\n// free space " + hex_text(ranges[r].first, 6) + "-" + hex_text(ranges[r].last, 6) + "\n#JMP($" +
               hex_text(ranges[r].first, 1) + ", $" + hex_text(ranges[r].last, 1) + ")\n";
        for (std::size_t i = 0; i < chains.size(); ++i) {
            if (chains[i].range != r)
                continue;
            // A line of its own would do as well, but Atlas then counts
            // the byte as past the range, though it writes it.
            std::size_t last_text = moved[i].size();
            for (std::size_t k = 0; k < moved[i].size(); ++k)
                if (!moved[i][k].table.empty())
                    last_text = k;
            for (std::size_t k = 0; k < moved[i].size(); ++k) {
                const moved_line& l = moved[i][k];
                if (!l.table.empty() && l.table != active) {
                    active = l.table;
                    out += "#ACTIVETBL(" + active + ")\n";
                }
                out += l.text;
                if (k == last_text && chains[i].terminated)
                    out += "<$00>";
                out += '\n';
            }
        }
    }
    return out;
}
