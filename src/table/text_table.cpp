/*
 * Turns table text into entries line by line, gathering faults instead of stopping at the first.
 * parse_text_table empties the table and gives each line to a line_parser, which picks the entry's
 * kind by the first byte, splits the key from the text and then checks the text. A line joins the
 * table once its steps have all passed; a failing step records a fault and leaves the table as it
 * was. binary_table_form stands apart and looks at the raw content.
 */
#include "text_table.hpp"
#include "char_table.hpp"
#include "fault.hpp"
#include "hex.hpp"
#include "text_file.hpp"
#include "utf8.hpp"

#include <cerrno>
#include <cstring>

namespace {

std::size_t hex_run(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && hex_value(s[n]) >= 0)
        ++n;
    return n;
}

// Takes the digits in pairs, high half first: "8140" gives the bytes 0x81 0x40. Callers pass an
// even run of hex digits, as nothing here checks them.
std::string hex_bytes(std::string_view digits)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(hex_value(digits[i]) << 4 | hex_value(digits[i + 1]));
    return bytes;
}

class line_parser {
public:
    line_parser(std::string_view path, text_line line, std::vector<fault>& errors)
        : path_(path), line_(line), errors_(errors)
    {
    }

    // Adds the entry of the line to `table`, when it has one. Returns false
    // on a fault.
    bool parse(text_table& table)
    {
        std::string_view s = line_.text;
        if (s.empty())
            return true;
        // This comes before the switch so that a bookmark or other skipped line holding the byte
        // is refused too.
        if (s.find(end_of_file_mark) != std::string_view::npos)
            return fail("byte 0x1A, where Windows stops reading the file");
        table_entry e;
        e.line = line_.number;
        switch (s[0]) {
        case '(': case '[': case '{': case '!': case '@':
            return true;
        case '/':
            e.kind = entry_kind::end_token;
            if (!end_token(s.substr(1), e))
                return false;
            break;
        case '*':
            e.kind = entry_kind::line_break;
            if (!keyed(s.substr(1), e, "<LINE>"))
                return false;
            break;
        case '$':
            e.kind = entry_kind::control;
            // control_label splits the text that keyed stores, so it runs second, and not at all
            // once keyed has recorded a fault.
            if (!keyed(s.substr(1), e, nullptr) || !control_label(e))
                return false;
            break;
        case ' ': case '\t':
            return fail("a table line cannot start with a blank");
        default:
            if (hex_value(s[0]) < 0)
                return fail("not a table entry: a line starts with a hex key, '/', '*' or '$'");
            if (!keyed(s, e, nullptr))
                return false;
            break;
        }
        if (!check_text(e.text))
            return false;
        table.entries.push_back(std::move(e));
        return true;
    }

private:
    // KEY=text, or KEY alone when `default_text` is given.
    bool keyed(std::string_view s, table_entry& e, const char* default_text)
    {
        std::size_t n = hex_run(s);
        if (n == 0)
            return fail("no hex key");
        if (n % 2)
            return fail("the hex key has an odd number of digits");
        if (n > 2 * max_key_bytes)
            return fail("the hex key is longer than " + std::to_string(max_key_bytes) + " bytes");
        e.code = hex_bytes(s.substr(0, n));
        // A key that ends the line passes just for kinds with a default text: "/FF" gets <END>,
        // while a plain "FF" falls through to the fault below.
        if (n == s.size() && default_text) {
            e.text = default_text;
            e.default_text = true;
            return true;
        }
        if (n == s.size() || s[n] != '=')
            return fail("'=' must follow the hex key");
        e.text = s.substr(n + 1);
        return true;
    }

    bool end_token(std::string_view s, table_entry& e)
    {
        if (s.empty())
            return fail("an end token needs a hex key or a text");
        if (s[0] == '=')
            return fail("no hex key before '='");
        if (hex_value(s[0]) < 0) {
            e.text = s;
            return true;
        }
        if (!keyed(s, e, "<END>"))
            return false;
        // keyed accepts "FF=" with an empty text, which a normal entry may have but an end token
        // may not.
        if (e.text.empty())
            return fail("an end token needs a text after '='");
        return true;
    }

    // Splits "label,N" into the label and N parameter bytes.
    bool control_label(table_entry& e)
    {
        // The last comma counts, so a label may hold commas: "a,b,2" gives the label "a,b" and 2
        // bytes. When digits alone do not follow it, as in "a,b" or "a,", the whole text stays the
        // label.
        std::size_t comma = e.text.rfind(',');
        if (comma != std::string::npos && comma + 1 < e.text.size() &&
            e.text.find_first_not_of("0123456789", comma + 1) == std::string::npos) {
            // count points into e.text, so it is read before the erase below. Three digits at most
            // keep the number within 999.
            std::string_view count = std::string_view(e.text).substr(comma + 1);
            if (count.size() > 3)
                return fail("too many parameter bytes");
            for (char c : count)
                e.parameter_bytes = e.parameter_bytes * 10 + static_cast<unsigned>(c - '0');
            e.text.erase(comma);
        }
        if (e.text.empty())
            return fail("a control code needs a label");
        return true;
    }

    bool check_text(std::string_view text)
    {
        if (utf8_invalid_at(text) != std::string_view::npos)
            return fail("the text is not valid UTF-8");
        if (text.size() > max_entry_text)
            return fail("the text is longer than 255 bytes, more than Atlas can match");
        return true;
    }

    bool fail(std::string_view what)
    {
        errors_.push_back(fault_at(path_, line_.number, what));
        return false;
    }

    std::string_view path_;
    text_line line_;
    std::vector<fault>& errors_;
};

} // namespace

bool parse_text_table(std::string_view content, std::string_view path, text_table& table,
                      std::vector<fault>& errors)
{
    // errors may already hold faults from earlier calls, so success means that the count did not
    // grow.
    std::size_t faults = errors.size();
    table.path = path;
    table.entries.clear();
    line_splitter lines(content);
    for (text_line line; lines.next(line);)
        line_parser(path, line, errors).parse(table);
    return errors.size() == faults;
}

std::optional<std::string> binary_table_form(std::string_view content)
{
    // This test holds for any size, so a 3,072-byte file with a zero byte gets this answer and not
    // the one about its size.
    if (content.find('\0') != std::string_view::npos)
        return "it holds zero bytes";
    // A filled binary table has no zero byte: an entry of two bytes for
    // every code, and a line feed in none of them.
    if (content.size() == static_cast<std::size_t>(table_file_size) && content.find('\n') == std::string_view::npos)
        return "it is 3,072 bytes, the binary table's size, with no line break";
    return std::nullopt;
}
