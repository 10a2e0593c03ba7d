/*
 * Wraps text greedily to a number of columns, starting a new line or box when the next word would
 * not fit. run walks the codes and holds back a run of spaces and the word after it as ranges of
 * the text; end_word and end_spaces then copy them, drop the spaces or put a break before the
 * word. end_word goes first, because it also settles the spaces in front of its word. widest_line
 * measures text without wrapping it.
 */
#include "text_wrap.hpp"

#include <algorithm>

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Whether a code read by byte_code::code_in is measured: a whole one, and
// a byte alone at the text's end, which is read as a page-0 character (a
// pair's lead with nothing after it is one); a code cut after its second
// byte takes no columns.
constexpr bool takes_columns(const byte_code::code& c, bool whole) { return whole || c.length == 1; }

class wrapping {
public:
    wrapping(std::string_view text, const code_widths& widths, const wrap_box& box, std::string& out,
             std::vector<std::uint32_t>* offsets)
        : text_(text), widths_(widths), box_(box), out_(out), base_(out.size()), offsets_(offsets)
    {
        if (offsets_)
            offsets_->assign(text.size() + 1, 0);
    }

    wrap_result run()
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text_.data());
        for (std::size_t at = 0; at < text_.size() && result_.fits;) {
            const auto [c, whole] = byte_code::code_in(text_, at);
            const std::size_t length = c.length;
            std::size_t width = takes_columns(c, whole) ? widths_.of(c, p + at) : 0;
            std::string_view bytes = text_.substr(at, length);
            if (c.kind == byte_code::code_kind::space) {
                end_word();
                if (spaces_at_ == none)
                    spaces_at_ = at;
                spaces_end_ = at + length;
                spaces_width_ += width;
            } else if (byte_code::ends_line(c) || bytes == box_.line_break || bytes == box_.page_break) {
                end_word();
                end_spaces();
                keep(at, length);
                // A box end starts the count anew; other breaks count for at least one line, even
                // when the code holds no line feed.
                if (c.kind == byte_code::code_kind::line_end || bytes == box_.page_break)
                    lines_in_box_ = 0;
                else
                    count_lines(std::max(1, byte_code::line_feeds(c)));
                new_line();
            } else {
                if (word_at_ == none)
                    word_at_ = at;
                word_end_ = at + length;
                word_width_ += width;
            }
            at += length;
        }
        if (result_.fits) {
            end_word();
            end_spaces();
            // Equal bounds make mark set the single slot past the last byte, so the text's end
            // maps to the output's end.
            mark(text_.size(), text_.size());
        }
        return result_;
    }

private:
    // The bytes [first, last) of the text went to the end of `out`.
    void keep(std::size_t first, std::size_t length)
    {
        mark(first, first + length);
        out_.append(text_.substr(first, length));
    }
    void drop(std::size_t first, std::size_t last)
    {
        // Dropped bytes map to where the next output goes. With 4 columns, one-column letters and
        // spaces and a one-byte break, "aa bb" sends the space to offset 2, where the break lands,
        // and the second word to 3.
        if (offsets_)
            std::fill(offsets_->begin() + first, offsets_->begin() + last, here());
    }
    void mark(std::size_t first, std::size_t last)
    {
        if (!offsets_)
            return;
        if (first == last) {
            (*offsets_)[first] = here();
            return;
        }
        for (std::size_t i = first; i < last; ++i)
            (*offsets_)[i] = static_cast<std::uint32_t>(here() + (i - first));
    }
    std::uint32_t here() const { return static_cast<std::uint32_t>(out_.size() - base_); }

    void count_lines(int feeds)
    {
        lines_in_box_ += static_cast<std::size_t>(feeds);
        if (box_.lines && lines_in_box_ >= box_.lines)
            lines_in_box_ = 0;
    }
    void new_line()
    {
        line_width_ = 0;
        line_has_word_ = false;
    }
    void clear_spaces()
    {
        spaces_at_ = none;
        spaces_width_ = 0;
    }

    void end_spaces()
    {
        if (spaces_at_ == none)
            return;
        if (line_width_ + spaces_width_ <= box_.columns) {
            keep(spaces_at_, spaces_end_ - spaces_at_);
            line_width_ += spaces_width_;
        } else {
            drop(spaces_at_, spaces_end_);
        }
        clear_spaces();
    }

    void end_word()
    {
        if (word_at_ == none)
            return;
        // With 10 columns, a line of 5, a space of 1 and a word of 4 make exactly 10 and stay
        // together; a word of 5 makes 11 and moves on.
        if (line_width_ + spaces_width_ + word_width_ <= box_.columns) {
            end_spaces();
        } else {
            if (spaces_at_ != none)
                drop(spaces_at_, spaces_end_);
            clear_spaces();
            // A line without a word still has width 0, since leading spaces wait for their word.
            // Dropping them is enough there, and a break would leave an empty line.
            if (line_has_word_) {
                // With 3 lines to a box, a count of 2 means the last line is in use, so the page
                // break is due and count_lines returns the count to 0. A box with lines at 0 gets
                // no page breaks here.
                bool page = box_.lines && lines_in_box_ + 1 >= box_.lines;
                out_ += page ? box_.page_break : box_.line_break;
                count_lines(1);
                new_line();
            }
            // The line is empty at this point, so the word is wider than a whole line. The result
            // gives its place, length and width, and run reads no further codes.
            if (word_width_ > box_.columns) {
                result_ = {false, word_at_, word_end_ - word_at_, word_width_};
                word_at_ = none;
                return;
            }
        }
        keep(word_at_, word_end_ - word_at_);
        line_width_ += word_width_;
        line_has_word_ = true;
        word_at_ = none;
        word_width_ = 0;
    }

    std::string_view text_;
    const code_widths& widths_;
    const wrap_box& box_;
    std::string& out_;
    std::size_t base_;
    std::vector<std::uint32_t>* offsets_;
    wrap_result result_;

    std::size_t line_width_ = 0;
    bool line_has_word_ = false;
    std::size_t lines_in_box_ = 0;
    std::size_t spaces_at_ = none, spaces_end_ = 0, spaces_width_ = 0;
    std::size_t word_at_ = none, word_end_ = 0, word_width_ = 0;
};

} // namespace

wrap_result wrap_text(std::string_view text, const code_widths& widths, const wrap_box& box, std::string& out,
                      std::vector<std::uint32_t>* offsets)
{
    return wrapping(text, widths, box, out, offsets).run();
}

std::size_t widest_line(std::string_view text, const code_widths& widths)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t widest = 0, width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, whole] = byte_code::code_in(text, at);
        if (takes_columns(c, whole))
            width += widths.of(c, p + at);
        // Resetting before the maximum is taken leaves out the width of the line end itself;
        // spaces before it do count.
        if (byte_code::ends_line(c))
            width = 0;
        widest = std::max(widest, width);
        at += c.length;
    }
    return widest;
}
