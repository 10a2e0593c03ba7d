// make_sample: builds the demo's sample ROM image and character table from
// a sample script (see sample_script.txt for its format).
//
//   make_sample SCRIPT OUTDIR    writes OUTDIR/tovak.gba and OUTDIR/tovak.tbl
//
// The character set is our own choice of slots: ASCII and kana by their
// ranges, the other characters from the list below. The messages go into
// the image through the tool's own inserter: the sample script becomes an
// Atlas script, the character set a text table, and only the @tail bytes,
// which lie past the sections' blocks, are set by hand after.

#include "byte_code.hpp"
#include "inserter.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t rom_size = 4 * 1024 * 1024;

struct section_range {
    std::uint32_t first, last;
};
constexpr section_range sections[] = {
    {0x1F7E68, 0x1F7F70}, {0x1F9700, 0x1FC870}, {0x2049A4, 0x204E44}, {0x3BE340, 0x3DF0B7}};

struct code {
    int page;
    int index;
};

// Characters outside the kana, digit and ASCII ranges: UTF-8, Shift-JIS.
struct named_char {
    const char* utf8;
    const char* sjis;
};
constexpr named_char page0_symbols[] = {
    // slot 0x01, 0x02, 0x03, then 0x1A to 0x1F
    {"、", "\x81\x41"}, {"♪", "\x81\xF4"}, {"★", "\x81\x9A"}, {"。", "\x81\x42"},
    {"「", "\x81\x75"}, {"」", "\x81\x76"}, {"！", "\x81\x49"}, {"？", "\x81\x48"},
    {"ー", "\x81\x5B"},
};
constexpr int page0_symbol_slots[] = {0x01, 0x02, 0x03, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

constexpr named_char kanji[] = {
    {"…", "\x81\x63"}, {"青", "\x90\xC2"}, {"石", "\x90\xCE"}, {"地", "\x92\x6E"},
    {"図", "\x90\x7D"}, {"古", "\x8C\xC3"}, {"鍵", "\x8C\xAE"}, {"旅", "\x97\xB7"},
    {"人", "\x90\x6C"}, {"手", "\x8E\xE8"}, {"帳", "\x92\xA0"}, {"記", "\x8B\x4C"},
    {"録", "\x98\x5E"}, {"書", "\x8F\x91"}, {"薬", "\x96\xF2"}, {"草", "\x91\x90"},
    {"回", "\x89\xF1"}, {"復", "\x95\x9C"}, {"銀", "\x8B\xE2"}, {"指", "\x8E\x77"},
    {"輪", "\x97\xD6"}, {"上", "\x8F\xE3"}, {"天", "\x93\x56"}, {"気", "\x8B\x43"},
    {"温", "\x89\xB7"}, {"度", "\x93\x78"}, {"海", "\x8A\x43"}, {"行", "\x8D\x73"},
    {"了", "\x97\xB9"}, {"解", "\x89\xF0"}, {"荷", "\x89\xD7"}, {"物", "\x95\xA8"},
    {"長", "\x92\xB7"}, {"老", "\x98\x56"}, {"北", "\x96\x6B"}, {"森", "\x90\x58"},
    {"近", "\x8B\xDF"}, {"奥", "\x89\x9C"}, {"光", "\x8C\xF5"}, {"見", "\x8C\xA9"},
};

// Code page 932 extension rows: NEC row 13 and the IBM extension.
constexpr named_char page5_extras[] = {{"①", "\x87\x40"}, {"ⅰ", "\xFA\x40"}};
constexpr int page5_extra_slots[] = {0xF0, 0xFF};

class sample_charset {
public:
    sample_charset()
    {
        for (int c = 0x21; c <= 0x7E; ++c)
            add(std::string(1, static_cast<char>(c)), {0, c}, std::string(1, static_cast<char>(c)));
        for (std::size_t i = 0; i < std::size(page0_symbols); ++i)
            add(page0_symbols[i], {0, page0_symbol_slots[i]});
        // Half-width katakana U+FF71..U+FF7A (Shift-JIS 0xB1..0xBA) at 0x10..0x19.
        for (int i = 0; i < 10; ++i)
            add(utf8(0xFF71 + i), {0, 0x10 + i}, std::string(1, static_cast<char>(0xB1 + i)));
        // Hiragana U+3041..U+3093 (Shift-JIS 0x829F..0x82F1) at 0x7F..0xD1.
        for (int i = 0; i < 83; ++i)
            add(utf8(0x3041 + i), {0, 0x7F + i}, sjis(0x829F + i));
        // Full-width digits at 0xD2..0xDB.
        for (int i = 0; i < 10; ++i)
            add(utf8(0xFF10 + i), {0, 0xD2 + i}, sjis(0x824F + i));
        // Katakana U+30A1..U+30F6 (Shift-JIS 0x8340.., which skips 0x837F) on page 1.
        for (int i = 0; i < 86; ++i)
            add(utf8(0x30A1 + i), {1, i}, sjis(0x8340 + i + (i >= 0x3F)));
        // The rest in turn over page 0 (from 0xDC) and pages 2 to 5, so that
        // every prefix is used.
        int next[6] = {0xDC, 0, 0, 0, 0, 0};
        constexpr int turn[] = {0, 2, 3, 4, 5};
        for (std::size_t i = 0; i < std::size(kanji); ++i) {
            int page = turn[i % std::size(turn)];
            add(kanji[i], {page, next[page]++});
        }
        for (std::size_t i = 0; i < std::size(page5_extras); ++i)
            add(page5_extras[i], {5, page5_extra_slots[i]});
    }

    const code* find(const std::string& ch) const
    {
        auto it = codes_.find(ch);
        return it == codes_.end() ? nullptr : &it->second;
    }

    const std::array<unsigned char, 3072>& table() const { return table_; }

    // The character set as a text table, one `hex=text` line a character,
    // and the ideographic space as code 0x20.
    std::string text_table() const
    {
        std::string lines = "20=\xE3\x80\x80\n";
        for (const auto& [ch, c] : codes_) {
            char key[8];
            if (c.page == 0)
                std::snprintf(key, sizeof key, "%02X", c.index);
            else
                std::snprintf(key, sizeof key, "%02X%02X", byte_code::prefix_of_page(c.page), c.index);
            lines += key;
            lines += '=';
            lines += ch;
            lines += '\n';
        }
        return lines;
    }

private:
    void add(const named_char& c, code at) { add(c.utf8, at, c.sjis); }

    void add(const std::string& ch, code at, const std::string& bytes)
    {
        codes_[ch] = at;
        std::size_t offset = (static_cast<std::size_t>(at.page) * 256 + at.index) * 2;
        table_[offset] = static_cast<unsigned char>(bytes[0]);
        table_[offset + 1] = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    }

    static std::string sjis(int c) { return {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)}; }

    static std::string utf8(int u)
    {
        return {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                static_cast<char>(0x80 | (u & 0x3F))};
    }

    std::map<std::string, code> codes_;
    std::array<unsigned char, 3072> table_{};
};

[[noreturn]] void fail(int line, const std::string& why)
{
    std::cerr << "make_sample: script line " << line << ": " << why << '\n';
    std::exit(1);
}

// Blank-separated bytes of two hexadecimal digits at most.
std::vector<std::uint8_t> parse_hex_bytes(const std::string& text, int line)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        std::size_t used = 0;
        unsigned long b = 0;
        try {
            b = std::stoul(word, &used, 16);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != word.size() || word.size() > 2)
            fail(line, "not a byte: \"" + word + "\"");
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

// Turns the script's lines of one section into the text lines of an Atlas
// script, checking each code as the byte code reads it.
class encoder {
public:
    explicit encoder(const sample_charset& charset) : charset_(charset) {}

    void encode_line(const std::string& text, int line)
    {
        line_ = line;
        std::string s = text;
        bool line_end = true;
        if (!s.empty() && s.back() == '\\') {
            s.pop_back();
            line_end = false;
        }
        std::string atlas;
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] == '{') {
                std::size_t close = s.find('}', i);
                if (close == std::string::npos)
                    fail(line_, "unclosed {");
                for (std::uint8_t b : parse_hex_bytes(s.substr(i + 1, close - i - 1), line_)) {
                    follow(b);
                    atlas += raw(b);
                }
                i = close + 1;
                continue;
            }
            std::size_t len = utf8_length(static_cast<unsigned char>(s[i]));
            if (len == 0 || i + len > s.size())
                fail(line_, "not UTF-8 at byte " + std::to_string(i + 1));
            std::string ch = s.substr(i, len);
            i += len;
            if (ch == "\xE3\x80\x80") { // U+3000
                atlas += ch;
                check_code({byte_code::code_kind::space});
                continue;
            }
            const code* c = charset_.find(ch);
            if (!c)
                fail(line_, "no code for \"" + ch + "\"");
            byte_code::code character{byte_code::code_kind::character};
            character.page = static_cast<std::uint8_t>(c->page);
            character.value = static_cast<std::uint8_t>(c->index);
            std::uint8_t first = check_code(character);
            // The marks of raw bytes, commands and comments go raw, so that
            // no line reads as anything but its characters.
            atlas += ch.size() == 1 && std::string_view("<(/#").find(ch[0]) != std::string_view::npos
                         ? raw(first)
                         : ch;
        }
        if (line_end) {
            check_code({byte_code::code_kind::line_end});
            atlas += raw(0x00);
        }
        lines.push_back(atlas);
    }

    std::vector<std::string> lines; // Atlas text lines

private:
    // 0 for a byte that cannot start a character (a continuation byte or
    // one that UTF-8 never uses).
    static std::size_t utf8_length(unsigned char b)
    {
        return b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    }

    static std::string raw(std::uint8_t b)
    {
        char text[8];
        std::snprintf(text, sizeof text, "<$%02X>", b);
        return text;
    }

    // Checks that `c` is a code of the byte code and that it does not pair
    // with the code before it; returns its first byte.
    std::uint8_t check_code(const byte_code::code& c)
    {
        std::uint8_t b[3];
        std::size_t n = byte_code::encode_code(c, b);
        if (n == 0)
            fail(line_, "a character in a slot of its own meaning");
        for (std::size_t k = 0; k < n; ++k)
            follow(b[k]);
        pairing_char_ = byte_code::would_pair(c, byte_code::first_pair_second) ? std::optional(c) : std::nullopt;
        return b[0];
    }

    // A page-0 character 02-19 followed by a byte 01-0F would read back as
    // a silent pair; the script must spell such pairs out as raw bytes.
    void follow(std::uint8_t b)
    {
        if (pairing_char_ && byte_code::would_pair(*pairing_char_, b))
            fail(line_, "this character and the next would form a silent pair");
        pairing_char_.reset();
    }

    const sample_charset& charset_;
    int line_ = 0;
    std::optional<byte_code::code> pairing_char_;
};

// The sections' lines as one Atlas script, each section a block that ends
// before its last offset, which stays a line end code unless a @tail sets it.
std::string atlas_script(const std::vector<encoder>& messages)
{
    std::string script = "#VAR(Table, TABLE)\n#ADDTBL(\"sample.tbl\", Table)\n#ACTIVETBL(Table)\n";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].lines.empty())
            continue;
        char jmp[64];
        std::snprintf(jmp, sizeof jmp, "// section %zu\n#JMP($%X, $%X)\n", i + 1,
                      static_cast<unsigned>(sections[i].first), static_cast<unsigned>(sections[i].last - 1));
        script += jmp;
        for (const std::string& line : messages[i].lines)
            script += line + "\n";
    }
    return script;
}

bool write_file(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_sample SCRIPT OUTDIR\n";
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::cerr << "make_sample: cannot open " << argv[1] << '\n';
        return 1;
    }

    sample_charset charset;
    std::vector<std::uint8_t> rom(rom_size, 0);
    std::vector<encoder> messages(std::size(sections), encoder(charset));
    struct tail {
        int section;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<tail> tails;
    int section = -1;
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '@') {
            std::istringstream directive(line.substr(1));
            std::string word;
            directive >> word;
            bool is_tail = word == "tail";
            int n = 0;
            if (is_tail)
                directive >> n;
            else
                n = std::atoi(word.c_str());
            if (n < 1 || n > static_cast<int>(std::size(sections)))
                fail(number, "no section " + word);
            if (is_tail) {
                std::string rest;
                std::getline(directive, rest);
                tails.push_back({n - 1, parse_hex_bytes(rest, number)});
                if (sections[n - 1].last + tails.back().bytes.size() > rom_size)
                    fail(number, "@tail bytes past the end of the image");
            }
            else
                section = n - 1;
            continue;
        }
        if (section < 0)
            fail(number, "text before the first @N");
        messages[section].encode_line(line, number);
    }

    std::string table_text = charset.text_table();
    file_reader read = [&](const std::string& path, std::string& content, std::string& reason) {
        if (path != "sample.tbl") {
            reason = "no such table";
            return false;
        }
        content = table_text;
        return true;
    };
    insertion inserted;
    std::vector<std::string> errors;
    if (!insert_script(atlas_script(messages), "sample.atlas", rom, read, inserted, errors)) {
        std::cerr << "make_sample: the sample as an Atlas script does not insert:\n";
        for (const std::string& e : errors)
            std::cerr << "  " << e << '\n';
        return 1;
    }
    rom = std::move(inserted.image);
    for (const tail& t : tails)
        std::copy(t.bytes.begin(), t.bytes.end(), rom.begin() + sections[t.section].last);

    std::string dir = argv[2];
    if (!write_file(dir + "/tovak.gba", rom.data(), rom.size()) ||
        !write_file(dir + "/tovak.tbl", charset.table().data(), charset.table().size())) {
        std::cerr << "make_sample: cannot write into " << dir << '\n';
        return 1;
    }
    return 0;
}
