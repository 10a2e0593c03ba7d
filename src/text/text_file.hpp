#pragma once
// Text files (tables and scripts) split into lines the way Atlas 1.12 reads
// them on Windows, in text mode: a UTF-8 byte order mark at the very start
// is not text, CR LF ends a line just as LF does, a lone CR stays in its
// line, and nothing after the last LF makes a line unless it has bytes.

#include <cstring>
#include <string>
#include <string_view>

// Windows' text mode ends a file at this byte: Atlas never sees what follows
// it, so the readers refuse it rather than read on.
inline constexpr char end_of_file_mark = '\x1A';

struct text_line {
    std::string_view text; // without its line end
    unsigned number;       // from 1
};

// The lines of `content` one at a time, each pointing into it.
class line_splitter {
public:
    explicit line_splitter(std::string_view content);

    // The next line; false when there is none left. Inline: it runs for
    // every line of a script.
    bool next(text_line& line)
    {
        if (done_)
            return false;
        const char* const start = rest_.data();
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', rest_.size()));
        line.number = number_++;
        if (!feed) {
            line.text = rest_;
            done_ = true;
            return true;
        }
        const std::size_t length = static_cast<std::size_t>(feed - start);
        line.text = {start, length - (length > 0 && feed[-1] == '\r')};
        rest_ = {feed + 1, rest_.size() - length - 1};
        // Nothing after the last line end is no line.
        done_ = rest_.empty();
        return true;
    }

private:
    std::string_view rest_;
    unsigned number_ = 1;
    bool done_ = false;
};
