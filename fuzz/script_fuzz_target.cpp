// The script fuzz target: any bytes as a text table and as an Atlas script.
// Reading either never crashes, hangs or leaks, and reports every fault as
// a message that names its file; every text line either encodes or fails
// at a column of its own with the text that no entry matches; and raw
// bytes written as <$XX> encode back to themselves through any table that
// has no text starting with `<` (one that has may swallow them, longest
// match first, as it does in Atlas). At every position of every text
// line the matcher finds what the reference matcher, Atlas's lookup
// written out plainly, finds.
//
// The script is also inserted into a small fixed image, every #ADDTBL
// served the fuzzed table: faults come only as messages that name the
// script or a table it asked for, and a good insertion keeps the image's
// size, sets each block's rest to 0x00 and changes no byte outside the
// blocks but the pointers it reports. Inserted again with free space at
// the image's end, moved text lies there only, and a script that fitted
// gives the same image.
//
// Input: two bytes (little-endian) for the table's size, the table, then
// the script.

#include "fault.hpp"
#include "inserter.hpp"
#include "reference_matcher.hpp"
#include "script_reader.hpp"
#include "table_matcher.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* rule)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", rule);
        std::abort();
    }
}

void check_messages(bool ok, const std::vector<fault>& errors, std::string_view path)
{
    check(ok == errors.empty(), "success and errors disagree");
    for (const fault& e : errors)
        check(e.file == path && !e.what.empty(), "an error that does not name its file");
}

// Every byte value, so that a block's fill and a pointer show wherever
// they land.
std::array<std::uint8_t, 256> fixed_image()
{
    std::array<std::uint8_t, 256> image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 167 + 1);
    return image;
}

void check_matches(const table_matcher& matcher, const reference::reference_matcher& reference,
                   std::string_view text)
{
    for (std::size_t at = 0; at <= text.size(); ++at) {
        std::optional<text_match> m = matcher.match_at(text, at);
        std::optional<reference::reference_match> r = reference.match_at(text, at);
        check(m.has_value() == r.has_value(), "the matcher and the reference disagree on a match");
        if (m)
            check(m->code == r->code && m->length == r->length && m->ends_string == r->ends_string,
                  "the matcher and the reference match differently");
    }
    // A whole line's codes, as the inserter encodes it, match after match.
    std::string expected;
    std::size_t stop = 0;
    while (std::optional<reference::reference_match> r = reference.match_at(text, stop)) {
        expected += r->code;
        stop += r->length;
    }
    std::string codes = "x"; // appended to
    check(matcher.encode(text, 0, codes) == stop && codes == "x" + expected,
          "the matcher's encoding of a line and the reference's disagree");
}

// Free room for moved text: the fixed image's last 64 bytes.
constexpr free_range fuzz_free{0xC0, 0xFF};

void check_insertion(std::string_view script_text, std::string_view table_text, bool with_free,
                     insertion& result)
{
    static const std::array<std::uint8_t, 256> image = fixed_image();
    std::vector<std::string> asked;
    file_reader read = [&](const std::string& path, std::string& content, std::string&) {
        asked.push_back(path);
        content = table_text;
        return true;
    };
    std::vector<fault> errors;
    std::span<const free_range> free;
    if (with_free)
        free = {&fuzz_free, 1};
    bool ok = insert_script(script_text, "s.txt", image, read, result, errors, free);
    check(ok == errors.empty(), "insertion: success and errors disagree");
    check(errors.size() <= max_insert_errors + 1, "insertion: more errors than the limit");
    for (const fault& e : errors)
        check(e.file == "s.txt" || std::any_of(asked.begin(), asked.end(), [&](const std::string& p) { return e.file == p; }),
              "insertion: an error that names neither the script nor a table");
    if (!ok) {
        check(result.image.empty(), "insertion: a failure that holds an image");
        return;
    }
    check(result.image.size() == image.size(), "insertion: the image changed size");
    std::vector<bool> in_block(image.size()), may_change(image.size());
    for (const block_report& b : result.blocks) {
        check(b.first <= b.last && b.last < image.size(), "insertion: a block outside the image");
        check(b.used <= std::size_t{b.last} - b.first + 1, "insertion: a block over its range");
        for (std::size_t at = b.first + b.used; at <= b.last; ++at)
            check(result.image[at] == 0, "insertion: a block's rest is not 0x00");
        for (std::size_t at = b.first; at <= b.last; ++at)
            in_block[at] = may_change[at] = true;
    }
    // Moved text lies in the free range, from its start, and nowhere else.
    for (const free_range_report& r : result.relocation.ranges) {
        check(r.used <= std::size_t{r.last} - r.first + 1, "relocation: a free range over its size");
        for (std::size_t at = r.first; at < r.first + r.used; ++at) {
            check(!in_block[at], "relocation: free space inside a block");
            may_change[at] = true;
        }
    }
    for (const chain_report& c : result.relocation.chains)
        check(c.address >= fuzz_free.first && c.address < fuzz_free.first + result.relocation.ranges[0].used,
              "relocation: a chain outside the free space it took");
    for (const pointer_report& p : result.pointers) {
        check(std::size_t{p.location} + 4 <= image.size(), "insertion: a pointer outside the image");
        for (std::size_t at = p.location; at < std::size_t{p.location} + 4; ++at) {
            check(!in_block[at], "insertion: a pointer inside a block");
            may_change[at] = true;
        }
    }
    for (std::size_t at = 0; at < image.size(); ++at)
        check(may_change[at] || result.image[at] == image[at],
              "insertion: a byte outside the blocks and pointers changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t table_size = data[0] | data[1] << 8;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (table_size > rest.size())
        table_size = rest.size();
    std::string_view table_text = rest.substr(0, table_size);
    std::string_view script_text = rest.substr(table_size);

    text_table table;
    std::vector<fault> errors;
    check_messages(parse_text_table(table_text, "t.tbl", table, errors), errors, "t.tbl");
    table_matcher matcher(table);
    reference::reference_matcher reference(table);

    std::vector<script_item> items;
    errors.clear();
    check_messages(parse_script(script_text, "s.txt", items, errors), errors, "s.txt");
    for (const script_item& item : items) {
        if (item.kind != item_kind::text)
            continue;
        check_matches(matcher, reference, item.text);
        std::string bytes;
        encode_failure failure;
        if (!encode_text(matcher, item.text, bytes, failure)) {
            check(failure.column >= 1 && !failure.text.empty(), "a failure without its place or text");
            fault message = encode_failure_message(failure, "s.txt", item.line);
            check(message.file == "s.txt" && message.line == item.line, "a failure message without its line");
        }
    }

    // With free space, a script that went in as it was goes in the same way
    // (nothing needs to move), unless the free range lies in its way.
    insertion plain, relocated;
    check_insertion(script_text, table_text, false, plain);
    check_insertion(script_text, table_text, true, relocated);
    if (!plain.image.empty() && !relocated.image.empty())
        check(relocated.image == plain.image && relocated.relocation.chains.empty(),
              "relocation: text moved from a script that fits");

    // Every byte of the script, as raw bytes, encodes back to itself.
    for (const table_entry& e : table.entries)
        if (!e.text.empty() && e.text[0] == '<')
            return 0;
    std::string raw;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : script_text.substr(0, 256)) {
        raw += "<$";
        raw += hex[c >> 4];
        raw += hex[c & 15];
        raw += '>';
    }
    check_matches(matcher, reference, raw);
    std::string bytes;
    encode_failure failure;
    check(encode_text(matcher, raw, bytes, failure), "raw bytes did not encode");
    check(bytes == script_text.substr(0, 256), "raw bytes encoded to other bytes");
    return 0;
}
