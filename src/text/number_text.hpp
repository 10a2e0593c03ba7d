#pragma once
// Counts as a reader reads them: 134,397.

#include <cstdint>
#include <string>

inline std::string grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// A count with its noun, as a reader reads it: "1 byte", "134,548 bytes".
inline std::string counted(std::uint64_t n, const char* one, const char* more)
{
    return grouped(n) + " " + (n == 1 ? one : more);
}
