#pragma once
// The script writer: ROM ranges of the byte code as an Atlas script that
// reads back to the same bytes through the table the export writes.
//
// Every code is written as the text of its entry in that table when the
// text reads back, in its line, to exactly the code's bytes; otherwise as
// raw bytes <$XX>. A line is read back as an inserter reads it, by longest
// match, so a text that a longer entry would take together with the next
// code's, a text another entry holds first, and a line that would read as
// a command (`#`), a comment (`//`) or nothing (blanks only) are found and
// written raw. The table holds no text that begins with `<$`, so a raw byte
// reads back whatever follows it.
//
// Each message (its codes up to the one that ends it, by
// byte_code::ends_message) starts on a line of its own, after a comment
// with its ROM offset; it goes on over further lines, which an inserter
// joins, after each escape that writes a line feed and after every
// `max_codes_per_line` codes. A message with text has its original lines,
// as written, once more as comments between its offset comment and its
// first line, so that a translator who overwrites a line still has it; a
// line that would make such a comment read as an offset comment starts
// with a raw byte. Two or more empty messages in a row (line end codes
// alone) are one offset comment that counts them, and lines of up to
// `max_line_ends_per_line` line end codes. The run of line end codes 0x00
// that ends a range is left out, with a comment that counts it: an
// inserter fills a block's rest with 0x00.

#include "char_table.hpp"
#include "code_reader.hpp"
#include "code_table.hpp"
#include "code_widths.hpp"
#include "compiled_table.hpp"
#include "pointer_search.hpp"
#include "read_back.hpp"
#include "table_matcher.hpp"
#include "translation.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t max_codes_per_line = 100;
// The table file a script loads: the text table the export writes.
inline constexpr std::string_view exported_table_file = "tovakia.tbl";
inline constexpr std::size_t max_line_ends_per_line = 64;

// How a script is written.
struct script_form {
    bool originals = true;   // each message's original lines as comments above it
    std::size_t columns = 0; // visible lines wider than this are noted; 0: none
};

// A visible line of the original text wider than script_form::columns.
struct wide_line {
    std::uint64_t line; // of the script: its text line where the visible line starts
    std::size_t width;  // in columns
};

// The table the export writes for a UTF-8 character table, read back as an
// inserter reads it, with the text each code is written as.
class script_table {
public:
    explicit script_table(const char_table& utf8_table);
    script_table(const script_table&) = delete;
    script_table& operator=(const script_table&) = delete;

    // The exported table file's content.
    const std::string& exported() const { return exported_; }
    const table_matcher& matcher() const { return *compiled_->matcher; }
    // The exported table as an inserter compiles it from the file
    // `exported_table_file`: an inserter given it in its cache need not
    // compile it again.
    const std::shared_ptr<const compiled_table>& compiled() const { return compiled_; }
    const code_widths& widths() const { return widths_; }

    // A code's text when that text alone reads back as the code (empty
    // otherwise), and whether it reads back so before any text.
    struct code_text {
        std::string_view text;
        bool anywhere = false;
    };
    // The text of the code of `length` bytes (1 to 3) at `bytes`.
    const code_text& text_of(const std::uint8_t* bytes, std::size_t length) const;

    // The codes that a line takes as they come: the byte code's tables and
    // this table's texts compiled, so that a code's slot is found from its
    // first two bytes by lookups alone. A plain code's text reads back
    // anywhere after a line's first code, fits in two words, and the code
    // ends neither its line nor its message and is at most two bytes long;
    // every other code (a line end or line feed, an escape with an
    // argument, a text that the next code's may change, a long text) is
    // not plain and is written code by code.
    // A code's text and what the writer knows of it are kept by its slot
    // (code_table.hpp).
    struct plain_slot {
        std::uint64_t text[2]; // its bytes; those past `length` are zero
        std::uint8_t length;
        std::uint8_t code_length; // 0: not plain
        std::uint8_t width;       // in columns
        bool raw;                 // the table has no text for it: `text` is its raw form
        bool starts_line;         // a line may start with it: no blank, `#` or `/` first
        std::uint8_t unused[sizeof(std::uint64_t) - 5];
        std::uint64_t unused_word; // a slot of four words is found by a shift

        // The table's text of the code; empty when written raw.
        std::string_view table_text() const
        {
            return raw ? std::string_view{} : std::string_view{reinterpret_cast<const char*>(text), length};
        }
    };
    static_assert(sizeof(plain_slot) == 32);
    struct plain_codes {
        // The slot of the code that starts with two bytes, by the two as
        // one word as the machine reads it from memory.
        const std::uint16_t* slot_of;
        plain_slot slots[byte_code::code_slots::count];
        // The line end code, not plain: a message ends with it. Its
        // `code_length` is 1 where its text reads back anywhere.
        plain_slot line_end;

        const plain_slot& at(const std::uint8_t* bytes) const { return slots[slot_of[byte_code::two_bytes_at(bytes)]]; }
    };
    const plain_codes& plain() const { return *plain_; }

private:
    void compile_plain();

    std::string exported_;
    std::shared_ptr<const compiled_table> compiled_;
    code_widths widths_;
    std::vector<code_text> texts_; // by byte_code::slot_of
    std::unique_ptr<plain_codes> plain_;
};

// The pointer lines of a script written with its pointers: the search's
// hits, sorted by target, then by location; and for each range, in the
// script's order, its messages with pointers and without.
struct pointer_lines {
    std::span<const pointer_hit> by_target;
    struct range_count {
        std::uint64_t with = 0, without = 0;
    };
    std::vector<range_count> ranges;
};

// Where a script's text goes: straight to a stream; to a stream with its
// pointer lines, each written where its mark falls; held in memory with
// the end of each range's heading and of each message's offset comment
// marked, until the pointer search, which needs every message start
// first, has found the lines that go there (write_held_script); only
// marked, the text dropped, for the search of a script then written again
// with its pointer lines, so that no script is ever held; or no text
// written and each message handed whole to a sink, for the PO files.
class script_out {
public:
    explicit script_out(std::FILE* stream, const pointer_lines* pointers = nullptr)
        : mode_(mode::stream), stream_(stream), pointers_(pointers)
    {
    }
    script_out() = default; // held
    script_out(script_out&& other) noexcept = default;
    script_out& operator=(script_out&&) = delete;
    ~script_out() { flush(); }

    // Writes what a stream has been given and not yet written; each range
    // of write_script_range and the destructor do it too.
    void flush();
    // Only marked.
    static script_out marking()
    {
        script_out out;
        out.mode_ = mode::marks;
        return out;
    }

    // Writes nothing and hands each message to `sink` once it is whole: at
    // the next message, or at the end of its range (flush), since the free
    // room may still end the range's last one. Nothing is kept: the
    // message, as the model of a translation has it (untranslated, its
    // original the script's text of it, none when it is its line end code
    // alone), lives only for the call.
    using message_sink = std::function<void(const model_message&)>;
    static script_out collecting(message_sink sink);

    void write(std::string_view text);

    // Counts the lines written to the stream, the first being `first_line`,
    // so that wide lines can be named.
    void count_lines(std::uint64_t first_line) { line_ = first_line; }
    // Held: `line` is the offset in text() the wide line starts at, until
    // write_held_script numbers it.
    const std::vector<wide_line>& wide_lines() const { return wide_; }

    // The pointer lines a stream gets from now on; none with nullptr.
    void set_pointers(const pointer_lines* pointers)
    {
        pointers_ = pointers;
        next_hit_ = 0;
    }

    // The marks of a held or only marked script.
    struct message_mark {
        std::size_t at; // in text(): after its offset comment
        std::uint32_t offset;
        std::uint64_t count; // of messages: 1, or a run's empty messages, one byte each
        std::size_t end;     // a run's: after its lines
    };
    struct range_mark {
        std::size_t at;
        std::size_t first_message; // in messages()
    };
    std::string_view text() const { return {buffer_.get(), size_}; }
    const std::vector<message_mark>& messages() const { return messages_; }
    const std::vector<range_mark>& ranges() const { return ranges_; }

    // What the writer itself calls as it walks a range (script_writer.cpp).

    // A range's heading, marked, and its #JMP.
    void start_range(const char* heading, std::uint32_t first, std::uint32_t last);
    bool collects() const { return mode_ == mode::messages; }
    // Where the next message's text goes, as the script writes it: its
    // lines joined, each code in the form its line has. Emptied.
    std::string& collecting_text()
    {
        std::string& text = texts_[!current_];
        text.clear();
        return text;
    }
    // Takes the message of `size` bytes at `offset` whose text is in
    // collecting_text(), handing on the message before it. `has_text`: a
    // code that is not its line end; `ended`: its last code is the line
    // end code (else the free room's first byte may still end it).
    void collect(std::uint32_t offset, std::uint32_t size, bool has_text, bool ended);
    // The free room of a range starts at `offset`: its first byte ends the
    // last message when that one runs up to it.
    void collect_free_room(std::uint64_t offset);
    // A message: its offset comment (marked, with its pointer lines),
    // then its lines: those of `lines`, each ended by a line feed, `ends`
    // the offset after each, and `last` when not empty. With `originals`
    // the lines go first as comments, then as they are. One call for the
    // message, not one for each line.
    void write_message(std::uint32_t offset, std::string_view lines, std::span<const std::size_t> ends,
                       std::string_view last, bool originals);
    // One line of at most 255 bytes.
    void print(const char* format, ...);
    // The line about to be written is the start of a wide visible line.
    void note_wide(std::size_t width);
    // Only marks are kept: the text need not be made.
    bool marks_only() const { return mode_ == mode::marks; }
    // With pointer lines, the run of `count` empty messages from
    // `offset` on is split where a pointer holds one inside it: then this
    // writes the run, its comment and its pointer lines, and returns true.
    bool write_split_run(const script_table& table, std::uint32_t offset, std::uint64_t count);
    // Only a held script keeps its marks.
    void mark_range();
    void mark_message(std::uint32_t offset);
    // A run of `count` empty messages from `offset` on, whose comment has
    // just been written; end_messages, with what this returns, marks the
    // end of its lines.
    std::size_t mark_messages(std::uint32_t offset, std::uint64_t count);
    void end_messages(std::size_t mark);

private:
    // Where the text goes: to stream_, to buffer_ with its marks, nowhere
    // but the marks, or to sink_ message by message.
    enum class mode : std::uint8_t { stream, held, marks, messages };
    // The text is made and kept: written to the stream or held.
    bool writes() const { return mode_ <= mode::held; }
    // The marks are kept: held or only marked.
    bool keeps_marks() const { return mode_ == mode::held || mode_ == mode::marks; }
    void put_pointer_lines(std::uint32_t offset);
    static constexpr std::size_t stream_block = 65536;

    mode mode_ = mode::held;
    std::FILE* stream_ = nullptr;
    const pointer_lines* pointers_ = nullptr;
    std::size_t next_range_ = 0;
    std::size_t next_hit_ = 0; // in pointers_->by_target: the first past the last message's
    message_sink sink_;
    // The message not yet handed on, as the sink is handed it, its text
    // texts_[current_], the next's the other; whether its last code is the
    // line end code.
    bool pending_ = false;
    model_message pending_message_;
    std::string texts_[2];
    bool current_ = false;
    bool pending_ended_ = false;
    std::uint64_t line_ = 0; // of the stream's next line; 0: not counted
    // A stream's text not yet given to it, or a held script whole, with
    // room for a short copy's slack past its end.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0, capacity_ = 0;
    static constexpr std::size_t slack = 16;
    // Room for `n` bytes of text and the slack; close_space(n) then keeps
    // the `n` written there.
    char* open_space(std::size_t n);
    void close_space(std::size_t n);
    void grow(std::size_t n);
    std::vector<message_mark> messages_;
    std::vector<range_mark> ranges_;
    std::vector<wide_line> wide_;
};

// The script's first lines: the table it names and makes active. Returns
// how many lines.
unsigned write_script_header(script_out& out);
inline unsigned write_script_header(std::FILE* out)
{
    script_out stream(out);
    return write_script_header(stream);
}

// The pointer variable's declaration, for a script with pointers: Atlas's
// #WRITE then stores the Game Boy Advance address of the next text.
// Returns how many lines.
unsigned write_pointer_header(script_out& out);
inline unsigned write_pointer_header(std::FILE* out)
{
    script_out stream(out);
    return write_pointer_header(stream);
}

// The pointers among `by_target` (sorted by target, then by location) that
// hold `start`.
std::span<const pointer_hit> pointers_to(std::span<const pointer_hit> by_target, std::uint64_t start);

// For each range of a held or marked script, its messages with pointers
// among `by_target` (sorted by target, then by location) and without.
std::vector<pointer_lines::range_count> count_pointer_messages(const script_out& script,
                                                               std::span<const pointer_hit> by_target);

// Writes a held script to `stream` with its pointer lines: under each
// range's heading a comment that counts its messages with and without
// pointers, and after each message's offset comment one #WRITE per pointer
// that holds it, so that an inserter writes there the address where the
// message's text lands; a run of empty messages is split where a pointer
// holds one inside it. Returns the script's wide lines, numbered from
// `first_line`, the number of the script's first line.
std::vector<wide_line> write_held_script(const script_out& script, const script_table& table,
                                         std::span<const pointer_hit> by_target, script_out& to,
                                         std::uint64_t first_line);
inline std::vector<wide_line> write_held_script(const script_out& script, const script_table& table,
                                                std::span<const pointer_hit> by_target, std::FILE* stream,
                                                std::uint64_t first_line)
{
    script_out to(stream);
    return write_held_script(script, table, by_target, to, first_line);
}

// Writes the range `first` to `last` (inclusive, first <= last) of
// `rom_stream` under the comment `heading`, in the form `form`: its #JMP,
// then its codes. The
// caller has made sure the image holds the whole range; a code that starts
// inside it and ends past `last` is written as the bytes inside it, so no
// byte past `last` is needed. Returns where reading stopped when the image
// ended or failed inside the range, after writing every code before that.
decode_result write_script_range(std::FILE* rom_stream, const script_table& table, const script_form& form,
                                 script_out& out, const char* heading, std::uint32_t first,
                                 std::uint32_t last, std::size_t block_size = code_reader::block_size);
inline decode_result write_script_range(std::FILE* rom_stream, const script_table& table,
                                        const script_form& form, std::FILE* out, const char* heading,
                                        std::uint32_t first, std::uint32_t last,
                                        std::size_t block_size = code_reader::block_size)
{
    script_out stream(out);
    return write_script_range(rom_stream, table, form, stream, heading, first, last, block_size);
}
