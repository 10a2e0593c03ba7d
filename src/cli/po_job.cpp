#include "po_job.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "po_dump.hpp"
#include "po_file.hpp"
#include "range_box.hpp"
#include "sections.hpp"
#include "script_dump.hpp"
#include "utf8.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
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

// A text that goes into many entries: copied as a block of a fixed size
// where it fits one, which a compiler makes a few moves, not a call.
class repeated_text {
public:
    static constexpr std::size_t block = 64; // the room put() may write past the text

    void assign(std::string text)
    {
        text_ = std::move(text);
        std::memset(block_, 0, sizeof block_);
        if (text_.size() <= sizeof block_)
            std::memcpy(block_, text_.data(), text_.size());
    }
    std::size_t size() const { return text_.size(); }
    char* put(char* p) const
    {
        if (text_.size() <= sizeof block_)
            std::memcpy(p, block_, sizeof block_);
        else
            std::memcpy(p, text_.data(), text_.size());
        return p + text_.size();
    }

private:
    std::string text_;
    char block_[block];
};

// The template, written entry by entry as the messages come, to a stream
// in blocks: nothing grows with the ranges. A blank line goes before each
// entry after the header, as gettext ends a file at its last entry.
class template_writer {
public:
    explicit template_writer(std::FILE* stream) : stream_(stream) { grow(2 * block); }
    ~template_writer() { flush(); }

    void header(const po_entry& h)
    {
        std::string text;
        write_po_entry(text, h);
        text.pop_back();
        done(put(room(text.size()), text));
    }

    // The entries that follow are of the range `r`, whose box is `box`
    // columns (0: none).
    void start_range(const script_range& r, std::size_t box)
    {
        // A range of --range is headed by its offsets alone.
        std::string where = "\n#. ";
        if (r.heading != range_heading(r.range.first, r.range.last))
            (where += r.heading) += ' ';
        (where += hex_offset(r.range.first)) += '-';
        (where += hex_offset(r.range.last)) += ", ";
        where_.assign(std::move(where));
        // Beside the source in a translator's editor: the box its
        // translation is wrapped into and measured against.
        std::string box_line = box ? "#. box: " + std::to_string(box) + " columns\n" : "";
        bytes_.assign(" bytes\n" + box_line + "#: ");
        byte_.assign(" byte\n" + box_line + "#: ");
    }

    // An entry of the template: one function over the model's message.
    void message(const model_message& m)
    {
        if (!has_text(m))
            return;
        char* p = room(where_.size() + bytes_.size() + 3 * repeated_text::block + msgid_room(m));
        p = where_.put(p);
        // Its size, the free room's line end code that ends it counted.
        const std::uint32_t size = m.size + (m.ends_in_free_room ? 1 : 0);
        p = std::to_chars(p, p + 24, size).ptr;
        p = (size == 1 ? byte_ : bytes_).put(p);
        // The offset as the reference, then as the msgctxt.
        char* const digits = p;
        const std::size_t n = put_offset(p, m.offset);
        p += n;
        std::memcpy(p, "\nmsgctxt \"", 10);
        std::memcpy(p + 10, digits, 8); // a 32-bit offset has at most 8 digits
        p += 10 + n;
        std::memcpy(p, "\"\n", 2);
        done(put(put_msgid(p + 2, m), "msgstr \"\"\n"));
    }

    void flush()
    {
        write_block(buf_.get(), size_, stream_);
        size_ = 0;
    }

private:
    static char* put(char* p, std::string_view s)
    {
        std::memcpy(p, s.data(), s.size());
        return p + s.size();
    }

    // What was written into room() ends at `end`.
    void done(char* end)
    {
        size_ = static_cast<std::size_t>(end - buf_.get());
        if (size_ >= block)
            flush();
    }
    // Room for `n` bytes after what is not yet written.
    char* room(std::size_t n)
    {
        if (capacity_ - size_ < n) {
            flush();
            if (capacity_ < n)
                grow(n);
        }
        return buf_.get() + size_;
    }
    void grow(std::size_t n)
    {
        buf_ = std::make_unique<char[]>(n);
        capacity_ = n;
    }

    static constexpr std::size_t block = 65536;
    std::FILE* stream_;
    std::unique_ptr<char[]> buf_; // what is not yet written, then room
    std::size_t size_ = 0, capacity_ = 0;
    repeated_text where_;        // the range's comment, up to the message's size
    repeated_text bytes_, byte_; // after the size, up to the offset: the box's comment
};

} // namespace

int write_po(const command_line& line)
{
    std::vector<script_range> ranges = script_ranges(line.ranges);
    dump d;
    if (!open_dump(line, d, true) || !image_holds(d.rom.get(), line.rom_path, ranges))
        return exit_failure;
    const range_box box(*d.table);
    template_writer to(stdout);
    to.header(header_entry(line, ranges));
    for (const script_range& r : ranges) {
        to.start_range(r, box.widest_line(d.rom.get(), r.range.first, r.range.last));
        script_out messages = script_out::collecting([&to](const model_message& m) { to.message(m); });
        if (!dump_ranges(d.rom.get(), *d.table, line.rom_path, false, {r}, script_form{}, 0, messages))
            return exit_failure;
    }
    return exit_ok;
}
