#pragma once
// Where a long output parts from the expected one, for a failure message
// that a listing of 150 KB would drown.

#include <algorithm>
#include <cstddef>
#include <string>

// "first difference at byte N, line L (of SIZE bytes)": N counts from 0,
// L from 1, both in `expected`.
inline std::string describe_difference(const std::string& got, const std::string& expected)
{
    auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).second;
    std::size_t offset = static_cast<std::size_t>(at - expected.begin());
    std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), at, '\n'));
    return "first difference at byte " + std::to_string(offset) + ", line " + std::to_string(line) +
           " (of " + std::to_string(expected.size()) + " bytes expected, " + std::to_string(got.size()) +
           " got)";
}
