// The wrap fuzz target: any bytes as a message's codes, its first two as
// the box (1 to 64 columns, 0 to 3 lines). Wrapping never crashes or
// hangs, and what it lays down keeps its rules: no visible line is wider
// than the box, the codes other than spaces and line breaks stay whole and
// in order, and every byte's offset moves forwards with the codes.

#include "text_wrap.hpp"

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

// Page 0's characters half-width, the space and page 1 full-width.
const code_widths& widths()
{
    static const code_widths w = [] {
        text_table t;
        t.entries.push_back({"\x20", "\xE3\x80\x80"});
        for (int c = 0x21; c <= 0xF9; ++c)
            t.entries.push_back({std::string(1, static_cast<char>(c)), "a"});
        for (int i = 0; i < 256; ++i)
            t.entries.push_back({std::string("\xFA") + static_cast<char>(i), "\xE3\x81\x82"});
        return code_widths(t);
    }();
    return w;
}

// The codes of `text` that are neither spaces nor line breaks, as bytes;
// a code cut short at the end as it stands.
std::string words_of(std::string_view text)
{
    std::string words;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, whole] = byte_code::code_in(text, at);
        if (!whole) {
            words.append(text.substr(at));
            break;
        }
        if (c.kind != byte_code::code_kind::space && !byte_code::ends_line(c))
            words.append(text.substr(at, c.length));
        at += c.length;
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    wrap_box box;
    box.columns = 1 + data[0] % 64;
    box.lines = data[1] % 4;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string out = "x";
    std::vector<std::uint32_t> offsets;
    wrap_result r = wrap_text(text, widths(), box, out, &offsets);
    if (!r.fits) {
        check(r.word_width > box.columns, "a word that does not fit is wider than the box");
        check(r.word_at + r.word_length <= text.size(), "the word lies in the text");
        return 0;
    }
    std::string_view laid = std::string_view(out).substr(1);
    check(widest_line(laid, widths()) <= box.columns, "no line wider than the box");
    check(words_of(laid) == words_of(text), "the words stay whole and in order");
    check(offsets.size() == text.size() + 1 && offsets.back() == laid.size(), "an offset for each byte and the end");
    for (std::size_t i = 1; i < offsets.size(); ++i)
        check(offsets[i - 1] <= offsets[i], "offsets move forwards");
    return 0;
}
