#pragma once
// Faults as the tool words them, for tests that compare the lines a user
// reads.

#include "fault_words.hpp"

#include <ostream>
#include <string>
#include <vector>

inline std::vector<std::string> words(const std::vector<fault>& faults)
{
    std::vector<std::string> lines;
    for (const fault& f : faults)
        lines.push_back(worded(f));
    return lines;
}

inline std::ostream& operator<<(std::ostream& out, const fault& f) { return out << worded(f); }
