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
#include <algorithm>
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
    // Handed on one by one, with their comments or the first extracted
    // alone, the same entries; each read again from where it starts, or
    // from its msgctxt, to the same strings.
    std::size_t n = 0;
    check(parse_po(po, "f.po", po_comments::first_extracted, [&](const po_entry& e, po_entry_start at) {
        check(n < entries.size() && e.context == entries[n].context && e.id == entries[n].id &&
                  e.str == entries[n].str && e.flags == entries[n].flags,
              "an entry handed on otherwise");
        check(e.extracted_comments.size() == std::min<std::size_t>(1, entries[n].extracted_comments.size()),
              "not the first extracted comment alone");
        po_entry again;
        check(read_po_entry(po, "f.po", at, again, errors) && again.id == e.id && again.str == e.str &&
                  again.context == e.context,
              "an entry read again from its start otherwise");
        if (e.context)
            check(read_po_entry(po, "f.po", {e.context_at, e.context_line}, again, errors) && again.id == e.id &&
                      again.str == e.str,
                  "an entry read again from its msgctxt otherwise");
        ++n;
        return true;
    }, errors), "a file that reads whole does not read entry by entry");
    check(n == entries.size(), "an entry not handed on");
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
