#include "po_job.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "po_dump.hpp"
#include "po_file.hpp"
#include "sections.hpp"
#include "script_dump.hpp"
#include "utf8.hpp"

#include <string>
#include <vector>

namespace {

// The name of the file at `path`, as UTF-8 text for the PO header: a byte
// that is not UTF-8 shows as '?'.
std::string base_name(const char* path)
{
    std::string p(path);
    std::size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    for (std::size_t bad; (bad = utf8_invalid_at(name)) != std::string::npos;)
        name[bad] = '?';
    return name;
}

po_entry header_entry(const command_line& line, const std::vector<script_range>& ranges)
{
    std::string name = base_name(line.rom_path);
    po_entry h;
    h.translator_comments = {"Messages of " + name + ", for translation.",
                             "Put back with: zividuvu --insert=FILE.po ROM (and the table options that made it)"};
    h.flags = {"fuzzy"};
    h.str = "Project-Id-Version: ";
    h.str += name;
    h.str += "\n"
             "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
             "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
             "Language-Team: LANGUAGE <LL@li.org>\n"
             "Language: \n"
             "MIME-Version: 1.0\n"
             "Content-Type: text/plain; charset=UTF-8\n"
             "Content-Transfer-Encoding: 8bit\n"
             "X-Generator: zividuvu " ZIVIDUVU_VERSION "\n";
    h.str += ranges_field;
    h.str += ':';
    for (const script_range& r : ranges) {
        (h.str += ' ') += hex_offset(r.range.first);
        (h.str += ':') += hex_offset(r.range.last);
    }
    h.str += '\n';
    return h;
}

void write_range_entries(const dumped_range& d, std::string& out)
{
    // A range of --range is headed by its offsets alone.
    std::string offsets = range_heading(d.range.range.first, d.range.range.last);
    std::string where = (d.range.heading == offsets ? "" : d.range.heading + " ") +
                        hex_offset(d.range.range.first) + "-" + hex_offset(d.range.range.last) + ", ";
    for (const script_out::message_text& m : d.messages) {
        if (!has_text(m))
            continue;
        po_entry e;
        e.extracted_comments = {where + std::to_string(m.size) + (m.size == 1 ? " byte" : " bytes")};
        // Beside the source in a translator's editor: the box its
        // translation is wrapped into and measured against.
        if (d.box)
            e.extracted_comments.push_back("box: " + std::to_string(d.box) + " columns");
        e.references = {hex6(m.offset)};
        e.context = hex6(m.offset);
        e.id = message_id(m);
        write_po_entry(out, e);
    }
}

} // namespace

int write_po(const command_line& line)
{
    std::vector<script_range> ranges = script_ranges(line.ranges);
    dump d;
    if (!make_dump(line, ranges, d, true))
        return exit_failure;
    std::string out;
    write_po_entry(out, header_entry(line, ranges));
    for (const dumped_range& r : d.ranges)
        write_range_entries(r, out);
    // A blank line ends each entry; gettext ends the file at the last one.
    if (!out.empty())
        out.pop_back();
    write_block(out.data(), out.size(), stdout);
    return exit_ok;
}
