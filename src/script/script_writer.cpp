#include "script_writer.hpp"
#include "byte_code.hpp"
#include "code_widths.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "message_starts.hpp"
#include "number_text.hpp"
#include "script_reader.hpp"
#include "stream_io.hpp"
#include "table_export.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace {

// The exported table compiled as an inserter compiles the file the
// script loads.
std::shared_ptr<const compiled_table> compile_exported(const std::string& content)
{
    auto table = std::make_shared<compiled_table>();
    std::vector<fault> errors;
    parse_text_table(content, exported_table_file, table->table, errors);
    table->matcher = std::make_unique<const table_matcher>(table->table);
    return table;
}

void add_line_end(const script_table& table, read_back_line& line)
{
    static constexpr std::uint8_t line_end_byte = byte_code::line_end_byte;
    const script_table::code_text& t = table.text_of(&line_end_byte, 1);
    line.add(&line_end_byte, 1, t.text, t.anywhere);
}

// Two hexadecimal digits for each byte, for the offset comment of every
// message.
struct hex_pairs {
    char pair[256][2];
    constexpr hex_pairs() : pair{}
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = hex_digits[b >> 4];
            pair[b][1] = hex_digits[b & 0xF];
        }
    }
};
inline constexpr hex_pairs hex_pair_of;

// "// %.6llX\n" at `out`, written without a formatting call: there is one
// for each message. Returns its length, 20 bytes at most.
std::size_t put_offset_comment(char* out, std::uint64_t offset)
{
    out[0] = out[1] = '/';
    out[2] = ' ';
    if (offset >> 24) {
        std::size_t n = 3 + put_hex(out + 3, offset, 6);
        out[n] = '\n';
        return n + 1;
    }
    std::memcpy(out + 3, hex_pair_of.pair[offset >> 16], 2);
    std::memcpy(out + 5, hex_pair_of.pair[offset >> 8 & 0xFF], 2);
    std::memcpy(out + 7, hex_pair_of.pair[offset & 0xFF], 2);
    out[9] = '\n';
    return 10;
}


// The same without its line feed.
void append_offset_comment(std::string& s, std::uint64_t offset)
{
    char line[3 + 16 + 1];
    s.append(line, put_offset_comment(line, offset) - 1);
}

// The lines of `count` empty messages: `max_line_ends_per_line` line end
// codes to a line.
void append_line_ends(const script_table& table, std::uint64_t count, std::string& s)
{
    read_back_line line(table.matcher());
    std::uint64_t full = count / max_line_ends_per_line;
    if (full) {
        for (std::size_t k = 0; k < max_line_ends_per_line; ++k)
            add_line_end(table, line);
        std::string_view text = line.settle();
        for (std::uint64_t k = 0; k < full; ++k)
            (s += text) += '\n';
    }
    if (std::size_t rest = static_cast<std::size_t>(count % max_line_ends_per_line)) {
        line.clear();
        for (std::size_t k = 0; k < rest; ++k)
            add_line_end(table, line);
        (s += line.settle()) += '\n';
    }
}

class script_visitor {
public:
    script_visitor(const script_table& table, const script_form& form, script_out& out, std::uint64_t last)
        : table_(table), form_(form), out_(out), end_(last + 1), line_(table.matcher()),
          line_end_(table.text_of(&line_end_byte, 1)), text_made_(!out.marks_only()), collects_(out.collects()),
          quick_ends_(form.columns == 0 && table.plain().line_end.code_length),
          walk_steps_(text_made_ ? nullptr : walk_steps())
    {
    }

    std::size_t ready(std::size_t bytes) { return bytes; }

    // Takes the plain codes from buf[i] on (see script_table::plain_codes)
    // while a line is open and no line end codes are held back, and the
    // line end code between two messages with the first code of the
    // second; returns the index of the first code it did not take. The
    // codes in the range's last two bytes, which may go on past it, and a
    // line's last code are left to operator(); the cursor is a local, so
    // that it stays in a register. Where only marks are kept, the codes go
    // by their lengths alone (message_starts).
    std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end, std::uint64_t base)
    {
        constexpr std::size_t line_limit = max_codes_per_line - 1;
        if (zeros_)
            return i;
        if (end_ - base < end + 2)
            end = end_ - base < 2 ? 0 : static_cast<std::size_t>(end_ - base - 2);
        if (!text_made_)
            return message_starts(buf, i, end, base);
        const script_table::plain_codes& table = table_.plain();
        const bool columns = form_.columns != 0;
        while (i < end && codes_ < line_limit) {
            if (codes_ == 0) {
                // A line's first code: a run may start with it only where
                // no script reader could take the line for something else.
                const script_table::plain_slot& first = table.at(buf + i);
                if (!first.code_length || !first.starts_line)
                    break;
                start(base + i);
                has_text_ = true;
            }
            // Every code takes a byte at least: a run of no more bytes
            // than the line has codes left stays within the line's limit.
            const std::size_t left = line_limit - codes_;
            const std::size_t stop = end - i > left ? i + left : end;
            const std::size_t from = i;
            std::size_t codes = 0, width = 0;
            char* cursor = line_.begin_run((left + 1) * sizeof(script_table::plain_slot::text));
            while (i < stop) {
                const script_table::plain_slot& s = table.at(buf + i);
                if (!s.code_length)
                    break;
                std::memcpy(cursor, s.text, sizeof s.text);
                cursor += s.length;
                i += s.code_length;
                ++codes;
                if (columns)
                    width += s.width;
            }
            if (i != from) {
                codes_ += codes;
                width_ += width;
                next_ = message_end_ = base + i;
            }
            // A message ends, and another with text starts right after it.
            if (i >= end || buf[i] != byte_code::line_end_byte || buf[i + 1] == byte_code::line_end_byte ||
                !quick_ends_) {
                line_.end_run(cursor);
                break;
            }
            std::memcpy(cursor, table.line_end.text, sizeof table.line_end.text);
            cursor += table.line_end.length;
            line_.end_run(cursor);
            ++codes_;
            ++i;
            next_ = message_end_ = base + i;
            end_visible_line();
            end_line(true);
        }
        return i;
    }

    // Where only marks are kept: the codes from buf[i] on up to `end`, and
    // the line end code between two messages, by the message walk's steps
    // (message_starts.hpp); a message's lines do not change where it
    // starts.
    std::size_t message_starts(const std::uint8_t* buf, std::size_t i, std::size_t end, std::uint64_t base)
    {
        const std::uint8_t* const steps = walk_steps_;
        while (i < end) {
            const std::size_t from = i;
            i = to_line_end(steps, buf, i, end);
            if (i != from) {
                start(base + from);
                has_text_ = true;
                ++codes_;
                next_ = message_end_ = base + i;
            }
            if (i >= end || buf[i + 1] == byte_code::line_end_byte || !message_open_ || !quick_ends_)
                break;
            ++i;
            next_ = message_end_ = base + i;
            end_visible_line();
            end_line(true);
        }
        return i;
    }

    // Inline into the walk, for every code; what happens once a line or
    // a message is done stays out of line.
    [[gnu::always_inline]] void operator()(const byte_code::code& c, std::uint64_t offset, const std::uint8_t* raw)
    {
        next_ = offset + c.length;
        if (byte_code::ends_message(c)) {
            if (!zeros_)
                zeros_offset_ = offset;
            ++zeros_;
            return;
        }
        std::size_t inside = static_cast<std::size_t>(std::min<std::uint64_t>(c.length, end_ - offset));
        add(raw, inside, offset, inside < c.length);
        if (form_.columns)
            width_ += inside < c.length ? 0 : table_.widths().of(c, raw);
        // A line feed inside a message ends the script's line there too,
        // so that the script reads as the listing does.
        bool ends_line = byte_code::ends_line(c);
        if (ends_line)
            end_visible_line();
        if (ends_line || codes_ >= max_codes_per_line)
            end_line(false);
    }

    // The bytes from `offset` to the range's end of a code that goes on
    // past it, for the caller that read them itself.
    void add_cut_code(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset)
    {
        add(bytes, length, offset, true);
    }

    std::uint64_t next() const { return next_; }

    // After the range's last code, or where reading stopped (`whole` is
    // false): the line end codes held back are then no free room.
    void finish(bool whole)
    {
        if (codes_)
            end_line(false);
        end_visible_line();
        if (message_open_)
            write_message(false);
        if (zeros_ && whole && collects_)
            out_.collect_free_room(zeros_offset_);
        else if (zeros_ && whole) {
            std::string comment;
            append_offset_comment(comment, zeros_offset_);
            out_.write(comment);
            out_.print(": free room, %llu byte%s of line end codes 0x00 left out\n",
                       static_cast<unsigned long long>(zeros_), zeros_ == 1 ? "" : "s");
        }
    }

private:
    [[gnu::always_inline]] void add(const std::uint8_t* bytes, std::size_t length, std::uint64_t offset, bool cut)
    {
        if (zeros_)
            put_zeros();
        start(offset);
        has_text_ = true;
        message_end_ = offset + length;
        ++codes_;
        if (!text_made_)
            return;
        if (cut) {
            line_.add(bytes, length, {}, true);
        } else {
            const script_table::code_text& t = table_.text_of(bytes, length);
            line_.add(bytes, length, t.text, t.anywhere);
        }
    }

    // Opens a message at `offset` unless one is open, and a visible line.
    void start(std::uint64_t offset)
    {
        if (!message_open_) {
            message_open_ = true;
            message_offset_ = offset;
        }
        if (!visible_open_) {
            visible_open_ = true;
            visible_start_ = line_ends_.size();
        }
    }

    // Line end codes are held back until a code that is not one shows that
    // they do not end the range: the first ends the open message, the
    // others are empty messages, written as one run when there are two or
    // more.
    [[gnu::noinline]] void put_zeros()
    {
        if (!zeros_)
            return;
        if (message_open_) {
            add_zero();
            message_end_ = zeros_offset_ + 1;
            end_visible_line();
            end_line(true);
            --zeros_;
            ++zeros_offset_;
        }
        if (zeros_ == 1) {
            start(zeros_offset_);
            add_zero();
            message_end_ = zeros_offset_ + 1;
            end_visible_line();
            end_line(true);
        } else if (zeros_ > 1) {
            write_empty_messages(zeros_offset_, zeros_);
        }
        zeros_ = 0;
    }

    void add_zero()
    {
        ++codes_;
        if (text_made_)
            line_.add(&line_end_byte, 1, line_end_.text, line_end_.anywhere);
    }

    void write_empty_messages(std::uint64_t offset, std::uint64_t count)
    {
        if (!text_made_) {
            out_.mark_messages(static_cast<std::uint32_t>(offset), count);
            return;
        }
        if (collects_)
            return;
        if (out_.write_split_run(table_, static_cast<std::uint32_t>(offset), count))
            return;
        text_.clear();
        append_offset_comment(text_, offset);
        text_ += ": ";
        text_ += grouped(count);
        text_ += " empty messages\n";
        out_.write(text_);
        std::size_t at = out_.mark_messages(static_cast<std::uint32_t>(offset), count);
        text_.clear();
        append_line_ends(table_, count, text_);
        out_.write(text_);
        out_.end_messages(at);
    }

    void end_visible_line()
    {
        if (visible_open_ && form_.columns && width_ > form_.columns)
            wide_.push_back({visible_start_, width_});
        visible_open_ = false;
        width_ = 0;
    }

    // Adds the open line to its message, ending the message or not.
    [[gnu::noinline]] void end_line(bool ends_message)
    {
        if (text_made_ && ends_message && wide_.empty() && !collects_) {
            // The message's last line goes out with the rest, not through
            // the message's text.
            out_.write_message(static_cast<std::uint32_t>(message_offset_), message_, line_ends_, line_.settle(),
                               form_.originals && has_text_);
            line_.clear();
            codes_ = 0;
            message_.clear();
            line_ends_.clear();
            message_open_ = has_text_ = false;
            return;
        }
        if (text_made_ && ends_message && collects_) {
            collect_message(true, line_.settle());
            line_.clear();
            codes_ = 0;
            return;
        }
        if (text_made_) {
            message_ += line_.settle();
            message_ += '\n';
            line_ends_.push_back(message_.size());
        }
        // Only marked: the runs' texts are dropped.
        line_.clear();
        codes_ = 0;
        if (ends_message)
            write_message(true);
    }

    // Hands on the message: its lines joined, `last` (the line still
    // open, if any) after them.
    void collect_message(bool ended, std::string_view last)
    {
        std::string& text = out_.collecting_text();
        std::size_t from = 0;
        for (std::size_t end : line_ends_) {
            text.append(message_, from, end - 1 - from);
            from = end;
        }
        text += last;
        out_.collect(static_cast<std::uint32_t>(message_offset_),
                     static_cast<std::uint32_t>(message_end_ - message_offset_), has_text_, ended);
        message_.clear();
        line_ends_.clear();
        wide_.clear();
        message_open_ = has_text_ = false;
    }

    // The message: its offset comment, then its original lines as comments
    // when it has text, then its lines.
    void write_message(bool ended)
    {
        if (!text_made_) {
            out_.mark_message(static_cast<std::uint32_t>(message_offset_));
            message_open_ = has_text_ = false;
            return;
        }
        if (collects_) {
            collect_message(ended, {});
            return;
        }
        if (wide_.empty()) {
            out_.write_message(static_cast<std::uint32_t>(message_offset_), message_, line_ends_, {},
                               form_.originals && has_text_);
        } else {
            char comment[3 + 16 + 1];
            out_.write({comment, put_offset_comment(comment, message_offset_)});
            out_.mark_message(static_cast<std::uint32_t>(message_offset_));
            write_lines_noting_wide();
        }
        message_.clear();
        line_ends_.clear();
        wide_.clear();
        message_open_ = has_text_ = false;
    }

    // The message's lines, with the wide ones noted where they start.
    void write_lines_noting_wide()
    {
        if (form_.originals && has_text_) {
            std::size_t from = 0;
            for (std::size_t end : line_ends_) {
                out_.write("//");
                out_.write(std::string_view(message_).substr(from, end - from));
                from = end;
            }
        }
        std::size_t from = 0, next_wide = 0;
        for (std::size_t j = 0; j < line_ends_.size(); ++j) {
            for (; next_wide < wide_.size() && wide_[next_wide].line == j; ++next_wide)
                out_.note_wide(wide_[next_wide].width);
            out_.write(std::string_view(message_).substr(from, line_ends_[j] - from));
            from = line_ends_[j];
        }
    }

    const script_table& table_;
    const script_form& form_;
    script_out& out_;
    std::uint64_t end_;
    std::uint64_t next_ = 0;
    read_back_line line_;
    static constexpr std::uint8_t line_end_byte = byte_code::line_end_byte;
    const script_table::code_text& line_end_;
    std::size_t codes_ = 0; // on the open line
    bool text_made_;        // else only the marks
    bool collects_;         // each message is handed on, no text written
    bool quick_ends_;       // plain_codes may end a message: no widths
    const std::uint8_t* walk_steps_; // only marked: the message walk's steps
    std::string text_;
    // The open message, held until it ends: its original comments go first.
    bool message_open_ = false;
    bool has_text_ = false; // a code that is not its line end
    std::uint64_t message_offset_ = 0;
    std::uint64_t message_end_ = 0; // after its last code so far
    std::string message_;                // its lines so far
    std::vector<std::size_t> line_ends_; // in message_
    // The open visible line: the message's line it starts on, its width.
    bool visible_open_ = false;
    std::size_t visible_start_ = 0;
    std::size_t width_ = 0;
    std::vector<wide_line> wide_; // of the open message, `line` counted in it
    std::uint64_t zeros_ = 0;
    std::uint64_t zeros_offset_ = 0;
};

} // namespace

script_table::script_table(const char_table& utf8_table)
    : exported_(export_table(utf8_table)), compiled_(compile_exported(exported_)), widths_(compiled_->table),
      texts_(byte_code::code_slots::with_arguments)
{
    std::vector<bool> seen(byte_code::code_slots::with_arguments);
    const table_matcher& matcher = *compiled_->matcher;
    for (const table_entry& e : compiled_->table.entries) {
        if (e.kind != entry_kind::normal && e.kind != entry_kind::end_token)
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.code.data());
        std::size_t slot = byte_code::slot_of(bytes, e.code.size());
        if (slot == byte_code::code_slots::none || seen[slot])
            continue;
        seen[slot] = true;
        std::optional<text_match> m = matcher.match_at(e.text, 0);
        if (m && m->length == e.text.size() && m->code == e.code)
            texts_[slot] = {e.text, reads_back_anywhere(matcher, e.text)};
    }
    compile_plain();
}

void script_table::compile_plain()
{
    plain_ = std::make_unique<plain_codes>();
    plain_codes& p = *plain_;
    const bool raw_anywhere = !matcher().has_text_starting("<$");
    // The slot `at` holds the code read from `bytes` when that code is
    // `length` bytes long; any other is left not plain.
    auto set = [&](std::size_t at, std::uint8_t b0, std::uint8_t b1, std::size_t length) {
        const std::uint8_t bytes[3] = {b0, b1, 0};
        byte_code::code c = byte_code::read_code(bytes);
        plain_slot& slot = byte_code::ends_message(c) ? p.line_end : p.slots[at];
        slot = {};
        if (c.length != length || (byte_code::ends_line(c) && !byte_code::ends_message(c)))
            return;
        const code_text& t = text_of(bytes, length);
        char text[2 * sizeof(std::uint64_t)] = {};
        std::size_t size = 0;
        bool anywhere = t.anywhere;
        if (t.text.empty()) {
            for (std::size_t i = 0; i < length; ++i, size += read_back_detail::raw_length)
                std::memcpy(text + size, read_back_detail::raw_form_of.form[bytes[i]], read_back_detail::raw_length);
            anywhere = raw_anywhere;
        } else if (t.text.size() <= sizeof text) {
            size = t.text.size();
            std::memcpy(text, t.text.data(), size);
        } else {
            return;
        }
        std::memcpy(slot.text, text, sizeof text);
        slot.length = static_cast<std::uint8_t>(size);
        slot.code_length = anywhere ? static_cast<std::uint8_t>(length) : 0;
        slot.raw = t.text.empty();
        slot.starts_line = size > 0 && text[0] != ' ' && text[0] != '\t' && text[0] != '#' && text[0] != '/';
        slot.width = static_cast<std::uint8_t>(std::min<std::size_t>(widths_.of(c, bytes), UINT8_MAX));
    };
    p.slot_of = byte_code::slots_by_two_bytes();
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        switch (byte_code::leads[b]) {
        case byte_code::lead::line_end:
        case byte_code::lead::space:
        case byte_code::lead::character:
            set(byte_code::slot_of(&byte, 1), byte, 0, 1);
            break;
        case byte_code::lead::pair_lead: {
            set(byte_code::slot_of(&byte, 1), byte, 0, 1);
            for (int second = 0; second < 256; ++second) {
                const std::uint8_t code[2] = {byte, static_cast<std::uint8_t>(second)};
                if (byte_code::pairs_with(code[1]))
                    set(byte_code::slot_of(code, 2), byte, code[1], 2);
            }
            break;
        }
        case byte_code::lead::prefix:
        case byte_code::lead::escape:
            for (int second = 0; second < 256; ++second) {
                const auto next = static_cast<std::uint8_t>(second);
                set(p.slot_of[byte_code::two_bytes_index(byte, next)], byte, next, 2);
            }
            break;
        }
    }
}

const script_table::code_text& script_table::text_of(const std::uint8_t* bytes, std::size_t length) const
{
    static const code_text raw{};
    std::size_t slot = byte_code::slot_of(bytes, length);
    return slot == byte_code::code_slots::none ? raw : texts_[slot];
}

script_out script_out::collecting(message_sink sink)
{
    script_out out;
    out.mode_ = mode::messages;
    out.sink_ = std::move(sink);
    return out;
}

void script_out::collect(std::uint32_t offset, std::uint32_t size, bool has_text, bool ended)
{
    if (pending_)
        sink_(pending_message_);
    pending_ = true;
    // The text's room of the message handed on is the next's.
    current_ = !current_;
    model_message& m = pending_message_;
    m.offset = offset;
    m.size = size;
    m.original = has_text ? std::string_view(texts_[current_]) : std::string_view();
    m.ends_in_free_room = false;
    pending_ended_ = ended;
}

void script_out::collect_free_room(std::uint64_t offset)
{
    model_message& m = pending_message_;
    if (pending_ && !pending_ended_ && m.offset + std::uint64_t{m.size} == offset)
        pending_ended_ = m.ends_in_free_room = true;
}

// Inline, always: they run for every message.
[[gnu::always_inline]] inline char* script_out::open_space(std::size_t n)
{
    if (capacity_ - size_ < n + slack) [[unlikely]]
        grow(n);
    return buffer_.get() + size_;
}

void script_out::grow(std::size_t n)
{
    std::size_t capacity = std::max(2 * capacity_, size_ + n + slack + stream_block);
    auto grown = std::make_unique<char[]>(capacity);
    if (size_)
        std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

[[gnu::always_inline]] inline void script_out::close_space(std::size_t n)
{
    if (line_ != 0)
        line_ += static_cast<std::uint64_t>(std::count(buffer_.get() + size_, buffer_.get() + size_ + n, '\n'));
    size_ += n;
    // A stream gets its text in blocks: a call for each line costs more
    // than the line.
    if (size_ >= stream_block && mode_ == mode::stream)
        flush();
}

void script_out::write(std::string_view text)
{
    if (!writes())
        return;
    std::memcpy(open_space(text.size()), text.data(), text.size());
    close_space(text.size());
}


void script_out::write_message(std::uint32_t offset, std::string_view lines, std::span<const std::size_t> ends,
                               std::string_view last, bool originals)
{
    if (!writes())
        return;
    const bool comment = !pointers_;
    if (!comment) {
        char line[3 + 16 + 1];
        write({line, put_offset_comment(line, offset)});
        mark_message(offset);
    }
    const std::size_t text = lines.size() + (last.empty() ? 0 : last.size() + 1);
    const std::size_t line_count = ends.size() + !last.empty();
    const std::size_t n = (comment ? 3 + 16 + 1 : 0) + (originals ? 2 * line_count + text : 0) + text;
    char* const start = open_space(n);
    char* p = start;
    if (comment) {
        p += put_offset_comment(p, offset);
        if (mode_ == mode::held) {
            std::size_t at = size_ + static_cast<std::size_t>(p - start);
            messages_.push_back({at, offset, 1, at});
        }
    }
    using read_back_detail::copy_short;
    if (originals) {
        std::size_t from = 0;
        for (std::size_t end : ends) {
            p[0] = p[1] = '/';
            copy_short(p + 2, lines.data() + from, end - from);
            p += 2 + end - from;
            from = end;
        }
        if (!last.empty()) {
            p[0] = p[1] = '/';
            copy_short(p + 2, last.data(), last.size());
            p[2 + last.size()] = '\n';
            p += 3 + last.size();
        }
    }
    copy_short(p, lines.data(), lines.size());
    p += lines.size();
    if (!last.empty()) {
        copy_short(p, last.data(), last.size());
        p[last.size()] = '\n';
        p += last.size() + 1;
    }
    close_space(static_cast<std::size_t>(p - start));
}

void script_out::flush()
{
    if (pending_) {
        pending_ = false;
        sink_(pending_message_);
    }
    if (mode_ == mode::stream && size_) {
        write_block(buffer_.get(), size_, stream_);
        size_ = 0;
    }
}

void script_out::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[256];
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    write({line, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1))});
}

void script_out::note_wide(std::size_t width)
{
    wide_.push_back({mode_ == mode::stream ? line_ : size_, width});
}

namespace {
void write_pointer_lines(std::span<const pointer_hit> hits, std::string& out);
void write_split_run(const script_table& table, std::uint64_t first, std::uint64_t count,
                     std::span<const pointer_hit> hits, std::string& out);
std::span<const pointer_hit> pointers_into(std::span<const pointer_hit> by_target, std::uint64_t first,
                                           std::uint64_t count);
} // namespace

void script_out::start_range(const char* heading, std::uint32_t first, std::uint32_t last)
{
    write("\n// ");
    write(heading);
    write("\n");
    mark_range();
    print("#JMP($%lX, $%lX)\n", static_cast<unsigned long>(first), static_cast<unsigned long>(last));
}

void script_out::mark_range()
{
    if (keeps_marks())
        ranges_.push_back({size_, messages_.size()});
    if (pointers_ && next_range_ < pointers_->ranges.size()) {
        const pointer_lines::range_count& r = pointers_->ranges[next_range_++];
        print("// messages with pointers: %llu, without: %llu\n", static_cast<unsigned long long>(r.with),
              static_cast<unsigned long long>(r.without));
    }
}

void script_out::put_pointer_lines(std::uint32_t offset)
{
    if (!pointers_)
        return;
    // The messages of a range come in order: the hits are looked at from
    // where the last message's left off, and searched for only where the
    // script goes back (ranges given out of order).
    std::span<const pointer_hit> hits = pointers_->by_target;
    if (next_hit_ > hits.size() || (next_hit_ > 0 && hits[next_hit_ - 1].target >= offset))
        next_hit_ = static_cast<std::size_t>(pointers_to(hits, offset).data() - hits.data());
    while (next_hit_ < hits.size() && hits[next_hit_].target < offset)
        ++next_hit_;
    std::size_t from = next_hit_;
    while (next_hit_ < hits.size() && hits[next_hit_].target == offset)
        ++next_hit_;
    if (next_hit_ == from)
        return;
    std::string lines;
    write_pointer_lines(hits.subspan(from, next_hit_ - from), lines);
    write(lines);
}

void script_out::mark_message(std::uint32_t offset)
{
    if (keeps_marks())
        messages_.push_back({size_, offset, 1, size_});
    put_pointer_lines(offset);
}

std::size_t script_out::mark_messages(std::uint32_t offset, std::uint64_t count)
{
    if (keeps_marks())
        messages_.push_back({size_, offset, count, size_});
    put_pointer_lines(offset);
    return messages_.size();
}

void script_out::end_messages(std::size_t mark)
{
    if (keeps_marks())
        messages_[mark - 1].end = size_;
}

bool script_out::write_split_run(const script_table& table, std::uint32_t offset, std::uint64_t count)
{
    if (!pointers_)
        return false;
    std::span<const pointer_hit> hits = pointers_into(pointers_->by_target, offset, count);
    if (hits.empty() || hits.back().target == offset)
        return false;
    std::string lines;
    ::write_split_run(table, offset, count, hits, lines);
    write(lines);
    return true;
}

namespace {

// The distinct targets among `hits` (sorted by target), each with its own.
template <class F>
void each_target(std::span<const pointer_hit> hits, F f)
{
    for (std::size_t i = 0; i < hits.size();) {
        std::size_t j = i;
        while (j < hits.size() && hits[j].target == hits[i].target)
            ++j;
        f(hits.subspan(i, j - i));
        i = j;
    }
}

// The pointers among `by_target` that hold a start from `first` to `first
// + count - 1`.
std::span<const pointer_hit> pointers_into(std::span<const pointer_hit> by_target, std::uint64_t first,
                                           std::uint64_t count)
{
    auto from = std::lower_bound(by_target.begin(), by_target.end(), first,
                                 [](const pointer_hit& h, std::uint64_t s) { return h.target < s; });
    auto to = std::lower_bound(from, by_target.end(), first + count,
                               [](const pointer_hit& h, std::uint64_t s) { return h.target < s; });
    return {from, to};
}

void write_pointer_lines(std::span<const pointer_hit> hits, std::string& out)
{
    char line[64];
    for (const pointer_hit& p : hits) {
        int n = std::snprintf(line, sizeof line, "#WRITE(Ptr, $%lX)\n", static_cast<unsigned long>(p.location));
        out.append(line, static_cast<std::size_t>(n));
    }
}

// A run of empty messages that pointers lead into: split at each message a
// pointer holds, so that its #WRITE stands right above it.
void write_split_run(const script_table& table, std::uint64_t first, std::uint64_t count,
                     std::span<const pointer_hit> hits, std::string& out)
{
    std::uint64_t at = first, end = first + count;
    auto part = [&](std::uint64_t to, std::span<const pointer_hit> writes) {
        std::uint64_t n = to - at;
        append_offset_comment(out, at);
        if (n > 1)
            (out += ": ") += grouped(n) + " empty messages";
        out += '\n';
        write_pointer_lines(writes, out);
        append_line_ends(table, n, out);
        at = to;
    };
    std::span<const pointer_hit> pending;
    each_target(hits, [&](std::span<const pointer_hit> same) {
        if (same[0].target != at)
            part(same[0].target, pending);
        pending = same;
    });
    part(end, pending);
}

} // namespace

std::vector<pointer_lines::range_count> count_pointer_messages(const script_out& script,
                                                               std::span<const pointer_hit> by_target)
{
    const auto& messages = script.messages();
    const auto& ranges = script.ranges();
    std::vector<pointer_lines::range_count> counts(ranges.size());
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::size_t end = r + 1 < ranges.size() ? ranges[r + 1].first_message : messages.size();
        std::uint64_t all = 0;
        for (std::size_t m = ranges[r].first_message; m < end; ++m) {
            all += messages[m].count;
            each_target(pointers_into(by_target, messages[m].offset, messages[m].count),
                        [&](std::span<const pointer_hit>) { ++counts[r].with; });
        }
        counts[r].without = all - counts[r].with;
    }
    return counts;
}

std::vector<wide_line> write_held_script(const script_out& script, const script_table& table,
                                         std::span<const pointer_hit> by_target, script_out& out,
                                         std::uint64_t first_line)
{
    std::string_view text = script.text();
    const auto& messages = script.messages();
    const auto& ranges = script.ranges();
    std::vector<wide_line> wide = script.wide_lines();
    std::size_t next_wide = 0;
    std::uint64_t line = first_line;
    std::size_t written = 0;
    // Text runs go out whole, between the few places that get lines; the
    // lines are counted only when a wide line needs its number.
    auto up_to = [&](std::size_t at) {
        for (; next_wide < wide.size() && wide[next_wide].line <= at; ++next_wide) {
            std::size_t to = static_cast<std::size_t>(wide[next_wide].line);
            line += static_cast<std::uint64_t>(std::count(text.begin() + written, text.begin() + to, '\n'));
            wide[next_wide].line = line;
            out.write({text.data() + written, to - written});
            written = to;
        }
        if (next_wide < wide.size())
            line += static_cast<std::uint64_t>(std::count(text.begin() + written, text.begin() + at, '\n'));
        out.write({text.data() + written, at - written});
        written = at;
    };
    std::string lines;
    auto put = [&](const std::string& s) {
        out.write(s);
        line += static_cast<std::uint64_t>(std::count(s.begin(), s.end(), '\n'));
    };
    std::vector<pointer_lines::range_count> counts = count_pointer_messages(script, by_target);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::size_t end = r + 1 < ranges.size() ? ranges[r + 1].first_message : messages.size();
        up_to(ranges[r].at);
        char heading[96];
        std::snprintf(heading, sizeof heading, "// messages with pointers: %llu, without: %llu\n",
                      static_cast<unsigned long long>(counts[r].with),
                      static_cast<unsigned long long>(counts[r].without));
        put(heading);
        for (std::size_t m = ranges[r].first_message; m < end; ++m) {
            const script_out::message_mark& mark = messages[m];
            std::span<const pointer_hit> hits = pointers_into(by_target, mark.offset, mark.count);
            if (hits.empty())
                continue;
            lines.clear();
            if (hits.back().target == mark.offset) {
                up_to(mark.at);
                write_pointer_lines(hits, lines);
                put(lines);
                continue;
            }
            // The run's comment line, and its lines, written anew in parts.
            std::size_t comment = text.rfind('\n', mark.at - 2) + 1;
            up_to(comment);
            write_split_run(table, mark.offset, mark.count, hits, lines);
            put(lines);
            written = mark.end;
        }
    }
    up_to(text.size());
    return wide;
}

std::span<const pointer_hit> pointers_to(std::span<const pointer_hit> by_target, std::uint64_t start)
{
    return pointers_into(by_target, start, 1);
}

unsigned write_pointer_header(script_out& out)
{
    out.write("#VAR(Ptr, CUSTOMPOINTER)\n"
              "#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n");
    return 2;
}

unsigned write_script_header(script_out& out)
{
    out.write("#VAR(Table, TABLE)\n"
              "#ADDTBL(\"");
    out.write(exported_table_file);
    out.write("\", Table)\n"
              "#ACTIVETBL(Table)\n");
    return 3;
}

decode_result write_script_range(std::FILE* rom_stream, const script_table& table, const script_form& form,
                                 script_out& out, const char* heading, std::uint32_t first,
                                 std::uint32_t last, std::size_t block_size)
{
    out.start_range(heading, first, last);
    code_reader reader(block_size);
    script_visitor visit(table, form, out, last);
    decode_result result = reader.walk(rom_stream, first, last, visit);
    if (result.stop == decode_stop::image_end && result.offset > last) {
        // Only the code at the range's end went on past the image's end:
        // its bytes inside the range are all the script needs.
        std::uint64_t from = std::max<std::uint64_t>(visit.next(), first);
        std::uint8_t bytes[3];
        std::size_t n = static_cast<std::size_t>(last - from + 1);
        if (!seek_to(rom_stream, from) || std::fread(bytes, 1, n, rom_stream) != n)
            result = {decode_stop::read_error, from};
        else {
            visit.add_cut_code(bytes, n, from);
            result = {};
        }
    }
    visit.finish(result.stop == decode_stop::range_end);
    out.flush();
    return result;
}
