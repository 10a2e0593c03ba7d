#pragma once
// A fault found in a file, as a value: the place it was found (FILE, LINE,
// COLUMN), what is wrong, and the other places the text names. The layer
// that finds a fault makes it; the command line words it, once, as
//   PATH:LINE: what           or, where the column is known,
//   PATH:LINE:COLUMN: what
// (PATH: what for a file as a whole, what alone for no file), every other
// place it names as "line N" in its own file or "FILE line N" in another,
// and a hint that names an option after it. LINE and COLUMN count from 1;
// COLUMN counts characters. A fault's line is never cut and never runs
// into the next: its wording shows every byte that is a control
// character or no part of a valid UTF-8 character as \xNN.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a fault's wording adds, for a mend that only the command line names.
enum class fault_hint : unsigned char {
    none,
    grow_offset,       // an offset past the image's end
    grow_image,        // a range past the image's end
    export_text_table, // a binary table where a text table goes
    free_space,        // a block's text past its range, where no free space was given
};

// What kind of fault it is, where the command line's wording depends on it.
enum class fault_kind : unsigned char {
    other,
    block_overflow, // a block's text does not fit its range
};

// A line of a file that a fault names besides its own.
struct fault_place {
    std::string file;
    unsigned line = 0;
    bool operator==(const fault_place&) const = default;
};

struct fault {
    std::string file;       // empty: the fault is in no file
    unsigned line = 0;      // 0: the file as a whole
    std::size_t column = 0; // 0: none
    std::string what;
    // The places `what` names, each where its words go: before the byte at
    // `at` of `what`, in the order of `at`.
    struct named_place {
        std::size_t at = 0;
        fault_place place;
        bool operator==(const named_place&) const = default;
    };
    std::vector<named_place> places;
    fault_hint hint = fault_hint::none;
    fault_kind kind = fault_kind::other;

    // Appends `text` to what is wrong.
    fault& operator+=(std::string_view text)
    {
        what += text;
        return *this;
    }
    // Appends the line `line` of `place_file`, worded as the wording names a place.
    fault& name(std::string place_file, unsigned place_line)
    {
        places.push_back({what.size(), {std::move(place_file), place_line}});
        return *this;
    }
    bool operator==(const fault&) const = default;
};

// The fault at LINE (and COLUMN, 0 for none) of `path`.
inline fault fault_at(std::string_view path, unsigned line, std::size_t column, std::string_view what)
{
    fault f;
    f.file = path;
    f.line = line;
    f.column = column;
    f.what = what;
    return f;
}
inline fault fault_at(std::string_view path, unsigned line, std::string_view what)
{
    return fault_at(path, line, 0, what);
}
// A fault of a file as a whole, or (`path` empty) of none.
inline fault file_fault(std::string_view path, std::string_view what) { return fault_at(path, 0, 0, what); }

// `text` with every byte that is not printable written as \xNN. Text in
// a code page other than UTF-8 (a path as Windows shows it) is `any_code`:
// only its control characters are.
std::string printable(std::string_view text, bool any_code = false);

// The most characters of input a message quotes.
inline constexpr std::size_t quoted_characters = 40;

// A piece of input as a message shows it: its first 40 characters, and
// "…" when there were more.
std::string shortened(std::string_view text);

// The same in double quotes.
inline std::string quoted_input(std::string_view text) { return '"' + shortened(text) + '"'; }
