/*
 * Turns the arguments into a command_line in one pass from left to right, which ends at the ROM
 * path or the first error. Each argument is looked up in one table, whose entry also says whether
 * a value has to come with it. Range values pass through two parsers that answer bad text with an
 * empty optional. Fields set before an error keep their new values.
 */
#include "options.hpp"

#include <cstring>

namespace {

enum class option_id { help, version, utf8, offsets, export_table, table, range };

struct option {
    const char* name;
    option_id id;
    const char* value_name; // nullptr: the option takes no value
};

constexpr option options[] = {
    {"help", option_id::help, nullptr},
    {"version", option_id::version, nullptr},
    {"utf8", option_id::utf8, nullptr},
    {"offsets", option_id::offsets, nullptr},
    {"export-table", option_id::export_table, nullptr},
    {"table", option_id::table, "PATH"},
    {"range", option_id::range, "FIRST:LAST"},
};

// Needs an option whose value_name is not null; for the table option the hint ends in
// --table=PATH.
std::string needs_value(const option& o)
{
    std::string name = std::string("--") + o.name;
    return "option " + name + " needs a value: " + name + "=" + o.value_name;
}

// The option that `arg` names, whether or not it carries a value.
const option* find_option(const char* arg, const char*& value)
{
    if (std::strncmp(arg, "--", 2) != 0)
        return nullptr;
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    // Comparing lengths first rules out prefixes: --range=0:10 gives length 5 and matches "range",
    // while --rang does not.
    std::size_t length = equals ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    for (const option& o : options)
        if (std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0) {
            // --table= yields a pointer to an empty string, --table yields null; the caller tells
            // the two apart.
            value = equals ? equals + 1 : nullptr;
            return &o;
        }
    return nullptr;
}

std::optional<std::uint32_t> parse_offset(const std::string& text)
{
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at
    // the x.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'           ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the 64-bit value cannot overflow: 4294967296 is refused at
        // its last digit.
        if (value > 0xFFFFFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<rom_range> parse_range(const std::string& text)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    auto first = parse_offset(text.substr(0, colon));
    // A second colon lands in this part and is refused as a digit.
    auto last = parse_offset(text.substr(colon + 1));
    if (!first || !last)
        return std::nullopt;
    return rom_range{*first, *last};
}

std::optional<std::string> parse_command_line(int argc, char** argv, command_line& line)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            if (i + 1 < argc)
                line.rom_path = argv[i + 1];
            return std::nullopt;
        }
        const char* value = nullptr;
        const option* o = find_option(arg, value);
        if (!o) {
            line.rom_path = arg;
            return std::nullopt;
        }
        // Past these two checks, value is non-null exactly for the options that take one, so the
        // cases below may dereference it.
        if (o->value_name && !value)
            return needs_value(*o);
        if (!o->value_name && value)
            return "option --" + std::string(o->name) + " takes no value: \"" + arg + "\"";
        switch (o->id) {
        case option_id::help: line.help = true; break;
        case option_id::version: line.version = true; break;
        case option_id::utf8: line.utf8 = true; break;
        case option_id::offsets: line.offsets = true; break;
        case option_id::export_table: line.export_table = true; break;
        case option_id::table:
            if (!*value)
                return needs_value(*o);
            // Keeps a pointer into argv, not a copy; a repeated option replaces the earlier path,
            // whereas ranges add up in order.
            line.table_path = value;
            break;
        case option_id::range:
            auto range = parse_range(value);
            if (!range)
                return "option --range: bad value \"" + std::string(value) +
                       "\" (FIRST:LAST, each hexadecimal with 0x or decimal)";
            line.ranges.push_back(*range);
            break;
        }
    }
    return std::nullopt;
}
