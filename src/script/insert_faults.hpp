#pragma once
// The faults an insertion finds, kept in the order they are reported.

#include "fault.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Past this many faults a script is not read on.
inline constexpr std::size_t max_insert_errors = 50;

// The faults of one insertion, in the order they are reported: the lines
// the script reader refuses first, then every other, each stage's in the
// order it finds them. Past `max_insert_errors` of either kind no more are
// kept, and no more are looked for.
struct insert_faults {
    std::vector<fault> reading; // "SCRIPT:LINE:COLUMN: ..." from the script reader
    std::vector<fault> other;
    std::vector<fault> warnings; // "SCRIPT:LINE: ...": no fault, the insertion goes on

    bool full() const { return other.size() >= max_insert_errors; }
    bool empty() const { return reading.empty() && other.empty(); }
    void add(fault what)
    {
        if (!full())
            other.push_back(std::move(what));
    }
    // Appends them all to `errors`, at most `limit`, and then, where more
    // were left out, a line saying so. Returns whether it left some out.
    bool report_to(const std::string& script_path, std::vector<fault>& errors,
                   std::size_t limit = max_insert_errors);
};
