#pragma once
// One line of a script's text, built code by code so that it reads back, by
// an inserter's longest match and as a script reader takes its lines, as
// exactly its codes. Each code is written as its text where that reads back,
// and as raw bytes <$XX> where it does not: where a longer text would take
// it together with what follows, where the text after it makes a raw form,
// and where the line would read as a command (`#`), a comment (`//`, an
// offset comment after blanks) or nothing (blanks only). A raw byte reads
// back whatever follows it, as long as no table text begins with `<$`.
//
// Most codes need no check: a text that no longer text begins with, and
// that is no start of a raw form, reads back wherever it stands once the
// codes before it have. Only a line that holds another code, or that starts
// with a blank, `#` or `/`, is read back.

#include "hex.hpp"
#include "table_matcher.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Whether `text`, which alone reads back as its code through `matcher`,
// reads back so before any text.
bool reads_back_anywhere(const table_matcher& matcher, std::string_view text);

class read_back_line {
public:
    // `matcher` must outlive the line.
    explicit read_back_line(const table_matcher& matcher);

    // Adds a code of one to three bytes, written as `text` (empty: raw);
    // `anywhere` as reads_back_anywhere gives it for that text. The text
    // must outlive the line's next clear().
    void add(const std::uint8_t* bytes, std::size_t length, std::string_view text, bool anywhere);

    // A run of codes that each read back anywhere and are no raw form
    // that may misread, their texts written by the caller straight into
    // the line: begin_run gives where, with room for `bytes` bytes of text
    // and the slack of a short copy past them; end_run takes the text up
    // to `end` as one piece. Nothing else may touch the line between the
    // two.
    char* begin_run(std::size_t bytes) { return room(bytes); }
    void end_run(const char* end);

    // The pieces added, a run counting as one.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The line's text, without a line end, that reads back as its codes.
    // Valid until the next add() or clear().
    std::string_view settle()
    {
        // Most lines: no piece to check, and a first byte no script reader
        // takes for something else.
        if (checked_ == 0 && used_ != 0 && !may_misread(text_[0]))
            return text();
        return settle_checked();
    }

    void clear();

private:
    struct piece {
        std::uint8_t bytes[3];
        std::uint8_t length;
        bool raw;
        bool anywhere;
        bool run; // a run's text, `run_size` bytes from `at` in the line as added
        std::string_view text;
        std::uint32_t at, run_size;
    };

    piece& next_piece()
    {
        if (count_ == pieces_.size())
            pieces_.resize(2 * count_ + 16);
        return pieces_[count_++];
    }
    // Before the line is built anew, a run's text is kept aside: the new
    // line is written over the old.
    void keep_runs();
    std::string_view settle_checked();
    static bool may_misread(char first) { return first == ' ' || first == '\t' || first == '#' || first == '/'; }
    void build();
    std::size_t first_misread() const;
    // The bytes of text of a piece as it stands.
    static std::size_t size_of(const piece& p);
    // Makes room for `n` more bytes of text and the slack that a short
    // copy may write past them.
    char* room(std::size_t n);
    void append(const piece& p);
    std::string_view text() const { return {text_.data(), used_}; }

    const table_matcher& matcher_;
    std::vector<piece> pieces_; // the first count_ are the line's
    std::size_t count_ = 0;
    std::string text_;     // its first used_ bytes: the pieces as added, or as settled
    std::size_t used_ = 0;
    std::size_t checked_ = 0; // pieces that need a check
    bool raw_anywhere_;       // no table text begins with `<$`
    bool has_runs_ = false;
    std::string runs_;        // the line's text as added, for its runs
};

namespace read_back_detail {

// The raw form of each byte, padded to eight bytes for one copy.
struct raw_forms {
    char form[256][8];
    constexpr raw_forms() : form{}
    {
        for (int b = 0; b < 256; ++b) {
            form[b][0] = '<';
            form[b][1] = '$';
            form[b][2] = hex_digits[b >> 4];
            form[b][3] = hex_digits[b & 0xF];
            form[b][4] = '>';
        }
    }
};
inline constexpr raw_forms raw_form_of;
inline constexpr std::size_t raw_length = 5;
inline constexpr std::size_t slack = 16; // a copy may write this far past its bytes

// Copies `n` bytes with a few fixed-size copies for a short text, reading
// no byte outside `from`; may write up to `slack` bytes past them.
inline void copy_short(char* to, const char* from, std::size_t n)
{
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

} // namespace read_back_detail

inline std::size_t read_back_line::size_of(const piece& p)
{
    return p.raw ? read_back_detail::raw_length * p.length : p.run ? p.run_size : p.text.size();
}

// Inline, always: they run for every code of a script, and a call costs
// more than their work.
[[gnu::always_inline]] inline char* read_back_line::room(std::size_t n)
{
    if (text_.size() - used_ < n + read_back_detail::slack)
        text_.resize(2 * text_.size() + n + read_back_detail::slack);
    return text_.data() + used_;
}

[[gnu::always_inline]] inline void read_back_line::append(const piece& p)
{
    if (p.raw) {
        char* out = room(read_back_detail::raw_length * p.length);
        for (std::size_t i = 0; i < p.length; ++i)
            std::memcpy(out + read_back_detail::raw_length * i, read_back_detail::raw_form_of.form[p.bytes[i]], 8);
        used_ += read_back_detail::raw_length * p.length;
    } else {
        read_back_detail::copy_short(room(p.text.size()), p.text.data(), p.text.size());
        used_ += p.text.size();
    }
}

[[gnu::always_inline]] inline void read_back_line::add(const std::uint8_t* bytes, std::size_t length, std::string_view text, bool anywhere)
{
    piece& p = next_piece();
    p.run = false;
    p.length = static_cast<std::uint8_t>(length);
    p.bytes[0] = bytes[0];
    if (length > 1)
        p.bytes[1] = bytes[1];
    if (length > 2)
        p.bytes[2] = bytes[2];
    p.raw = text.empty();
    p.anywhere = p.raw ? raw_anywhere_ : anywhere;
    p.text = text;
    checked_ += !p.anywhere;
    append(p);
}

[[gnu::always_inline]] inline void read_back_line::end_run(const char* end)
{
    std::size_t n = static_cast<std::size_t>(end - (text_.data() + used_));
    if (n == 0)
        return;
    piece& p = next_piece();
    p.length = 0;
    p.raw = false;
    p.anywhere = true;
    p.run = true;
    p.text = {};
    p.at = static_cast<std::uint32_t>(used_);
    p.run_size = static_cast<std::uint32_t>(n);
    used_ += n;
    has_runs_ = true;
}
