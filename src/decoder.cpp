#include "decoder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using byte_code::code;
using byte_code::code_kind;
using byte_code::escape;

constexpr char hex_digits[] = "0123456789ABCDEF";

// Up to eight bytes of text, stored as one word: the bytes that count are
// written with one move, and those after them are overwritten by what
// follows. Every store into the text buffer is of this one type, so the
// compiler keeps them in order; and, being neither a pointer nor a byte,
// they cannot alias the buffer's cursor, which stays in a register.
using word = std::uint64_t;
typedef word unaligned_word __attribute__((aligned(1)));

word word_of(const char* s, std::size_t n)
{
    char bytes[sizeof(word)] = {};
    std::memcpy(bytes, s, std::min(n, sizeof bytes));
    word w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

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
        *reinterpret_cast<unaligned_word*>(cursor_) = w;
        cursor_ += length;
    }
    void put(char c) { put(static_cast<unsigned char>(c), 1); }
    void put(const char* s, std::size_t length)
    {
        for (; length > sizeof(word); s += sizeof(word), length -= sizeof(word))
            put(word_of(s, sizeof(word)), sizeof(word));
        put(word_of(s, length), length);
    }
    void flush()
    {
        std::fwrite(buf_, 1, static_cast<std::size_t>(cursor_ - buf_), out_);
        cursor_ = buf_;
    }

private:
    std::FILE* out_;
    std::size_t per_code_;
    char* cursor_ = buf_;
    alignas(word) char buf_[capacity + sizeof(word)];
};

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

template <bool with_offsets>
class listing_writer {
public:
    listing_writer(const char_table& table, std::FILE* out, const decode_format& format, std::uint64_t first)
        : space_(format.ideographic_space), space_length_(std::strlen(space_)),
          space_word_(word_of(space_, space_length_)), out_(out, 32 + space_length_), line_start_(first)
    {
        for (int page = 0; page < table_pages; ++page)
            for (int i = 0; i < page_entries; ++i) {
                std::memcpy(&text_[page][i], table.entry[page][i], sizeof(word));
                length_[page][i] = entry_length(text_[page][i]);
            }
    }

    std::size_t ready(std::size_t bytes) { return out_.ready(bytes); }

    void operator()(const code& c, std::uint64_t offset, const std::uint8_t*)
    {
        if (c.kind == code_kind::character) [[likely]] {
            character(c.page, c.value);
            return;
        }
        switch (c.kind) {
        case code_kind::line_end:
            line_feeds(1, offset + c.length);
            break;
        case code_kind::space:
            if (space_length_) {
                open_line();
                if (space_length_ <= sizeof(word))
                    out_.put(space_word_, space_length_);
                else
                    out_.put(space_, space_length_);
            }
            break;
        case code_kind::character:
            character(c.page, c.value);
            break;
        case code_kind::pair:
            break;
        case code_kind::escape:
            switch (byte_code::escape_actions[c.value]) {
            case escape::line_end:
                line_feeds(1, offset + c.length);
                break;
            case escape::blank_line:
                line_feeds(2, offset + c.length);
                break;
            case escape::argument:
            case escape::silent:
                break;
            case escape::debug:
                open_line();
                const char mark[] = {' ', hex_digits[c.value >> 4], hex_digits[c.value & 0xF]};
                out_.put(word_of("Debug ==", 8), 8);
                out_.put(word_of(mark, 3), 3);
                break;
            }
            break;
        }
    }

private:
    // Without offsets an empty entry needs no test: its word is stored and
    // the cursor does not move.
    void character(std::uint8_t page, std::uint8_t index)
    {
        std::size_t n = length_[page][index];
        if constexpr (with_offsets) {
            if (!n)
                return;
            open_line();
        }
        out_.put(text_[page][index], n);
    }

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

    const char* space_;
    std::size_t space_length_;
    word space_word_; // its first eight bytes
    text_buffer out_;
    word text_[table_pages][page_entries];
    std::uint8_t length_[table_pages][page_entries];
    std::uint64_t line_start_;
    bool line_open_ = false;
};

template <bool with_offsets>
decode_result decode(std::FILE* rom_stream, const char_table& table, std::FILE* out,
                     std::uint32_t first, std::uint32_t last, const decode_format& format)
{
    code_reader reader(format.block_size);
    listing_writer<with_offsets> writer(table, out, format, first);
    return reader.walk(rom_stream, first, last, writer);
}

} // namespace

decode_result decode_range(std::FILE* rom_stream, const char_table& table, std::FILE* out,
                           std::uint32_t first, std::uint32_t last, const decode_format& format)
{
    if (first > last)
        return {};
    if (format.offsets)
        return decode<true>(rom_stream, table, out, first, last, format);
    return decode<false>(rom_stream, table, out, first, last, format);
}
