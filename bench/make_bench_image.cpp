// make_bench_image: writes a ROM image of message byte code for the
// benchmark.
//
//   make_bench_image random SIZE PATH   codes of every class, uniformly mixed
//   make_bench_image text SIZE PATH     messages shaped like real text
//
// The codes are made by the tool's own encoder, and the random numbers by a
// generator of our own (splitmix64), so the image is the same on every
// system and standard library.

#include "rom_header.hpp"
#include "byte_code.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using byte_code::code;
using byte_code::code_kind;
using namespace byte_code;

// The page-0 characters that never pair, in order: 0x01, 0x1A-0x1F and
// 0x21-0xF9.
constexpr auto lone_characters = [] {
    std::array<std::uint8_t, 224> a{};
    std::size_t n = 0;
    for (int b = 0; b < 256; ++b)
        if (leads[b] == lead::character)
            a[n++] = static_cast<std::uint8_t>(b);
    return n == a.size() ? a : throw "the byte code has another number of lone characters";
}();

class maker {
public:
    explicit maker(std::size_t size) { bytes_.reserve(size + 64); }

    code page0_char() { return character(0, lone_characters[static_cast<std::size_t>(pick(0, 223))]); }

    void random_code()
    {
        switch (pick(0, 8)) {
        case 0: put({code_kind::line_end}); break;
        case 1: put(page0_char()); break;
        case 2: put(pair(pick(first_pair_lead, last_pair_lead), pick(first_pair_second, last_pair_second))); break;
        case 3: // taken back
            put(character(0, pick(first_pair_lead, last_pair_lead)));
            put(character(0, pick(space_byte + 1, first_prefix - 1)));
            break;
        case 4: put({code_kind::space}); break;
        case 5: put(character(pick(1, prefixed_pages), pick(0x00, 0xFF))); break;
        case 6: put(escape(pick(first_argument_escape, last_argument_escape), pick(0x00, 0xFF))); break;
        // The line ends, 00 and 0A, and the two others a mask of their bits lets through.
        case 7: put(escape(pick(0x00, 0xFF) & (escape_line_end | escape_blank_line))); break;
        default: put(escape(pick(0x00, 0xFF))); put(character(0, 0x41)); break;
        }
    }

    // One message: a silent escape, 10 to 40 codes, a line end, and now and
    // then a blank line.
    void text_message()
    {
        put(escape(silent_escapes[0]));
        for (int n = pick(10, 40); n > 0; --n) {
            int r = pick(0, 99);
            if (r < 70)
                put(page0_char());
            else if (r < 90)
                put(character(pick(1, prefixed_pages), pick(0x00, 0xFF)));
            else if (r < 95)
                put({code_kind::space});
            else
                put(pair(pick(first_pair_lead, last_pair_lead), pick(first_pair_second, last_pair_second)));
        }
        put({code_kind::line_end});
        if (pick(0, 9) == 0)
            put(escape(escape_blank_line));
    }

    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    static code character(int page, int index)
    {
        code c{code_kind::character};
        c.page = static_cast<std::uint8_t>(page);
        c.value = static_cast<std::uint8_t>(index);
        return c;
    }
    static code pair(int first, int second)
    {
        code c{code_kind::pair};
        c.value = static_cast<std::uint8_t>(first);
        c.argument = static_cast<std::uint8_t>(second);
        return c;
    }
    // An escape; the argument counts only for the sub-codes that take one.
    static code escape(int sub, int argument = 0)
    {
        code c{code_kind::escape};
        c.value = static_cast<std::uint8_t>(sub);
        c.argument = static_cast<std::uint8_t>(argument);
        return c;
    }

    // A page-0 character 0x02-0x19 followed by a byte it pairs with would
    // read back as a pair: the maker never puts one there.
    void put(const code& c)
    {
        std::uint8_t b[3];
        std::size_t n = byte_code::encode_code(c, b);
        if (n == 0 || (previous_can_pair_ && byte_code::pairs_with(b[0]))) {
            std::fputs("make_bench_image: a code that does not encode\n", stderr);
            std::exit(1);
        }
        bytes_.insert(bytes_.end(), b, b + n);
        previous_can_pair_ = c.kind == code_kind::character && c.page == 0 &&
                             byte_code::leads[c.value] == byte_code::lead::pair_lead;
    }

    // A number from low to high, both inclusive.
    int pick(int low, int high)
    {
        std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<int>(next() % span);
    }
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

    std::uint64_t state_ = 20261218;
    bool previous_can_pair_ = false;
    std::vector<std::uint8_t> bytes_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "random") && std::strcmp(argv[1], "text"))) {
        std::fputs("usage: make_bench_image random|text SIZE PATH\n", stderr);
        return 2;
    }
    bool text = !std::strcmp(argv[1], "text");
    std::size_t size = std::strtoull(argv[2], nullptr, 0);
    maker m(size);
    while (m.size() < size)
        text ? m.text_message() : m.random_code();
    m.bytes().resize(size);
    // A header check byte that checks, as a good dump's does: the jobs
    // warn of one that does not.
    if (std::optional<std::uint8_t> check = header_check_needed(m.bytes()))
        m.bytes()[header_check_offset] = *check;

    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(m.bytes().data(), 1, size, out) != size || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
