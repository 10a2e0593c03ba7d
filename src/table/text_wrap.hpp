#pragma once
// Word wrap of encoded text into the game's box, by the columns each code
// takes (code_widths: a full-width character 2, a half-width one 1, tags
// and pairs none).
//
// The rules, greedy as the game's own engines wrap:
// - Words are the runs of codes between spaces (the code 0x20). A line
//   takes each next word, with the spaces before it, while the line stays
//   at most `columns` wide; the next word goes to a new line instead, the
//   spaces before it dropped and the box's line break written in their
//   place. Words stay whole and in order; a tag is part of the word it
//   touches.
// - A code that ends a line (the line end 0x00, FF00, FF0A) and the box's
//   own break codes are the text's own breaks: each ends its line as
//   typed, and the next line starts empty.
// - With `lines` (M), after every M-th line of a box the break written is
//   the page break instead. The page break and the line end 0x00, typed,
//   start a new box; any other typed break counts the line feeds it writes.
// - Spaces before a break or the end of the text stay when the line still
//   fits with them and are dropped when it would not; spaces at the start
//   of a line after a typed break stay when the word after them fits
//   with them.
// - A word wider than `columns` does not fit: the result names it and the
//   text is not wrapped.

#include "code_widths.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct wrap_box {
    std::size_t columns = 0; // the widest line; at least 1
    std::size_t lines = 0;   // lines a box; 0: one box of any number of lines
    std::string line_break{"\xFF\x00", 2};
    std::string page_break{"\xFF\x0A", 2};
};

struct wrap_result {
    bool fits = true;
    // Where it does not: the first word too wide, in the text's bytes.
    std::size_t word_at = 0;
    std::size_t word_length = 0;
    std::size_t word_width = 0;
};

// Appends `text`, whole codes of the byte code, to `out`, laid into lines
// of `box`. With `offsets`, sets it to text.size() + 1 offsets into `out`
// (from what `out` held before): for each byte of `text`, where it went
// (a dropped space: where the break that took its place starts), and
// last, the end. On a word too wide, `out` holds part of the text.
wrap_result wrap_text(std::string_view text, const code_widths& widths, const wrap_box& box, std::string& out,
                      std::vector<std::uint32_t>* offsets = nullptr);

// The columns of the widest visible line of `text` (the codes between two
// that end a line).
std::size_t widest_line(std::string_view text, const code_widths& widths);
