#pragma once
// The reference matcher: Atlas's lookup written out as Atlas does it, every
// length from the first byte's limit down to 1, the raw forms first at each
// length, then the table's texts (the first line of a text winning). The
// script fuzz target holds the tool's table_matcher to it; it is kept
// obviously right rather than fast.

#include "text_table.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace reference {

inline int raw_digit(char c, bool upper)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    char a = upper ? 'A' : 'a';
    if (c >= a && c <= a + 5)
        return c - a + 10;
    return -1;
}

// <$XX> and ($XX) in upper case; lower case only as <$xa>..<$xf> (both
// digits lower case) and ($xa).
inline std::optional<int> raw_form(std::string_view s)
{
    if (s.size() != 5 || s[1] != '$')
        return std::nullopt;
    bool angle = s[0] == '<' && s[4] == '>';
    bool round = s[0] == '(' && s[4] == ')';
    if (!angle && !round)
        return std::nullopt;
    int h = raw_digit(s[2], true), l = raw_digit(s[3], true);
    if (h >= 0 && l >= 0)
        return h * 16 + l;
    h = raw_digit(s[2], false);
    l = raw_digit(s[3], false);
    bool low_letter = s[3] >= 'a' && (angle || s[3] == 'a');
    if (h >= 0 && l >= 0 && low_letter)
        return h * 16 + l;
    return std::nullopt;
}

struct reference_match {
    std::string code;
    std::size_t length;
    bool ends_string;
};

class reference_matcher {
public:
    explicit reference_matcher(const text_table& table)
    {
        limit_['<'] = 5;
        limit_['('] = 5;
        for (const table_entry& e : table.entries) {
            if (e.kind == entry_kind::control || e.text.empty())
                continue;
            by_text_.try_emplace(e.text, e.code);
            if (e.kind == entry_kind::end_token)
                end_texts_.insert(e.text);
            bool default_line_break = e.kind == entry_kind::line_break && e.default_text;
            bool codeless_end = e.kind == entry_kind::end_token && e.code.empty();
            if (!default_line_break && !codeless_end) {
                std::size_t& l = limit_[static_cast<unsigned char>(e.text[0])];
                l = std::max(l, e.text.size());
            }
        }
    }

    std::optional<reference_match> match_at(std::string_view text, std::size_t at) const
    {
        if (at >= text.size())
            return std::nullopt;
        std::size_t n = std::min(limit_[static_cast<unsigned char>(text[at])], text.size() - at);
        for (std::size_t length = n; length > 0; --length) {
            std::string s(text.substr(at, length));
            bool ends = end_texts_.count(s) != 0;
            if (std::optional<int> b = raw_form(s))
                return reference_match{std::string(1, static_cast<char>(*b)), length, ends};
            auto it = by_text_.find(s);
            if (it != by_text_.end())
                return reference_match{it->second, length, ends};
        }
        return std::nullopt;
    }

private:
    std::array<std::size_t, 256> limit_{};
    std::map<std::string, std::string> by_text_;
    std::set<std::string> end_texts_;
};

} // namespace reference
