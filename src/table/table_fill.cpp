#include "table_fill.hpp"
#include "byte_code.hpp"
#include "cp932.hpp"
#include "fault.hpp"

#include <bitset>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// The page and entry that `code` names, or page -1.
std::pair<int, std::uint8_t> slot(std::string_view code)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(code[i]); };
    if (code.size() == 1)
        return {0, byte(0)};
    if (code.size() == 2 && byte_code::is_prefix(byte(0)))
        return {byte_code::page_of_prefix(byte(0)), byte(1)};
    return {-1, 0};
}

std::string with_line_feeds(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool fill_char_table(const text_table& text, table_text encoding, char_table& table,
                     std::vector<fault>& errors)
{
    std::size_t faults = errors.size();
    table = char_table{};
    std::bitset<table_pages * page_entries> filled;
    auto fail = [&](const table_entry& e, std::string_view what) {
        errors.push_back(fault_at(text.path, e.line, what));
    };
    std::string bytes;
    for (const table_entry& e : text.entries) {
        auto [page, index] = slot(e.code);
        if (e.kind != entry_kind::normal || page < 0)
            continue;
        std::size_t n = static_cast<std::size_t>(page) * page_entries + index;
        if (filled[n])
            continue;
        filled[n] = true;
        bytes = with_line_feeds(e.text);
        if (encoding == table_text::shift_jis) {
            std::string utf8 = std::move(bytes);
            if (!utf8_to_cp932(utf8, bytes)) {
                fail(e, "the text has no Shift-JIS form");
                continue;
            }
        }
        char* entry = table.entry[page][index];
        if (bytes.size() >= sizeof table.entry[0][0]) {
            fail(e, "text too long for one code (" + std::to_string(bytes.size()) +
                        " bytes, 7 at most)");
            continue;
        }
        std::memcpy(entry, bytes.data(), bytes.size());
    }
    return errors.size() == faults;
}
