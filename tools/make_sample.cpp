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

#include "rom_header.hpp"
#include "byte_code.hpp"
#include "cp932.hpp"
#include "inserter.hpp"
#include "utf8.hpp"

#include <array>
#include <cctype>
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

// Characters given by their UTF-8 only, in the order they take slots;
// their Shift-JIS comes from code page 932. New ones go at the end, so
// that the slots of the others stay as they are.
constexpr std::string_view kanji =
    "…青石地図古鍵旅人手帳記録書薬草回復銀指輪上天気温度海行了解荷物長老北森近奥光見"
    "村兵士王様子店主魔女山川町城門塔水火風土金木月日本剣盾鎧兜弓矢杖布革鉄"
    "赤白黒緑強弱大小新夜朝昼雨雪雲星空花道橋船馬食飲休宿屋入出開閉待来帰話聞"
    "知読思使買売者力守攻法宝箱中外前後左右東西南今何誰名時間円：・～下会元切符"
    "";

// Code page 932 extension rows: NEC row 13 and the IBM extension.
constexpr named_char page5_extras[] = {{"①", "\x87\x40"}, {"ⅰ", "\xFA\x40"}};
constexpr int page5_extra_slots[] = {0xF0, 0xFF};

[[noreturn]] void fail_sample(const std::string& why)
{
    std::cerr << "make_sample: " << why << '\n';
    std::exit(1);
}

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
        std::size_t turns = 0;
        for (std::size_t at = 0; at < kanji.size();) {
            std::size_t len = utf8_char_length(kanji, at);
            std::string ch(kanji.substr(at, len)), bytes;
            at += len;
            if (len == 0 || !utf8_to_cp932(ch, bytes) || bytes.size() != 2 || codes_.count(ch))
                fail_sample("no place for \"" + ch + "\" in the character set");
            int page = turn[turns++ % std::size(turn)];
            if (page == 0 && !byte_code::is_page0_character(static_cast<std::uint8_t>(next[0])))
                page = turn[turns++ % std::size(turn)]; // page 0 is full
            add(ch, {page, next[page]++}, bytes);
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

// One line of the sample script as a text line of an Atlas script.
struct encoded_line {
    std::string atlas;
    std::size_t bytes = 0; // in the image
    bool line_end = true;  // it ends in the line end code, and so does its message
};

// Turns the script's lines of one section into the text lines of an Atlas
// script, checking each code as the byte code reads it, and each code
// against the one before it, across lines too.
class encoder {
public:
    explicit encoder(const sample_charset& charset) : charset_(&charset) {}

    encoded_line encode_line(const std::string& text, int line)
    {
        line_ = line;
        bytes_ = 0;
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
                    ++bytes_;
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
            const code* c = charset_->find(ch);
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
        return {atlas, bytes_, line_end};
    }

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
        bytes_ += n;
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

    const sample_charset* charset_;
    int line_ = 0;
    std::size_t bytes_ = 0;
    std::optional<byte_code::code> pairing_char_;
};

// The script's @list lines. Each [NAME] in a line takes the next word of
// the list NAME, and after its last word the first again.
class word_lists {
public:
    void define(const std::string& name, const std::string& words, int line)
    {
        if (name.empty() || lists_.count(name))
            fail(line, name.empty() ? "@list without a name" : "a second @list " + name);
        list& l = lists_[name];
        for (std::size_t at = 0;; ++at) {
            std::size_t bar = words.find('|', at);
            l.words.push_back(words.substr(at, bar - at));
            if (bar == std::string::npos)
                break;
            at = bar;
        }
    }

    std::string fill(const std::string& text, int line)
    {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t open = text.find('[', at);
            out += text.substr(at, open - at);
            if (open == std::string::npos)
                break;
            std::size_t close = text.find(']', open);
            if (close == std::string::npos)
                fail(line, "unclosed [");
            auto it = lists_.find(text.substr(open + 1, close - open - 1));
            if (it == lists_.end())
                fail(line, "no @list " + text.substr(open + 1, close - open - 1));
            list& l = it->second;
            out += l.words[l.next++ % l.words.size()];
            at = close + 1;
        }
        return out;
    }

private:
    struct list {
        std::vector<std::string> words;
        std::size_t next = 0;
    };
    std::map<std::string, list> lists_;
};

struct script_line {
    std::string text;
    int number;
};

// What the script says of one section.
struct section_script {
    std::vector<script_line> lines;
    std::vector<script_line> fill_lines; // the lines after @fill
    std::optional<std::size_t> fill_free;
    std::optional<std::uint32_t> pointer_table;
    std::vector<std::uint8_t> tail;
};

// One section as Atlas script lines, with a #WRITE before each message
// when the section has a pointer table.
struct section_text {
    std::vector<std::string> atlas;
    std::size_t used = 0; // bytes of text
    std::size_t pointers = 0;
};

std::string write_command(std::uint32_t location)
{
    char text[32];
    std::snprintf(text, sizeof text, "#WRITE(Ptr, $%X)", static_cast<unsigned>(location));
    return text;
}

// The section's lines, then its @fill lines in turn, each time with the
// next words of their lists: a line that would leave fewer than
// `fill_free` bytes of the block's `room` free is passed over, and the
// fill ends when a whole turn of them is.
section_text encode_section(const section_script& in, std::size_t room, word_lists& lists,
                            const sample_charset& charset)
{
    encoder enc(charset);
    section_text out;
    bool message_start = true;
    auto add = [&](const encoded_line& e) {
        if (in.pointer_table && message_start)
            out.atlas.push_back(write_command(*in.pointer_table + 4 * static_cast<std::uint32_t>(out.pointers++)));
        out.atlas.push_back(e.atlas);
        out.used += e.bytes;
        message_start = e.line_end;
    };
    for (const script_line& l : in.lines)
        add(enc.encode_line(lists.fill(l.text, l.number), l.number));
    if (!in.fill_free)
        return out;
    for (std::size_t k = 0, passed = 0; passed < in.fill_lines.size(); ++k) {
        const script_line& l = in.fill_lines[k % in.fill_lines.size()];
        encoder trial = enc;
        encoded_line e = trial.encode_line(lists.fill(l.text, l.number), l.number);
        if (e.bytes == 0)
            fail(l.number, "a line after @fill must take bytes");
        if (out.used + e.bytes + *in.fill_free > room) {
            ++passed;
            continue;
        }
        passed = 0;
        enc = trial;
        add(e);
    }
    return out;
}

// The sections as one Atlas script, each section a block that ends before
// its last offset, which stays a line end code unless a @tail sets it.
std::string atlas_script(const std::vector<section_text>& texts)
{
    std::string script = "#VAR(Table, TABLE)\n#ADDTBL(\"sample.tbl\", Table)\n#ACTIVETBL(Table)\n";
    for (const section_text& t : texts)
        if (t.pointers) {
            script += "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-8000000, 32)\n";
            break;
        }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].atlas.empty())
            continue;
        char jmp[64];
        std::snprintf(jmp, sizeof jmp, "// section %zu\n#JMP($%X, $%X)\n", i + 1,
                      static_cast<unsigned>(sections[i].first), static_cast<unsigned>(sections[i].last - 1));
        script += jmp;
        for (const std::string& line : texts[i].atlas)
            script += line + "\n";
    }
    return script;
}

// A hexadecimal number of up to eight digits, as a whole word.
std::optional<std::uint32_t> parse_offset(const std::string& word)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(word, &used, 16);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != word.size() || word.size() > 8 || !std::isxdigit(static_cast<unsigned char>(word[0])))
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Reads the sample script: its sections' lines and directives, and its
// word lists into `lists`.
std::vector<section_script> read_script(std::istream& script, word_lists& lists)
{
    std::vector<section_script> out(std::size(sections));
    int section = -1;
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != '@') {
            if (section < 0)
                fail(number, "text before the first @N");
            section_script& s = out[section];
            (s.fill_free ? s.fill_lines : s.lines).push_back({line, number});
            continue;
        }
        std::istringstream directive(line.substr(1));
        std::string word, rest;
        directive >> word;
        if (word == "list") {
            std::string name;
            directive >> name >> std::ws;
            std::getline(directive, rest);
            lists.define(name, rest, number);
            continue;
        }
        if (word == "fill" || word == "pointers") {
            if (section < 0)
                fail(number, "@" + word + " before the first @N");
            std::string value;
            directive >> value;
            std::optional<std::uint32_t> n = parse_offset(value);
            if (!n || (word == "pointers" && *n % 4 != 0))
                fail(number, "@" + word + " needs a hexadecimal number" +
                                 (word == "pointers" ? ", a multiple of 4" : ""));
            if (word == "fill")
                out[section].fill_free = *n;
            else
                out[section].pointer_table = *n;
            continue;
        }
        bool is_tail = word == "tail";
        int n = 0;
        if (is_tail)
            directive >> n;
        else
            n = std::atoi(word.c_str());
        if (n < 1 || n > static_cast<int>(std::size(sections)))
            fail(number, "no section " + word);
        if (is_tail) {
            std::getline(directive, rest);
            out[n - 1].tail = parse_hex_bytes(rest, number);
            if (sections[n - 1].last + out[n - 1].tail.size() > rom_size)
                fail(number, "@tail bytes past the end of the image");
        }
        else
            section = n - 1;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].fill_free && out[i].fill_lines.empty())
            fail_sample("section " + std::to_string(i + 1) + " has @fill and no lines after it");
    return out;
}

// A cartridge header of our own whose check byte checks, as a good dump's
// does: the title, a game code, a maker code, the fixed 0x96.
void write_header(std::vector<std::uint8_t>& rom)
{
    constexpr char fields[] = "TOVAKIA\0\0\0\0\0ZTVJ00\x96";
    std::copy(fields, fields + sizeof fields - 1, rom.begin() + 0xA0);
    rom[header_check_offset] = *header_check_needed(rom);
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
    word_lists lists;
    std::vector<section_script> scripts = read_script(script, lists);
    std::vector<section_text> texts;
    for (std::size_t i = 0; i < scripts.size(); ++i)
        texts.push_back(encode_section(scripts[i], sections[i].last - sections[i].first, lists, charset));
    // A pointer table must not lie under a @tail, which is set after.
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i].pointer_table)
            continue;
        std::uint32_t first = *scripts[i].pointer_table;
        std::uint32_t end = first + 4 * static_cast<std::uint32_t>(texts[i].pointers);
        for (std::size_t t = 0; t < scripts.size(); ++t)
            if (sections[t].last < end && sections[t].last + scripts[t].tail.size() > first)
                fail_sample("the pointer table of section " + std::to_string(i + 1) + " lies under a @tail");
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
    std::vector<std::uint8_t> rom(rom_size, 0);
    insertion inserted;
    std::vector<fault> errors;
    if (!insert_script(atlas_script(texts), "sample.atlas", rom, read, inserted, errors)) {
        std::cerr << "make_sample: the sample as an Atlas script does not insert:\n";
        for (const fault& e : errors)
            std::cerr << "  " << e.file << ':' << e.line << ": " << e.what << '\n';
        return 1;
    }
    rom = std::move(inserted.image);
    for (std::size_t i = 0; i < scripts.size(); ++i)
        std::copy(scripts[i].tail.begin(), scripts[i].tail.end(), rom.begin() + sections[i].last);

    write_header(rom);

    std::string dir = argv[2];
    if (!write_file(dir + "/tovak.gba", rom.data(), rom.size()) ||
        !write_file(dir + "/tovak.tbl", charset.table().data(), charset.table().size())) {
        std::cerr << "make_sample: cannot write into " << dir << '\n';
        return 1;
    }
    return 0;
}
