/*
 * Reads an Atlas script line by line into commands and text lines, encodes text lines through a
 * text table, and writes and reads the comments that tie a script to its table and image. A
 * line_reader made for one line parses it, while encoding and the search for false tags work on a
 * text line's content and fill encode_failure records, which two message functions turn into
 * faults. Faults and failures are appended to vectors the caller owns and may already have filled,
 * so success is judged by whether the vector grew. The origin comment's writer and parser must
 * agree on one layout, and change together.
 */
#include "script_reader.hpp"
#include "fault.hpp"
#include "hex.hpp"
#include "text_file.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

constexpr std::string_view blanks = " \t";
// The limit holds for the digits before the sign is applied, so values run from -0xFFFFFFFF to
// 0xFFFFFFFF and need 64 bits.
constexpr std::int64_t max_magnitude = 0xFFFFFFFF;

// Plain range tests do not depend on the locale and are well defined for the bytes of a multibyte
// character, which are negative where char is signed.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Each check returns at its first failure, so one line adds at most one fault. The reader keeps a
// reference to the caller's vector and a view of the path, so both must outlive it.
class line_reader {
public:
    line_reader(std::string_view path, text_line line, std::vector<fault>& errors,
                bool check_text = true)
        : path_(path), line_(line), errors_(errors), check_text_(check_text)
    {
    }

    // Fills `item` from the line, when it has one. Returns false when it
    // has none or on a fault.
    bool read(script_item& item)
    {
        std::string_view s = line_.text;
        std::size_t mark = s.find(end_of_file_mark);
        std::size_t first = s.find_first_not_of(blanks);
        // A text line's check may be left to the caller, but not where the
        // other fault would be reported in its place.
        bool text = first != std::string_view::npos && s[first] != '#' && s.substr(first, 2) != "//";
        // Blank lines, comments and commands have `text` false and are checked whatever
        // check_text_ says. A text line with the mark is checked too, so that a bad byte is
        // reported ahead of the mark in either mode.
        if ((check_text_ || !text || mark != std::string_view::npos) && !check_utf8())
            return false;
        // This comes before the test for comments, since the byte would end the file inside a
        // comment as well.
        if (mark != std::string_view::npos)
            return fail(mark, "byte 0x1A, where Windows stops reading the file");
        // No fault is added here, so a caller that must tell an ignored line from a bad one has to
        // look at whether `errors` grew.
        if (first == std::string_view::npos || s.substr(first, 2) == "//")
            return false;
        item.line = line_.number;
        // The item is reused from line to line and argument() only appends, so old arguments would
        // otherwise carry over. After a fault the item may be left half filled.
        item.arguments.clear();
        if (s[first] != '#') {
            item.kind = item_kind::text;
            item.text.assign(s);
            return true;
        }
        item.kind = item_kind::command;
        return command(first + 1, item);
    }

    // False, with the fault added, when the line is not valid UTF-8.
    bool check_utf8()
    {
        std::size_t bad = utf8_invalid_at(line_.text);
        return bad == std::string_view::npos || fail(bad, "not valid UTF-8");
    }

private:
    // Reads NAME(arguments) from byte `at`, just after the '#'.
    bool command(std::size_t at, script_item& item)
    {
        std::string_view s = line_.text;
        std::size_t open = at;
        // A blank is neither a letter nor a digit, so "#NAME (1)" is refused here rather than read
        // with the blank skipped.
        while (open < s.size() && s[open] != '(') {
            if (!is_letter(s[open]) && !is_digit(s[open]))
                return fail(open, "a command name holds only letters and digits");
            ++open;
        }
        if (open == at)
            return fail(at, "a command needs a name");
        if (open == s.size())
            return fail(open, "'(' must follow the command name");
        item.text = s.substr(at, open - at);
        std::size_t close = s.find(')', open);
        if (close == std::string_view::npos)
            return fail(s.size(), "the command has no ')'");
        std::string_view list = s.substr(open + 1, close - open - 1);
        // Only a wholly blank list means no arguments. In "#X(a,)" the second argument begins at
        // the ')' and argument() reports it as left out.
        if (list.find_first_not_of(blanks) == std::string_view::npos)
            return true;
        // Past a bad argument the split would only show more of the same.
        for (std::size_t begin = open + 1;;) {
            // The smaller position wins, so a comma after the ')' is not taken for a separator,
            // and npos, the largest value, also gives way to `close`.
            std::size_t end = std::min(s.find(',', begin), close);
            if (!argument(begin, end, item))
                return false;
            if (end == close)
                return true;
            begin = end + 1;
        }
    }

    // Reads the argument between bytes `begin` and `end`.
    bool argument(std::size_t begin, std::size_t end, script_item& item)
    {
        // The view is cut at the argument's end but still starts at the line's first byte, so
        // `first` is a position in the line and can go straight to fail() as a column.
        std::string_view s = line_.text.substr(0, end);
        std::size_t first = s.find_first_not_of(blanks, begin);
        if (first == std::string_view::npos)
            return fail(end, "an argument is missing");
        std::string_view a = s.substr(first, s.find_last_not_of(blanks) + 1 - first);
        script_argument arg;
        arg.text = a;
        bool ok;
        // `a` holds at least one character that is no blank, so a[0] exists. It alone picks the
        // kind, and the function called then checks the rest.
        if (a[0] == '$' || a[0] == '-' || is_digit(a[0]))
            ok = number(first, a, arg);
        else if (a[0] == '"')
            ok = string(first, a, arg);
        else if (is_letter(a[0]) || a[0] == '_')
            ok = name(first, a, arg);
        else
            ok = fail(first, "not a number, a string or a name");
        if (ok)
            item.arguments.push_back(std::move(arg));
        return ok;
    }

    // The sign stands after the '$': "$-1F" drops the '$', then the '-', reads 1F as 31 and gives
    // -31. In "-$1F" the '$' is left among decimal digits and is refused.
    bool number(std::size_t at, std::string_view a, script_argument& arg)
    {
        bool hex = a[0] == '$';
        std::string_view digits = a.substr(hex ? 1 : 0);
        bool negative = !digits.empty() && digits[0] == '-';
        if (negative)
            digits.remove_prefix(1);
        // "$", "-" and "$-" all end up here with nothing left to read.
        if (digits.empty())
            return fail(at, "a number needs digits");
        number_read r = read_number(digits, hex ? 16 : 10, hex ? upper_hex : decimal_digits, max_magnitude);
        // hex_value takes either case while upper_hex does not, so "$1f" gets the message about
        // case and "$1G" the general one.
        if (r.fault == number_read::not_a_digit)
            return fail(at, hex && hex_value(digits[r.at]) >= 0 ? "Atlas takes hex digits in upper case only"
                                                                 : "not a number");
        if (r.fault == number_read::too_large)
            return fail(at, "the number does not fit in 32 bits");
        // max_magnitude bounds the value, so neither the cast nor the negation below can overflow.
        std::int64_t value = static_cast<std::int64_t>(r.value);
        arg.kind = argument_kind::number;
        arg.number = negative ? -value : value;
        return true;
    }

    bool string(std::size_t at, std::string_view a, script_argument& arg)
    {
        // The size test keeps a lone '"' from serving as both the opening and the closing quote. A
        // string with a comma inside arrives here already cut, without its closing quote, hence
        // the message.
        if (a.size() < 2 || a.back() != '"')
            return fail(at, "a string must end with '\"', and Atlas ends it at any ',' or ')'");
        arg.kind = argument_kind::string;
        arg.text = a.substr(1, a.size() - 2);
        return true;
    }

    bool name(std::size_t at, std::string_view a, script_argument& arg)
    {
        for (char c : a)
            if (!is_letter(c) && !is_digit(c) && c != '_')
                return fail(at, "not a valid name");
        if (a.find('K') != std::string_view::npos)
            return fail(at, "Atlas takes no upper-case K in a name");
        // The search starts at the second character, so a name of one character finds nothing and
        // is refused like "P2", while "P2A" passes.
        if (a.find_first_not_of("0123456789", 1) == std::string_view::npos)
            return fail(at, "Atlas reads this as a number: a name needs a letter or '_' after "
                            "its first character");
        arg.kind = argument_kind::name;
        return true;
    }

    // Returns false so that callers can write `return fail(...)`. `at` is a byte position and may
    // equal the line's length, for a fault at its end.
    bool fail(std::size_t at, std::string_view what)
    {
        errors_.push_back(fault_at(path_, line_.number, utf8_column(line_.text, at), what));
        return false;
    }

    std::string_view path_;
    text_line line_;
    std::vector<fault>& errors_;
    bool check_text_;
};

// What an error shows of the text that nothing matched at `at`: a tag
// <...> or ($...) whole, when it closes soon and holds no blank, else one
// character.
std::string_view unmatched(std::string_view text, std::size_t at)
{
    // Counted in bytes with both brackets: `close - at` may be at most 31, so the longest tag
    // shown whole has 32.
    constexpr std::size_t longest_tag = 32;
    char opening = text[at];
    if (opening == '<' || text.substr(at, 2) == "($") {
        std::size_t close = text.find(opening == '<' ? '>' : ')', at);
        std::size_t blank = text.find_first_of(blanks, at);
        // Without a blank `blank` is npos, which is greater than any `close`, so the one
        // comparison covers both cases.
        if (close != std::string_view::npos && close - at < longest_tag && blank > close)
            return text.substr(at, close + 1 - at);
    }
    // A length of 0 is replaced by 1, so the result is not empty. encode_text steps on by its size
    // and would otherwise stay in place.
    std::size_t n = utf8_char_length(text, at);
    return text.substr(at, n ? n : 1);
}

// Characters that a keyboard types one way and a game's table often holds
// another, with the forms worth looking for.
struct typed_form {
    std::string_view typed;
    // Slots not filled are empty views, which typing_hint passes over. The order is the order of
    // preference, as the first form the table has is the one shown.
    std::string_view table_forms[3];
};

constexpr typed_form typed_forms[] = {
    {" ", {"\xE3\x80\x80"}},                                          // U+3000
    {"'", {"\xE2\x80\x99", "\xEF\xBC\x87", "\xE2\x80\x98"}},            // ’ ＇ ‘
    {"\"", {"\xE2\x80\x9D", "\xE2\x80\x9C", "\xEF\xBC\x82"}},           // ” “ ＂
    {"\xE2\x80\xA6", {"\xE2\x80\xA5", "...", "\xE3\x83\xBB\xE3\x83\xBB\xE3\x83\xBB"}}, // …: ‥ ... ・・・
    // The quotes an editor or a word processor puts for typed ones.
    {"\xE2\x80\x99", {"'", "\xEF\xBC\x87"}},  // ’: ' ＇
    {"\xE2\x80\x98", {"'", "\xEF\xBC\x87"}},  // ‘
    {"\xE2\x80\x9C", {"\"", "\xEF\xBC\x82"}}, // “: " ＂
    {"\xE2\x80\x9D", {"\"", "\xEF\xBC\x82"}}, // ”
};

// " U+3000" for a text of one character past ASCII, else nothing.
std::string code_point(std::string_view text)
{
    // Going through unsigned char keeps the high bytes from being extended with their sign before
    // the masks and shifts.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // E2 80 99 gives 0x2000 | 0 | 0x19, shown as U+2019. The second test keeps out texts of three
    // bytes that are not one character, such as "...".
    if (text.size() == 3 && utf8_char_length(text, 0) == 3)
        return " U+" + hex_text((b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu), 4);
    if (text.size() == 2 && utf8_char_length(text, 0) == 2)
        return " U+" + hex_text((b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu), 4);
    return {};
}

// For a character the table lacks that it may hold in another form: that
// form, or else how to add the character.
std::string typing_hint(const table_matcher& matcher, std::string_view text)
{
    for (const typed_form& f : typed_forms) {
        if (f.typed != text)
            continue;
        for (std::string_view form : f.table_forms) {
            std::optional<text_match> m = form.empty() ? std::nullopt : matcher.match_at(form, 0);
            // The match must cover the whole form: a table with only "." matches one byte of "..."
            // and so does not count as having it. A '"' is shown in single quotes to stay
            // readable.
            if (m && m->length == form.size())
                return " (the table has " + (form == "\"" ? std::string("'\"'") : "\"" + std::string(form) + "\"") +
                       code_point(form) +
                       ": type that, or add an entry for \"" + std::string(text) + "\" such as \"XX=" +
                       std::string(text) + "\")";
        }
        return " (add an entry for \"" + std::string(text) + "\" to the table, such as \"XX=" +
               std::string(text) + "\")";
    }
    return {};
}

} // namespace

bool parse_script_line(text_line line, std::string_view path, script_item& item,
                       std::vector<fault>& errors, bool check_text)
{
    return line_reader(path, line, errors, check_text).read(item);
}

bool check_text_line(text_line line, std::string_view path, std::vector<fault>& errors)
{
    return line_reader(path, line, errors).check_utf8();
}

bool parse_script(std::string_view content, std::string_view path, std::vector<script_item>& items,
                  std::vector<fault>& errors)
{
    // `errors` may hold faults from before this call, so only growth from here on counts as
    // failure.
    std::size_t faults = errors.size();
    items.clear();
    line_splitter lines(content);
    script_item item;
    // Reading goes on after a bad line, so one run reports the faults of all lines. `items` then
    // holds just the lines that were read.
    for (text_line line; lines.next(line);)
        if (parse_script_line(line, path, item, errors))
            items.push_back(item);
    return errors.size() == faults;
}

bool encode_text(const table_matcher& matcher, std::string_view text, std::string& bytes,
                 std::vector<encode_failure>& failures, std::size_t max_failures, std::size_t max_codes)
{
    // Both limits count only what this call adds, as either container may come in filled.
    std::size_t base = bytes.size(), before = failures.size();
    for (std::size_t at = 0; at < text.size() && failures.size() - before < max_failures;) {
        std::size_t taken = bytes.size() - base;
        // Keeps the unsigned subtraction below from wrapping round to a huge limit.
        if (taken > max_codes)
            break;
        at = matcher.encode(text, at, bytes, max_codes - taken);
        // Stopping because the codes are too many is not a failure: the result can be true with
        // only part of the text encoded, so a caller that sets max_codes must also compare how
        // much `bytes` grew.
        if (at == text.size() || bytes.size() - base > max_codes)
            break;
        encode_failure f;
        f.column = utf8_column(text, at);
        f.text = unmatched(text, at);
        f.hint = typing_hint(matcher, f.text);
        // Steps over the whole unmatched text, so an unknown tag counts as one failure and not as
        // one for each of its characters.
        at += f.text.size();
        failures.push_back(std::move(f));
    }
    return failures.size() == before;
}

bool encode_text(const table_matcher& matcher, std::string_view text, std::string& bytes,
                 encode_failure& failure)
{
    std::vector<encode_failure> failures;
    if (encode_text(matcher, text, bytes, failures, 1))
        return true;
    // front() exists here, since the call above returns false only after adding a failure.
    failure = std::move(failures.front());
    return false;
}

fault encode_failure_message(const encode_failure& failure, std::string_view script_path,
                                   unsigned line)
{
    return fault_at(script_path, line, failure.column,
                      "no table entry for " + quoted_input(failure.text) + failure.hint);
}

namespace {

bool is_hex_digit(char c) { return hex_value(c) >= 0; }

// The length of the tag-shaped text at `at`, <X..> or <$X..>, or 0.
std::size_t tag_shape(std::string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '$')
        ++i;
    std::size_t digits = i;
    while (i < text.size() && is_hex_digit(text[i]))
        ++i;
    // `digits` marks where the digits begin, so "<>" and "<$>" give 0. For "<FF>" at 0 the loop
    // stops at 3 and the length is 4.
    return i > digits && i < text.size() && text[i] == '>' ? i + 1 - at : 0;
}

// The hex digits of a tag's text, in upper case.
std::string tag_digits(std::string_view tag)
{
    std::string d;
    // Relies on `tag` having passed tag_shape: tag[1] exists and the characters between the
    // brackets are hex digits. "<$0a>" loses two characters in front and one behind, and gives
    // "0A".
    for (char c : tag.substr(tag[1] == '$' ? 2 : 1, tag.size() - (tag[1] == '$' ? 3 : 2)))
        d += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    return d;
}

// How far apart two strings of digits are: each digit put in, left out or
// changed counts 2, but a 0 put in only 1, so that <FF3> is nearest <FF03>.
unsigned digit_distance(std::string_view a, std::string_view b)
{
    // An edit distance that keeps only two rows. After step i, row[j] is the least cost of turning
    // the first i digits of `a` into the first j digits of `b`.
    std::vector<unsigned> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j == 0 ? 0 : row[j - 1] + (b[j - 1] == '0' ? 1 : 2);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = row[0] + 2;
        // The three choices are to leave out a digit of `a`, to put in one of `b`, or to keep or
        // change the current one. From FF3, FF03 costs 1 and FF13 costs 2. The cost is not
        // symmetric, so the script's digits must be passed as `a`.
        for (std::size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 2, next[j - 1] + (b[j - 1] == '0' ? 1u : 2u),
                                row[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 2u)});
        std::swap(row, next);
    }
    return row[b.size()];
}

// " did you mean TAG?" for the tag-shaped text `tag`: the raw byte of the
// same digits for <$X> or <$XX>, else the table's tag of the nearest
// digits (the first in the table of those as near).
std::string nearest_tag(const text_table& table, std::string_view tag)
{
    std::string digits = tag_digits(tag);
    // The size test also keeps `2 - digits.size()` from wrapping. "<$5>" has one digit, gets one
    // zero in front and suggests <$05>.
    if (tag[1] == '$' && digits.size() <= 2)
        return "; did you mean <$" + std::string(2 - digits.size(), '0') + digits + ">?";
    const table_entry* best = nullptr;
    unsigned best_distance = UINT_MAX;
    for (const table_entry& e : table.entries) {
        // An entry may go on after its tag. Only the tag's digits are compared, but the hint shows
        // the entry's whole text.
        std::size_t n = e.text.empty() || e.text[0] != '<' ? 0 : tag_shape(e.text, 0);
        if (n == 0 || e.text[1] == '$')
            continue;
        unsigned d = digit_distance(digits, tag_digits(std::string_view(e.text).substr(0, n)));
        if (d < best_distance) {
            best = &e;
            best_distance = d;
        }
    }
    return best ? "; did you mean " + best->text + "?" : std::string();
}

} // namespace

std::size_t false_tag_at(const table_matcher& matcher, std::string_view text, std::size_t at)
{
    std::size_t n = text[at] == '<' ? tag_shape(text, at) : 0;
    if (n == 0)
        return 0;
    std::optional<text_match> m = matcher.match_at(text, at);
    // A match shorter than the tag, such as an entry for "<" alone, would still break the tag up
    // into characters, so it does not count as taking it.
    return m && m->length >= n ? 0 : n;
}

bool find_false_tags(const table_matcher& matcher, std::string_view text, std::vector<encode_failure>& found,
                     std::size_t most)
{
    const std::size_t before = found.size();
    // It only moves forward while `at` rises, so the line is walked at most once however many tags
    // it holds.
    std::size_t walked = 0; // the line's matches are walked up to here
    for (std::size_t at = text.find('<'); at != std::string_view::npos && found.size() - before < most;
         at = text.find('<', at + 1)) {
        // Most are the table's tags, which encode takes at once.
        if (matcher.quick_tag_at(text, at))
            continue;
        std::size_t n = false_tag_at(matcher, text, at);
        if (n == 0)
            continue;
        // Where a match that starts before it takes it in whole, it is part
        // of another text of the table.
        while (walked < at) {
            std::optional<text_match> w = matcher.match_at(text, walked);
            // Where nothing matches, one byte is stepped over, so the walk reaches `at` or goes
            // past it when a match spans it.
            walked += w ? w->length : 1;
        }
        // With an entry "A<FF>" and that text at the line's start, walked is 5, at is 1 and n is
        // 4, so the tag lies inside the match and is no fault. A match that ends within the tag
        // still leaves it reported.
        if (walked >= at + n)
            continue;
        encode_failure f;
        f.column = utf8_column(text, at);
        f.text = text.substr(at, n);
        f.hint = nearest_tag(matcher.table(), f.text);
        found.push_back(std::move(f));
    }
    return found.size() == before;
}

fault false_tag_message(const encode_failure& failure, std::string_view script_path, unsigned line)
{
    // Columns count from 1, so the column just past the end, less 1, is the number of characters:
    // 6 - 1 = 5 for "<FF3>".
    return fault_at(script_path, line, failure.column,
                      quoted_input(failure.text) + " has the form of a tag but is no tag of the table: it would "
                      "go in as its " + std::to_string(utf8_column(failure.text, failure.text.size()) - 1) +
                      " characters" + failure.hint);
}

namespace {

constexpr std::string_view origin_opening = "// CRC-32: ";

// "NAME XXXXXXXX" into its name and CRC.
bool read_named_crc(std::string_view item, std::string_view& name, std::uint32_t& crc)
{
    // The last blank is the one that divides, so the name may hold blanks itself. The CRC must
    // have exactly eight characters and the name at least one.
    std::size_t blank = item.rfind(' ');
    if (blank == std::string_view::npos || item.size() - blank - 1 != 8 || blank == 0)
        return false;
    name = item.substr(0, blank);
    crc = 0;
    for (char c : item.substr(blank + 1)) {
        int v = hex_value(c);
        if (v < 0)
            return false;
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
        crc = crc << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

} // namespace

std::string origin_comment(const script_origin& origin)
{
    std::string c(origin_opening);
    c += origin.table + " " + hex_text(origin.table_crc, 8);
    // The parser splits at ", ", wants "0x" before both offsets and takes only CRCs of eight
    // digits, so a change of form here must be made there too.
    for (const script_origin::range& r : origin.ranges)
        c += ", " + hex_offset(r.first) + "-" + hex_offset(r.last) + " " + hex_text(r.crc, 8);
    return c;
}

std::optional<script_origin> parse_origin_comment(std::string_view line)
{
    // The opening must stand at the very start of the line. Blanks before it, which an offset
    // comment may have, are not accepted.
    if (!line.starts_with(origin_opening))
        return std::nullopt;
    line.remove_prefix(origin_opening.size());
    script_origin o;
    for (bool first = true; !line.empty(); first = false) {
        std::size_t comma = line.find(", ");
        // With no comma left, `comma` is npos and substr takes all that remains. `line` then
        // becomes empty, which ends the loop.
        std::string_view item = line.substr(0, comma);
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 2);
        std::string_view name;
        std::uint32_t crc = 0;
        if (!read_named_crc(item, name, crc))
            return std::nullopt;
        if (first) {
            o.table = std::string(name);
            o.table_crc = crc;
            continue;
        }
        std::size_t dash = name.find('-');
        // Refuses a range without digits on either side. In "0x8000-0x8FFF" the dash is at 6, so
        // the reads below take four characters from 2 and the rest from 9.
        if (dash == std::string_view::npos || !name.starts_with("0x") || name.substr(dash + 1, 2) != "0x" ||
            dash == 2 || name.size() == dash + 3)
            return std::nullopt;
        number_read a = read_number(name.substr(2, dash - 2), 16, any_hex, 0xFFFFFFFF);
        number_read b = read_number(name.substr(dash + 3), 16, any_hex, 0xFFFFFFFF);
        if (a.fault != number_read::none || b.fault != number_read::none)
            return std::nullopt;
        o.ranges.push_back({static_cast<std::uint32_t>(a.value), static_cast<std::uint32_t>(b.value), crc});
    }
    return o;
}

std::optional<offset_comment> parse_offset_comment_whole(std::string_view line)
{
    auto blanks_from = [&](std::size_t at) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        return at;
    };
    std::size_t at = blanks_from(0);
    // blanks_from stops at the line's size at the latest, so the subtraction cannot wrap.
    if (line.size() - at < 2 || line[at] != '/' || line[at + 1] != '/')
        return std::nullopt;
    std::size_t digits_at = blanks_from(at + 2);
    // At least one blank must follow the slashes, so "//012345" is an ordinary comment, as is one
    // that holds only blanks.
    if (digits_at == at + 2 || digits_at == line.size())
        return std::nullopt;
    offset_comment c;
    std::size_t end = digits_at;
    // Up to nine digits are read, one more than allowed, so that a longer number is noticed and
    // refused below instead of being cut to eight.
    for (; end < line.size() && end - digits_at < 9; ++end) {
        char d = line[end];
        int v = hex_value(d);
        if (v < 0)
            break;
        c.offset = c.offset << 4 | static_cast<std::uint32_t>(v);
    }
    if (end - digits_at < 6 || end - digits_at > 8)
        return std::nullopt;
    std::string_view rest = line.substr(end);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    if (rest.empty())
        return c;
    // Other text after the digits makes it an ordinary comment, so a remark that happens to begin
    // with a hex number is not taken for an offset.
    if (rest.substr(0, 2) != ": ")
        return std::nullopt;
    rest.remove_prefix(2);
    std::uint64_t count = 0;
    std::size_t k = 0;
    // Commas are skipped wherever they stand after the first digit, without a check of their
    // grouping: "1,204" counts up through 1, 12 and 120 to 1204.
    for (; k < rest.size() && (is_digit(rest[k]) || (rest[k] == ',' && k > 0)); ++k)
        if (rest[k] != ',') {
            count = count * 10 + static_cast<std::uint64_t>(rest[k] - '0');
            // Tested after every digit, so the 64-bit count is refused long before it could
            // overflow.
            if (count > 0xFFFFFFFF)
                return std::nullopt;
        }
    rest.remove_prefix(k);
    // A count of 0 also covers the case of no digits at all. The wording must agree with the
    // number, so "1 empty messages" is refused.
    if (count == 0 || rest != (count == 1 ? " empty message" : " empty messages"))
        return std::nullopt;
    c.count = count;
    return c;
}
