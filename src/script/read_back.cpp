#include "read_back.hpp"
#include "hex.hpp"
#include "script_reader.hpp"

#include <cstring>

namespace {

bool matches(const table_matcher& m, std::string_view text, std::size_t at, std::size_t length,
             std::string_view code)
{
    std::optional<text_match> hit = m.match_at(text, at);
    return hit && hit->length == length && hit->code == code;
}

// A text line that a script reader would take for something else, or
// whose original comment would read as an offset comment.
bool misread(std::string_view line)
{
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return true;
    if (line[start] == '#' || line.substr(start, 2) == "//")
        return true;
    // Only a line that starts with a blank can follow "//" as the
    // digits of an offset comment do.
    return start > 0 && parse_offset_comment("//" + std::string(line));
}


} // namespace

bool reads_back_anywhere(const table_matcher& matcher, std::string_view text)
{
    // A longer text may take this one with what follows; a short text at a
    // `<` or `(` may begin a raw form with it.
    if (matcher.has_longer_text(text))
        return false;
    return text.size() >= 5 || (text[0] != '<' && text[0] != '(');
}

read_back_line::read_back_line(const table_matcher& matcher)
    : matcher_(matcher), raw_anywhere_(!matcher.has_text_starting("<$"))
{
}

void read_back_line::clear()
{
    count_ = 0;
    used_ = 0;
    checked_ = 0;
    has_runs_ = false;
}

void read_back_line::keep_runs()
{
    if (!has_runs_)
        return;
    runs_.assign(text());
    for (std::size_t j = 0; j < count_; ++j)
        if (pieces_[j].run)
            pieces_[j].text = std::string_view(runs_).substr(pieces_[j].at, pieces_[j].run_size);
    has_runs_ = false;
}

void read_back_line::build()
{
    used_ = 0;
    for (std::size_t j = 0; j < count_; ++j)
        append(pieces_[j]);
}

// The first piece that does not read back as itself, or size().
// Once the pieces before it have read back, a piece that reads back
// anywhere does: only the others are matched.
std::size_t read_back_line::first_misread() const
{
    std::string_view line = text();
    std::size_t at = 0;
    for (std::size_t j = 0; j < count_; ++j) {
        const piece& p = pieces_[j];
        if (p.raw) {
            for (std::size_t i = 0; i < p.length; at += 5, ++i)
                if (!p.anywhere && !matches(matcher_, line, at, 5, {reinterpret_cast<const char*>(p.bytes + i), 1}))
                    return j;
        } else {
            if (!p.anywhere &&
                !matches(matcher_, line, at, p.text.size(), {reinterpret_cast<const char*>(p.bytes), p.length}))
                return j;
            // A `<` that begins text in the form of a tag would be refused
            // as no tag of the table.
            if (!p.anywhere && p.text[0] == '<' && false_tag_at(matcher_, line, at))
                return j;
            at += size_of(p);
        }
    }
    return count_;
}

// Turns pieces to raw bytes until the line reads back as its codes. A piece
// turned raw can make an earlier one read differently, so every change is
// checked from the line's start; raw pieces always read back, so this ends.
std::string_view read_back_line::settle_checked()
{
    for (bool built = true;; built = false) {
        if (!built) {
            keep_runs();
            build();
        }
        std::size_t bad = first_misread();
        if (bad == count_ && misread(text()))
            bad = 0;
        if (bad == count_ || pieces_[bad].raw)
            return text();
        piece& p = pieces_[bad];
        p.raw = true;
        checked_ -= !p.anywhere;
        p.anywhere = raw_anywhere_;
        checked_ += !p.anywhere;
    }
}
