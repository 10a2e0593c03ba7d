#include "table_export.hpp"
#include "byte_code.hpp"

namespace {

// Text as the format spells it: a line feed is the two characters "\n".
void put_text(const char* s, std::FILE* out)
{
    for (; *s; ++s) {
        if (*s == '\n')
            std::fputs("\\n", out);
        else
            std::fputc(*s, out);
    }
}

// One `hex=text` line; `code` is one byte, or two with a prefix.
void put_entry(int code, const char* text, std::FILE* out)
{
    std::fprintf(out, code > 0xFF ? "%04X=" : "%02X=", static_cast<unsigned>(code));
    put_text(text, out);
    std::fputc('\n', out);
}

using byte_code::escape;

void export_escape(int s, std::FILE* out)
{
    switch (byte_code::escape_actions[static_cast<std::uint8_t>(s)]) {
    case escape::line_end:
        std::fprintf(out, "/FF%02X=\\n\n", s);
        break;
    case escape::blank_line:
        std::fprintf(out, "FF%02X=\\n\\n\n", s);
        break;
    case escape::argument:
        std::fprintf(out, "$FF%02X=<FF%02X>,1\n", s, s);
        break;
    case escape::silent:
        std::fprintf(out, "FF%02X=\n", s);
        break;
    case escape::debug:
        std::fprintf(out, "FF%02X=Debug == %02X\n", s, s);
        break;
    }
}

} // namespace

void export_table(const char_table& table, std::FILE* out)
{
    // One-byte codes, by what their byte means.
    for (int c = 0x00; c <= 0xFF; ++c) {
        std::uint8_t b = static_cast<std::uint8_t>(c);
        if (byte_code::leads[b] == byte_code::lead::line_end)
            std::fprintf(out, "/%02X=\\n\n", c);
        else if (byte_code::leads[b] == byte_code::lead::space)
            std::fprintf(out, "%02X=\xE3\x80\x80\n", c); // U+3000
        else if (byte_code::is_page0_character(b) && *table.at(0, b))
            put_entry(c, table.at(0, b), out);
    }
    // Two-byte codes: silent pairs, the five prefixed pages, escapes.
    for (int c = byte_code::first_pair_lead; c <= byte_code::last_pair_lead; ++c)
        for (int d = byte_code::first_pair_second; d <= byte_code::last_pair_second; ++d)
            std::fprintf(out, "%02X%02X=\n", c, d);
    for (int page = 1; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i)
            if (*table.at(page, static_cast<std::uint8_t>(i)))
                put_entry(byte_code::prefix_of_page(page) << 8 | i, table.at(page, static_cast<std::uint8_t>(i)), out);
    for (int s = 0x00; s <= 0xFF; ++s)
        export_escape(s, out);
}
