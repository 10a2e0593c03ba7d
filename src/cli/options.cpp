/*
 * Turns the program's arguments into a command_line and refuses a line whose options are malformed
 * or do not fit together. One table drives the work: parse_command_line looks each argument up
 * there, apply stores its value in the command_line, and the same rows decide which job an option
 * may stand with. Faults come back as message text, and the first one found is kept while scanning
 * goes on. Only once the job is known are the rules that span several options checked. Paths stay
 * pointers into argv, so argv must outlive the command_line.
 */
#include "options.hpp"
#include "byte_code.hpp"
#include "fault.hpp"
#include "hex.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Ties a table row to its case in apply and to the cross-checks in parse_command_line; a new
// option needs a row and a case, and often a check as well.
enum class option_id {
    help, version, utf8, offsets, export_table, script, po, pointers, no_original, columns, table, text_table, range,
    insert, output, patch, free, grow, laid_script, wrap, wrap_codes, verbose
};

// The jobs an option may stand with, as bits.
enum job_set : unsigned {
    // The bit position is the job's own enum value, which belongs() relies on: insert is 3 and
    // script is 4, so an option for both holds 8 + 16 = 24.
    for_listing = 1u << static_cast<unsigned>(job::listing),
    for_export = 1u << static_cast<unsigned>(job::export_table),
    for_insert = 1u << static_cast<unsigned>(job::insert),
    for_script = 1u << static_cast<unsigned>(job::script),
    for_po = 1u << static_cast<unsigned>(job::po),
    for_all = ~0u,
};

// Whether an option that takes a value may be given more than once; a
// flag given twice only says the same thing again.
enum class times : bool { once, repeatable };

// One row of the table. A non-null value_name does double duty: it makes the value mandatory, and
// it is the placeholder shown when the value is missing.
struct option {
    const char* name;
    option_id id;
    const char* value_name; // nullptr: the option takes no value
    unsigned jobs;
    times given = times::once;
};

// Names are matched whole, so order does not affect parsing. It does affect suggestions: on equal
// distance the earlier row wins, and several candidates are listed in this order.
constexpr option options[] = {
    {"help", option_id::help, nullptr, for_all},
    {"version", option_id::version, nullptr, for_all},
    {"utf8", option_id::utf8, nullptr, for_listing},
    {"offsets", option_id::offsets, nullptr, for_listing},
    {"export-table", option_id::export_table, nullptr, for_export},
    {"script", option_id::script, nullptr, for_script},
    {"po", option_id::po, nullptr, for_po},
    // With --insert only for a PO file, checked below.
    {"pointers", option_id::pointers, nullptr, for_script | for_insert},
    {"no-original", option_id::no_original, nullptr, for_script},
    {"columns", option_id::columns, "N", for_script | for_insert},
    {"table", option_id::table, "PATH", for_listing | for_export | for_script | for_po | for_insert},
    {"text-table", option_id::text_table, "PATH", for_listing | for_export | for_script | for_po | for_insert},
    {"range", option_id::range, "FIRST:LAST", for_listing | for_script | for_po, times::repeatable},
    {"insert", option_id::insert, "SCRIPT", for_insert, times::repeatable},
    {"output", option_id::output, "PATH", for_insert},
    {"patch", option_id::patch, "PATH", for_insert},
    {"free", option_id::free, "FIRST:LAST", for_insert, times::repeatable},
    {"grow", option_id::grow, "SIZE", for_insert},
    {"laid-script", option_id::laid_script, "PATH", for_insert},
    {"wrap", option_id::wrap, "N", for_insert},
    {"wrap-codes", option_id::wrap_codes, "LINE,PAGE", for_insert},
    {"verbose", option_id::verbose, nullptr, for_insert},
};

// For --columns the bits are 24: shifted by 3 (insert) the low bit is 1, so it belongs; shifted by
// 1 (listing) it is 0, so it is refused.
bool belongs(const option& o, job j) { return (o.jobs >> static_cast<unsigned>(j)) & 1u; }

// Why an option that does not belong to the job `selector` chose is
// refused (no selector: the listing, which lacks only options of the
// script and the insertion).
std::string refusal(const option& o, const option* selector)
{
    std::string name = "option --" + std::string(o.name);
    if (!selector) {
        // The tests go by elimination. --grow is not for the script, so it needs --insert;
        // --no-original is not for the insertion, so it needs --script; what passes both tests,
        // such as --columns, may go with either.
        if (!belongs(o, job::script))
            return name + " needs --insert=SCRIPT";
        if (!belongs(o, job::insert))
            return name + " needs --script";
        return name + " needs --script or --insert=" + (o.id == option_id::pointers ? "FILE.po" : "SCRIPT");
    }
    return name + " cannot be used with --" + selector->name;
}

// Precondition: the option takes a value, as value_name is appended unchecked. For --table the
// text ends in "--table=PATH".
std::string needs_value(const option& o)
{
    std::string name = std::string("--") + o.name;
    return "option " + name + " needs a value: " + name + "=" + o.value_name;
}

// The option that `arg` names, whether or not it carries a value.
const option* find_option(const char* arg, const char*& value)
{
    // `value` is written only on a match, so the caller sets it to nullptr beforehand.
    if (std::strncmp(arg, "--", 2) != 0)
        return nullptr;
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    // The length stops at the equals sign, so "--columns=12" compares 7 characters. Comparing
    // lengths as well keeps "--text" from matching text-table.
    std::size_t length = equals ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    for (const option& o : options)
        if (std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0) {
            // "--table" yields nullptr while "--table=" yields an empty string; apply tells the
            // two apart.
            value = equals ? equals + 1 : nullptr;
            return &o;
        }
    return nullptr;
}

// Edits (a letter left out, added or changed, two neighbours swapped) that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    // Three rows of the usual distance table are enough: `row` is for one letter less of `a`,
    // `before` for two letters less, and `now` is being filled. The swap of neighbours is what
    // needs `before`.
    std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), now(b.size() + 1);
    // With no letters of `a` used, reaching j letters of `b` takes j additions. If `a` is empty
    // this row is already the result.
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        now[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The three choices are dropping a letter of `a`, adding a letter of `b`, and pairing
            // the two letters, which costs nothing when they are equal.
            now[j] = std::min({row[j] + 1, now[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1])});
            // Two crossed neighbours count as one edit, so "hlep" is 1 away from "help" instead of
            // 2. The i and j tests keep the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                now[j] = std::min(now[j], before[j - 2] + 1);
        }
        // Rotates the rows without copying: `row` becomes `before`, `now` becomes `row`, and the
        // oldest one is left as scratch space that the next round overwrites completely.
        before.swap(row);
        row.swap(now);
    }
    return row[b.size()];
}

// The option a mistyped name most likely meant: the one whose name is the
// fewest edits away (one for a short name, two for a longer one), or else
// the only one whose name starts with what was typed (`--exp`).
const option* nearest_option(std::string_view name)
{
    const option* nearest = nullptr;
    std::size_t best = 0;
    for (const option& o : options) {
        std::string_view candidate(o.name);
        std::size_t d = edit_distance(name, candidate);
        // The limit depends on the candidate's length, not on what was typed; with two edits
        // allowed, a name as short as "po" would match any two letters.
        if (d <= (candidate.size() <= 4 ? 1u : 2u) && (!nearest || d < best)) {
            nearest = &o;
            best = d;
        }
    }
    if (nearest)
        return nearest;
    // Reached only when no name is close enough: "exp" is 9 edits from "export-table" but is its
    // beginning.
    for (const option& o : options)
        if (std::string_view(o.name).substr(0, name.size()) == name) {
            // A second match makes the beginning ambiguous, so nothing is suggested: "ver" starts
            // both version and verbose.
            if (nearest)
                return nullptr;
            nearest = &o;
        }
    return nearest;
}

// The options a mistyped argument may have meant. A single letter (`-h`,
// `-o`) is a short option as other tools have them: every name that starts
// with it, not the names one edit away (`-o` is no `--po`).
std::vector<const option*> nearest_options(const char* arg)
{
    // All leading dashes go, so "-help" is compared as "help" and finds the option at distance 0.
    // An argument of dashes alone becomes empty and has no suggestion.
    std::string_view name(arg);
    name.remove_prefix(name.find_first_not_of('-') == std::string_view::npos ? name.size()
                                                                             : name.find_first_not_of('-'));
    // Cuts off the value, which would otherwise count as edits: "--colums=12" is compared as
    // "colums".
    name = name.substr(0, name.find('='));
    if (name.empty())
        return {};
    if (name.size() > 1) {
        if (const option* o = nearest_option(name))
            return {o};
        return {};
    }
    std::vector<const option*> starting;
    for (const option& o : options)
        if (o.name[0] == name[0])
            starting.push_back(&o);
    return starting;
}

// With no suggestion the message explains `--` instead, since the argument may be a file name. For
// `-p` the list reads "--po, --pointers or --patch".
std::string unknown_option(const char* arg)
{
    std::string message = "unknown option " + quoted_input(arg);
    std::vector<const option*> nearest = nearest_options(arg);
    if (nearest.empty())
        return message + " (a ROM path that starts with - goes after --)";
    message += " (did you mean";
    for (std::size_t i = 0; i < nearest.size(); ++i)
        message += std::string(i == 0 ? " --" : i + 1 == nearest.size() ? " or --" : ", --") + nearest[i]->name;
    return message + "?)";
}

std::string hex_range(const rom_range& r) { return hex_offset(r.first) + ":" + hex_offset(r.last); }

// Two ranges of one script that share a byte: its #JMP blocks would
// overlap, and the script would not insert back.
std::optional<std::string> overlapping_ranges(const std::vector<rom_range>& given)
{
    // Sorts a copy, so the ranges keep the order in which they were given. Once sorted by start,
    // any overlap shows up between some pair of neighbours, so comparing neighbours suffices.
    std::vector<rom_range> ranges = given;
    std::sort(ranges.begin(), ranges.end(),
              [](const rom_range& a, const rom_range& b) { return a.first < b.first; });
    // `last` is part of the range, hence the <=: 0x100:0x1FF and 0x1FF:0x2FF share a byte, while a
    // second range starting at 0x200 merely touches the first.
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first <= ranges[i - 1].last)
            return "option --range: " + hex_range(ranges[i]) + " overlaps " + hex_range(ranges[i - 1]) +
                   " (the script's blocks would overlap and it would not insert back)";
    return std::nullopt;
}

// Reads hexadecimal after 0x or 0X and decimal otherwise; a leading zero does not mean octal, so
// "010" is ten. Empty text gives nothing, and the bound passed to read_number is the largest
// 32-bit value.
std::optional<std::uint32_t> parse_offset(const std::string& text)
{
    // Digits must follow the prefix for it to count, so a bare "0x" is handed on as decimal text.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return std::nullopt;
    number_read r = read_number(std::string_view(text).substr(start), hex ? 16 : 10,
                                hex ? any_hex : decimal_digits, 0xFFFFFFFF);
    if (r.fault != number_read::none)
        return std::nullopt;
    return static_cast<std::uint32_t>(r.value);
}

// A size in bytes, or in MiB with the suffix M; up to 32 bits.
std::optional<std::uint64_t> parse_size(const std::string& text)
{
    if (text.size() > 1 && text.back() == 'M') {
        std::string digits = text.substr(0, text.size() - 1);
        // parse_offset would accept a hexadecimal number here; this test keeps the suffix to plain
        // decimal, so "0x8M" is refused.
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        auto mib = parse_offset(digits);
        // 4095 MiB is 0xFFF00000, the last whole MiB count that fits 32 bits; 4096 would be 2^32.
        // The value is widened before the shift so that no bits are lost.
        if (!mib || *mib > 4095)
            return std::nullopt;
        return std::uint64_t{*mib} << 20;
    }
    return parse_offset(text);
}

// A count of 1 or more in decimal, without a leading zero.
std::optional<std::size_t> parse_count(std::string_view text)
{
    // Nine digits are at most 999999999, which fits an unsigned long of 32 bits, so stoul cannot
    // throw. The digit test also shuts out the spaces and signs that stoul would accept.
    if (text.empty() || text.size() > 9 || text[0] == '0' || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(std::string(text)));
}

// --wrap=N, N:M, auto or auto:M.
std::optional<std::string> apply_wrap(const char* value, command_line& line)
{
    // "30:2" sets 30 columns and 2 lines. "auto" leaves wrap_columns at 0, and a value without a
    // colon leaves wrap_lines at 0; both zeros have their own meaning in command_line.
    std::string_view v(value);
    std::size_t colon = v.find(':');
    std::string_view columns = v.substr(0, colon);
    auto bad = [&] {
        return "option --wrap: bad value " + quoted_input(value) +
               " (N, N:M, auto or auto:M: N columns a line, M lines a box, each 1 or more)";
    };
    if (colon != v.npos) {
        auto lines = parse_count(v.substr(colon + 1));
        if (!lines)
            return bad();
        line.wrap_lines = *lines;
    }
    if (columns != "auto") {
        auto n = parse_count(columns);
        if (!n)
            return bad();
        line.wrap_columns = *n;
    }
    // Set only when every part was good; parse_command_line later uses it to decide whether
    // --wrap-codes may stand.
    line.wrap = true;
    return std::nullopt;
}

// One escape code in hex, "FF00" or "<FF00>", as its bytes.
std::optional<std::string> parse_escape_code(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    // Four or six digits, so a code of two or three bytes. This also ensures that p[1] below
    // exists.
    if (text.size() != 4 && text.size() != 6)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        number_read r = read_number(text.substr(i, 2), 16, any_hex, 0xFF);
        if (r.fault != number_read::none)
            return std::nullopt;
        bytes += static_cast<char>(r.value);
    }
    // Viewed as unsigned bytes, because a plain char may be signed and a high byte would then
    // compare as negative.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The first two bytes determine how long the code is, and the text must supply exactly that
    // many: neither a cut-off code nor one with a spare byte passes.
    if (p[0] != byte_code::escape_byte || byte_code::bytes_in_view(p[0], p[1]) != bytes.size())
        return std::nullopt;
    return bytes;
}

// Splits at the first comma; any further comma lands in the page part and makes it invalid. A
// missing comma leaves both codes empty, so it gets the same message as a bad code.
std::optional<std::string> apply_wrap_codes(const char* value, command_line& line)
{
    std::string_view v(value);
    std::size_t comma = v.find(',');
    std::optional<std::string> line_code, page_code;
    if (comma != v.npos) {
        line_code = parse_escape_code(v.substr(0, comma));
        page_code = parse_escape_code(v.substr(comma + 1));
    }
    if (!line_code || !page_code)
        return "option --wrap-codes: bad value " + quoted_input(value) +
               " (LINE,PAGE: two escape codes of the byte code, as FF00,FF0A)";
    // Compares the decoded bytes, so "FF00,<FF00>" is caught although the two spellings differ.
    if (*line_code == *page_code)
        return "option --wrap-codes: the line break and the page break are one code, " + quoted_input(value);
    line.wrap_line_code = *line_code;
    line.wrap_page_code = *page_code;
    return std::nullopt;
}

// What one option asks for; the message when its value is bad.
std::optional<std::string> apply(const option& o, const char* arg, const char* value,
                                 command_line& line)
{
    // After these two tests `value` is non-null exactly when the option takes one, so the cases
    // below may dereference it. An empty value, as in "--utf8=", still counts as a value and is
    // refused for a flag.
    if (o.value_name && !value)
        return needs_value(o);
    if (!o.value_name && value)
        return "option --" + std::string(o.name) + " takes no value: " + quoted_input(arg);
    switch (o.id) {
    case option_id::help:
    case option_id::version:
    case option_id::export_table:
    case option_id::script:
    case option_id::po:
        break; // they select the job, below
    case option_id::utf8: line.utf8 = true; break;
    case option_id::offsets: line.offsets = true; break;
    case option_id::pointers: line.pointers = true; break;
    case option_id::no_original: line.originals = false; break;
    case option_id::verbose: line.verbose = true; break;
    // "auto" sets only the flag and leaves `columns` at 0. Whether it suits the job is checked
    // once the job is known.
    case option_id::columns: {
        if (std::string_view(value) == "auto") {
            line.columns_learned = true;
            break;
        }
        auto n = parse_offset(value);
        // parse_offset also takes 0x and leading zeros; a 0 followed by anything is refused here,
        // so "0x10" and "012" fail while "10" passes.
        if (!n || *n == 0 || (value[0] == '0' && value[1]))
            return "option --columns: bad value " + quoted_input(value) +
                   " (a number of columns, 1 or more, or auto with --insert)";
        line.columns = *n;
        break;
    }
    case option_id::wrap:
        return apply_wrap(value, line);
    case option_id::wrap_codes:
        return apply_wrap_codes(value, line);
    case option_id::table:
        // "--table=" gets past the test for a missing value with an empty string, which is no
        // usable path, so it is reported the same way.
        if (!*value)
            return needs_value(o);
        line.table_path = value;
        break;
    case option_id::insert:
        if (!*value)
            return needs_value(o);
        line.insert_scripts.push_back(value);
        break;
    case option_id::output:
    case option_id::patch:
    case option_id::laid_script:
        // The three output paths share one check; the conditional below picks the member that
        // receives the pointer.
        if (!*value)
            return needs_value(o);
        (o.id == option_id::output        ? line.output_path
         : o.id == option_id::laid_script ? line.laid_script_path
                                          : line.patch_path) = value;
        break;
    case option_id::free: {
        auto range = parse_range(value);
        if (!range)
            return "option --free: bad value " + quoted_input(value) + " (FIRST:LAST, each hexadecimal with 0x or decimal)";
        // Equal ends are allowed and give a range of a single byte.
        if (range->last < range->first)
            return "option --free: the range " + quoted_input(value) + " ends before it starts";
        line.free_ranges.push_back(*range);
        break;
    }
    case option_id::grow: {
        auto size = parse_size(value);
        if (!size)
            return "option --grow: bad value " + quoted_input(value) + " (SIZE: hexadecimal with 0x, decimal, or MiB as in 8M)";
        // Exactly 32M passes and 33M does not. The check also makes the narrowing to 32 bits below
        // lossless.
        if (*size > max_rom_size)
            return "option --grow: " + std::string(value) +
                   " is more than 32 MiB, the largest Game Boy Advance ROM";
        line.grow_size = static_cast<std::uint32_t>(*size);
        break;
    }
    case option_id::text_table:
        if (!*value)
            return needs_value(o);
        line.text_table_path = value;
        break;
    // This case declares a variable without braces of its own, so it has to stay last: a label
    // after it would jump past the initialisation, which does not compile.
    case option_id::range:
        auto range = parse_range(value);
        if (!range)
            return "option --range: bad value " + quoted_input(value) + " (FIRST:LAST, each hexadecimal with 0x or decimal)";
        if (range->first > range->last)
            return "option --range: " + quoted_input(value) + " runs backwards (FIRST after LAST)";
        // Overlaps are not looked for here, since they matter only to some jobs and those are not
        // known yet.
        line.ranges.push_back(*range);
        break;
    }
    return std::nullopt;
}

} // namespace

// Case matters, and something must precede the ending: ".po" alone and "A.PO" both count as
// scripts. The length test also keeps the subtraction from wrapping round.
bool is_po_path(const char* path)
{
    std::string_view p(path);
    auto ends = [&](std::string_view e) { return p.size() > e.size() && p.substr(p.size() - e.size()) == e; };
    return ends(".po") || ends(".pot");
}

// Usage, help and version read nothing. For an insertion, one PO file among the scripts is enough
// to bring in the table.
std::vector<const char*> input_paths(const command_line& line)
{
    std::vector<const char*> paths;
    if (line.selected == job::usage || line.selected == job::help || line.selected == job::version)
        return paths;
    if (line.rom_path)
        paths.push_back(line.rom_path);
    paths.insert(paths.end(), line.insert_scripts.begin(), line.insert_scripts.end());
    bool table = line.selected != job::insert ||
                 std::any_of(line.insert_scripts.begin(), line.insert_scripts.end(), is_po_path);
    if (table)
        paths.push_back(line.text_table_path ? line.text_table_path : line.table_path);
    return paths;
}

// "0x100:0x1FF" gives 256 and 511. A missing colon or an empty side gives nothing. The order of
// the ends is left to the callers, which each word that fault differently.
std::optional<rom_range> parse_range(const std::string& text)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    auto first = parse_offset(text.substr(0, colon));
    auto last = parse_offset(text.substr(colon + 1));
    if (!first || !last)
        return std::nullopt;
    return rom_range{*first, *last};
}

// Works in a fixed order: scan the options, take the paths, let help and version win, settle the
// job, and only then report faults.
std::optional<std::string> parse_command_line(int argc, char** argv, command_line& line)
{
    std::vector<const option*> given;
    std::vector<const char*> values; // what each of `given` was given
    std::optional<std::string> error;
    // Later faults are dropped, so the user sees the leftmost one.
    auto fail = [&error](std::string message) {
        if (!error)
            error = std::move(message);
    };
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // Must come before the lookup, where a bare `--` would be reported as an unknown option.
        // Stepping past it lets the ROM path start with a dash.
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        const char* value = nullptr;
        const option* o = find_option(arg, value);
        if (!o && arg[0] == '-') {
            fail(unknown_option(arg));
            continue;
        }
        if (!o)
            break;
        // Scanning goes on after a bad value: a later --help still wins.
        if (auto bad = apply(*o, arg, value, line)) {
            fail(*bad);
            continue;
        }
        // Flags are let through, as are rows marked repeatable. `given` and `values` grow
        // together, so values[k] is the earlier value to quote.
        for (std::size_t k = 0; k < given.size(); ++k)
            if (given[k] == o && o->value_name && o->given == times::once)
                fail("option --" + std::string(o->name) + " given twice: " + quoted_input(values[k]) + " and " +
                     quoted_input(value) + " (it takes one value)");
        given.push_back(o);
        values.push_back(value);
    }
    if (i < argc)
        line.rom_path = argv[i++];
    // Nothing after the ROM path is parsed: in "game.gba --utf8" the flag ends up here and has no
    // effect on the listing.
    for (; i < argc; ++i)
        line.ignored.push_back(argv[i]);

    auto has = [&](option_id id) {
        return std::any_of(given.begin(), given.end(), [id](const option* o) { return o->id == id; });
    };
    // Both returns come before `error` is looked at, which is how help and version win over a bad
    // option elsewhere.
    if (has(option_id::help)) {
        line.selected = job::help;
        return std::nullopt;
    }
    if (has(option_id::version)) {
        line.selected = job::version;
        return std::nullopt;
    }
    // The option that selects a job other than the listing; any option of
    // another job is refused in its name. The job is known even when the
    // line is refused, so that its refusal goes where that job's faults go.
    const option* selector = nullptr;
    // The first selector given decides. A second one for another job then fails the membership
    // test: "--script --po" is refused as --po not going with --script.
    for (const option* o : given)
        if (o->id == option_id::export_table || o->id == option_id::script || o->id == option_id::po ||
            o->id == option_id::insert) {
            selector = o;
            break;
        }
    line.selected = !selector                                   ? job::listing
                    : selector->id == option_id::export_table ? job::export_table
                    : selector->id == option_id::script       ? job::script
                    : selector->id == option_id::po           ? job::po
                                                                : job::insert;
    if (error)
        return error;
    for (const option* o : given)
        if (!belongs(*o, line.selected))
            return refusal(*o, selector);
    if (has(option_id::table) && has(option_id::text_table))
        return "option --text-table cannot be used with --table";
    // The table lets these options stand with --insert, but they apply only when a PO file is
    // among the inputs, which the job bits cannot express.
    if (line.selected == job::insert &&
        std::none_of(line.insert_scripts.begin(), line.insert_scripts.end(), is_po_path))
        for (const option* o : given)
            if (o->id == option_id::table || o->id == option_id::text_table || o->id == option_id::pointers)
                return "option --" + std::string(o->name) + " cannot be used with --insert of a script, which " +
                       (o->id == option_id::pointers ? "holds its own #WRITE lines" : "names its own table") +
                       "; only with --insert=FILE.po";
    if (line.selected == job::insert && line.laid_script_path && line.insert_scripts.size() > 1)
        return "option --laid-script takes a single --insert=SCRIPT";
    if (line.selected == job::insert && line.laid_script_path && !line.output_path && !line.patch_path)
        return "option --laid-script needs --output=PATH or --patch=PATH: a check writes nothing";
    // --columns belongs to both the script and the insertion, so the membership test lets auto
    // through and it has to be refused here.
    if (line.selected == job::script && line.columns_learned)
        return "option --columns=auto needs --insert: a script's dump is all original text, which is as wide as "
               "the box it is learned from";
    if (has(option_id::wrap_codes) && !line.wrap)
        return "option --wrap-codes needs --wrap";
    if (line.selected == job::insert && !line.rom_path)
        return "option --insert needs a ROM path";
    if (line.selected == job::export_table && line.rom_path)
        return "option --export-table takes no ROM path: " + quoted_input(line.rom_path);
    if (line.selected == job::script && !line.rom_path)
        return "option --script needs a ROM path";
    if (line.selected == job::po && !line.rom_path)
        return "option --po needs a ROM path";
    // Only the listing has always ignored them; for any other job a word
    // after the ROM path is most likely an option meant for it.
    if (line.selected != job::listing && !line.ignored.empty())
        return "argument after the ROM path: " + quoted_input(line.ignored.front()) + " (options go before it)";
    // The listing is left out, so its ranges may overlap.
    if (line.selected == job::script || line.selected == job::po)
        if (auto overlap = overlapping_ranges(line.ranges))
            return overlap;
    // Comes last, so a listing line with a bad option gets its message rather than the usage line.
    if (line.selected == job::listing && !line.rom_path)
        line.selected = job::usage;
    return std::nullopt;
}
