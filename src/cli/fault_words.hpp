#pragma once
// The one wording of a fault (fault.hpp): "PATH:LINE[:COLUMN]: what", the
// places it names as "line N" in its own file or "FILE line N" in another,
// and the hint that names an option.

#include "fault.hpp"

#include <functional>
#include <span>
#include <string>

// A file the faults name whose lines come from another: the script a PO
// file is made into is named by the PO file's path, and its line N is the
// PO file's line `line(N)`. A column counts in the script's line, so it is
// left out.
struct line_source {
    std::string file;
    std::function<unsigned(unsigned)> line;
};

std::string worded(const fault& f, std::span<const line_source> sources = {});
