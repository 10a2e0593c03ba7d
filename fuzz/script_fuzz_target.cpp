// The script fuzz target: any bytes as a text table and as an Atlas script.
// Reading either never crashes, hangs or leaks, and reports every fault as
// a message that names its file; every text line either encodes or fails
// at a column of its own with the text that no entry matches; and raw
// bytes written as <$XX> encode back to themselves through any table that
// has no text starting with `<` (one that has may swallow them, longest
// match first, as it does in Atlas).
//
// Input: two bytes (little-endian) for the table's size, the table, then
// the script.

#include "script_reader.hpp"
#include "text_table.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

void check_messages(bool ok, const std::vector<std::string>& errors, std::string_view path)
{
    check(ok == errors.empty(), "success and errors disagree");
    for (const std::string& e : errors)
        check(e.size() > path.size() + 1 && e.compare(0, path.size(), path) == 0 && e[path.size()] == ':',
              "an error that does not name its file");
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
    std::vector<std::string> errors;
    check_messages(parse_text_table(table_text, "t.tbl", table, errors), errors, "t.tbl");
    table_matcher matcher(table);

    std::vector<script_item> items;
    errors.clear();
    check_messages(parse_script(script_text, "s.txt", items, errors), errors, "s.txt");
    for (const script_item& item : items) {
        if (item.kind != item_kind::text)
            continue;
        std::string bytes;
        encode_failure failure;
        if (!encode_text(matcher, item.text, bytes, failure)) {
            check(failure.column >= 1 && !failure.text.empty(), "a failure without its place or text");
            std::string message = encode_failure_message(failure, "s.txt", item.line);
            check(message.rfind("s.txt:" + std::to_string(item.line) + ":", 0) == 0,
                  "a failure message without its line");
        }
    }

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
    std::string bytes;
    encode_failure failure;
    check(encode_text(matcher, raw, bytes, failure), "raw bytes did not encode");
    check(bytes == script_text.substr(0, 256), "raw bytes encoded to other bytes");
    return 0;
}
