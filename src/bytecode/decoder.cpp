#include "decoder.hpp"
#include "code_table.hpp"
#include "file_io.hpp"
#include "hex.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace {

using byte_code::code;
using byte_code::code_kind;
using byte_code::escape;
using byte_code::lead;


// Up to eight bytes of text, stored as one word: the bytes that count are
// written with one move, and those after them are overwritten by what
// follows.
using word = std::uint64_t;

word word_of(const char* s, std::size_t n)
{
    char bytes[sizeof(word)] = {};
    std::memcpy(bytes, s, std::min(n, sizeof bytes));
    word w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// One unaligned move: compilers make a single store of this memcpy.
void store(char* at, word w) { std::memcpy(at, &w, sizeof w); }

constexpr std::size_t entry_size = sizeof(char_table{}.entry[0][0]);
static_assert(entry_size == sizeof(word));

// The length of a zero-terminated entry, from its eight bytes at once: the
// lowest byte that is zero is the first.
std::uint8_t entry_length(word v)
{
    if constexpr (std::endian::native == std::endian::little) {
        word zero = (v - 0x0101010101010101) & ~v & 0x8080808080808080;
        return static_cast<std::uint8_t>(zero ? std::countr_zero(zero) / 8 : 8);
    } else {
        char e[sizeof v];
        std::memcpy(e, &v, sizeof v);
        return static_cast<std::uint8_t>(strnlen(e, sizeof e));
    }
}

// The text of every code of one or two bytes by its slot (code_table.hpp),
// and each first byte's row of the compiled byte code with the slots it
// picks from: the listing's texts, so that most codes are written with no
// branch on their kind. (The page-0 slots of the line end and the space
// hold those codes' texts: they are never characters. An escape with an
// argument writes nothing, as its two-byte slot says.)
struct code_texts {
    static constexpr std::size_t slot_count = byte_code::code_slots::count;

    struct slot {
        word text[2];
        std::uint8_t length;
        bool plain; // false: written by the code reader's path (a line end with offsets)
    };
    // Every slot plain but the line ends with offsets: the space fits.
    bool all_plain = true;
    struct first_byte {
        const slot* slots;           // the code's slot, moved by the byte after
        const std::uint8_t* second;  // the first through this table,
        std::uint8_t length;         // the code's length, one longer where the byte after
        std::uint8_t longer_from;    // the first lies in the run of longer_count
        std::uint8_t longer_count;   // bytes from longer_from (a pair, an escape's argument)
    };

    // What the tables were built from.
    char_table source;
    std::string space;
    bool offsets = false;
    bool built = false;

    first_byte first[256];
    slot slots[slot_count];

    bool built_from(const char_table& table, const decode_format& format) const
    {
        return built && offsets == format.offsets && space == format.ideographic_space &&
               std::memcmp(source.entry, table.entry, sizeof source.entry) == 0;
    }

    void set(std::size_t at, const char* text, std::size_t length, bool plain = true)
    {
        slot& s = slots[at];
        s.text[0] = word_of(text, length);
        s.text[1] = length > sizeof(word) ? word_of(text + sizeof(word), length - sizeof(word)) : 0;
        s.length = static_cast<std::uint8_t>(length);
        s.plain = plain;
    }

    void build(const char_table& table, const decode_format& format)
    {
        source = table;
        space = format.ideographic_space;
        offsets = format.offsets;
        built = true;
        for (int page = 0; page < table_pages; ++page)
            for (int i = 0; i < page_entries; ++i) {
                word w;
                std::memcpy(&w, table.entry[page][i], sizeof w);
                set(static_cast<std::size_t>(page * page_entries + i), table.entry[page][i], entry_length(w));
            }
        // A space too long for a slot is written by the code reader's path.
        const bool short_space = space.size() <= sizeof(slot::text);
        all_plain = short_space;
        for (int b = 0; b < 256; ++b) {
            const byte_code::first_byte_row& r = byte_code::first_bytes[b];
            first[b] = {slots + r.base, byte_code::picks_of(r.pick), r.length, r.longer_from, r.longer_count};
            switch (byte_code::leads[b]) {
            case lead::line_end:
                set(b, "\n", 1, !offsets);
                break;
            case lead::space:
                set(b, space.data(), short_space ? space.size() : 0, short_space);
                break;
            case lead::character:
            case lead::prefix:
            case lead::escape:
                break;
            case lead::pair_lead:
                // The lone character, then the silent pairs.
                set(r.base, table.entry[0][b], slots[b].length);
                for (std::size_t k = 1; k < byte_code::codes_of_pair_lead; ++k)
                    set(r.base + k, "", 0);
                break;
            }
        }
        for (int sub = 0; sub < 256; ++sub) {
            std::size_t at = byte_code::code_slots::escape_slots + static_cast<std::size_t>(sub);
            switch (byte_code::escape_actions[sub]) {
            case escape::line_end: set(at, "\n", 1, !offsets); break;
            case escape::blank_line: set(at, "\n\n", 2, !offsets); break;
            case escape::argument:
            case escape::silent: set(at, "", 0); break;
            case escape::debug: {
                const char mark[] = {'D', 'e', 'b', 'u', 'g', ' ', '=', '=', ' ',
                                     hex_digits[sub >> 4], hex_digits[sub & 0xF]};
                set(at, mark, sizeof mark);
                break;
            }
            }
        }
    }
};

// The listing's text goes through a buffer of its own, written out with
// one fwrite when full. A code adds at most `per_code` bytes, and every
// code has at least one byte.
class text_buffer {
public:
    static constexpr std::size_t capacity = 64 * 1024;

    text_buffer(std::FILE* out, std::size_t per_code) : out_(out), per_code_(per_code) {}
    ~text_buffer() { flush(); }
    text_buffer(const text_buffer&) = delete;
    text_buffer& operator=(const text_buffer&) = delete;

    // How many of `bytes` bytes of codes fit before the buffer must be
    // written out; at least one.
    std::size_t ready(std::size_t bytes)
    {
        std::size_t room = static_cast<std::size_t>(buf_ + capacity - cursor_) / per_code_;
        if (room == 0) {
            flush();
            room = capacity / per_code_;
        }
        return std::min(bytes, room);
    }
    void put(word w, std::size_t length)
    {
        store(cursor_, w);
        cursor_ += length;
    }
    void put(char c) { put(static_cast<unsigned char>(c), 1); }
    void put(const char* s, std::size_t length)
    {
        for (; length > sizeof(word); s += sizeof(word), length -= sizeof(word))
            put(word_of(s, sizeof(word)), sizeof(word));
        put(word_of(s, length), length);
    }
    char* cursor() const { return cursor_; }
    void set_cursor(char* cursor) { cursor_ = cursor; }
    void flush()
    {
        write_block(buf_, static_cast<std::size_t>(cursor_ - buf_), out_);
        cursor_ = buf_;
    }

private:
    std::FILE* out_;
    std::size_t per_code_;
    char* cursor_ = buf_;
    alignas(word) char buf_[capacity + 2 * sizeof(word)];
};

template <bool with_offsets>
class listing_writer {
public:
    listing_writer(const code_texts& texts, std::FILE* out, const decode_format& format, std::uint64_t first)
        : texts_(texts), space_(format.ideographic_space), out_(out, 32 + std::strlen(space_)),
          line_start_(first)
    {
    }

    std::size_t ready(std::size_t bytes) { return out_.ready(bytes); }

    // Takes the codes from buf[i] on until `end` or a code left to the code
    // reader (with offsets, a code that ends a line; every code where the
    // space is too long for a slot), and returns the index where it
    // stopped. A code's length comes from its bytes, not from its slot, so
    // the next code is found before this one's text is known; the cursor
    // is a local, so that it stays in a register.
    std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end, std::uint64_t)
    {
        if (!texts_.all_plain)
            return i;
        char* cursor = out_.cursor();
        const code_texts::first_byte* const first = texts_.first;
        while (i < end) {
            const code_texts::first_byte& k = first[buf[i]];
            std::uint8_t second = buf[i + 1];
            const code_texts::slot& s = k.slots[k.second[second]];
            if constexpr (with_offsets) {
                if (!s.plain)
                    break;
                if (s.length && !line_open_) {
                    out_.set_cursor(cursor);
                    open_line();
                    cursor = out_.cursor();
                }
            }
            store(cursor, s.text[0]);
            store(cursor + sizeof(word), s.text[1]);
            cursor += s.length;
            i += k.length;
            // Most codes never grow with the byte after their first: they
            // skip the test, and a message's next code is found sooner.
            if (k.longer_count) [[unlikely]]
                i += static_cast<std::uint8_t>(second - k.longer_from) < k.longer_count;
        }
        out_.set_cursor(cursor);
        return i;
    }

    // The codes plain_codes leaves, and those near a block's end.
    void operator()(const code& c, std::uint64_t offset, const std::uint8_t* raw)
    {
        if (int n = byte_code::line_feeds(c)) {
            line_feeds(n, offset + c.length);
            return;
        }
        if (c.kind == code_kind::space && std::strlen(space_) > sizeof(code_texts::slot::text)) {
            open_line();
            out_.put(space_, std::strlen(space_));
            return;
        }
        // An escape with an argument by its first two bytes, as above.
        const code_texts::slot& s =
            texts_.slots[c.length == 1 ? byte_code::slot_of(raw, 1) : byte_code::slot_of(raw[0], raw[1])];
        if (!s.length)
            return;
        open_line();
        out_.put(s.text[0], std::min<std::size_t>(s.length, sizeof(word)));
        if (s.length > sizeof(word))
            out_.put(s.text[1], s.length - sizeof(word));
    }

private:
    void open_line()
    {
        if constexpr (with_offsets) {
            if (line_open_)
                return;
            line_open_ = true;
            char digits[16];
            int n = 0;
            std::uint64_t v = line_start_;
            do {
                digits[n++] = hex_digits[v & 0xF];
                v >>= 4;
            } while (v || n < 6);
            while (n)
                out_.put(digits[--n]);
            out_.put('\t');
        }
    }

    // `next` is the offset of the code after the one that ends the line.
    void line_feeds(int n, std::uint64_t next)
    {
        while (n--)
            out_.put('\n');
        if constexpr (with_offsets) {
            line_open_ = false;
            line_start_ = next;
        }
    }

    const code_texts& texts_;
    const char* space_;
    text_buffer out_;
    std::uint64_t line_start_;
    bool line_open_ = false;
};

template <bool with_offsets>
decode_result decode(std::FILE* rom_stream, const code_texts& texts, std::FILE* out, std::uint32_t first,
                     std::uint32_t last, const decode_format& format)
{
    code_reader reader(format.block_size);
    listing_writer<with_offsets> writer(texts, out, format, first);
    return reader.walk(rom_stream, first, last, writer);
}

} // namespace

decode_result decode_range(std::FILE* rom_stream, const char_table& table, std::FILE* out,
                           std::uint32_t first, std::uint32_t last, const decode_format& format)
{
    if (first > last)
        return {};
    // The ranges of a run share their table and format: the tables are
    // built once.
    static code_texts texts;
    if (!texts.built_from(table, format))
        texts.build(table, format);
    if (format.offsets)
        return decode<true>(rom_stream, texts, out, first, last, format);
    return decode<false>(rom_stream, texts, out, first, last, format);
}
