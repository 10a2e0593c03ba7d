#pragma once
// The box a range's own text shows: the columns of its widest visible line
// (the codes between two that end a line), as widest_line counts them over
// the range's bytes, so that a template names the box an insertion learns.
// A range is read in blocks and walked once, its open line carried across
// them: nothing grows with the range.

#include "code_reader.hpp"
#include "script_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class range_box {
public:
    explicit range_box(const script_table& table);

    // The widest visible line of `first` to `last` (inclusive) of
    // `rom_stream`, by the table's widths. A code that the range's end
    // cuts takes no columns. Where the image ends or cannot be read, the
    // widest line before that.
    std::size_t widest_line(std::FILE* rom_stream, std::uint32_t first, std::uint32_t last,
                            std::size_t block_size = code_reader::block_size) const;

private:
    const script_table& table_;
    // By two bytes as one word: a step over the plain code
    // (script_table::plain_codes) they start, and over the next byte too
    // when that is a plain code of one byte whatever follows it; its
    // length in bytes (0 for any other code) and its columns.
    std::vector<std::uint8_t> lengths_, widths_;
};
