#pragma once
// The columns a code takes on the game's screen, from the text a text
// table gives it: a character's or the space's text as display_width
// counts it (full-width 2, half-width 1), from the table's first entry for
// the code. Line ends, pairs and escapes take none, whatever their text;
// a code the table has no text for takes none either.
//
// A visible line is the codes between two that end a line
// (byte_code::ends_line).

#include "byte_code.hpp"
#include "code_table.hpp"
#include "text_table.hpp"

#include <cstddef>
#include <array>
#include <cstdint>

class code_widths {
public:
    explicit code_widths(const text_table& table);

    // The columns of the code `c`, read from `bytes`.
    std::size_t of(const byte_code::code& c, const std::uint8_t* bytes) const;

    // The characters' keys: page 0's and those of pages 1 to 5, by their
    // page slot (code_table.hpp).
    static constexpr std::size_t indexes = byte_code::code_slots::pages;

private:
    std::array<std::uint8_t, indexes> widths_{};
};
