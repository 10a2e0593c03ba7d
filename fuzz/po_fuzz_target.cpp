// The PO fuzz target: any bytes as a PO file. Reading never crashes, hangs
// or leaks; success and faults agree, and every fault names the file and a
// line of it. A file that reads is written back entry by entry, and what is
// written reads back to the same entries: the same context, strings,
// flags and comments, whatever bytes the strings hold.

#include "po_file.hpp"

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

bool same(const po_entry& a, const po_entry& b)
{
    return a.context == b.context && a.id == b.id && a.str == b.str && a.flags == b.flags &&
           a.translator_comments == b.translator_comments && a.extracted_comments == b.extracted_comments &&
           a.references == b.references;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view po(reinterpret_cast<const char*>(data), size);
    std::vector<po_entry> entries;
    std::vector<fault> errors;
    bool ok = parse_po(po, "f.po", entries, errors);
    check(ok == errors.empty(), "success and faults disagree");
    for (const fault& e : errors)
        check(e.file == "f.po" && e.line >= 1, "a fault that names no line of the file");
    if (!ok)
        return 0;
    std::string written;
    for (const po_entry& e : entries)
        write_po_entry(written, e);
    std::vector<po_entry> again;
    check(parse_po(written, "f.po", again, errors), "what the writer wrote does not read");
    check(again.size() == entries.size(), "a written entry lost or split");
    for (std::size_t i = 0; i < entries.size(); ++i)
        check(same(entries[i], again[i]), "an entry read back otherwise");
    return 0;
}
