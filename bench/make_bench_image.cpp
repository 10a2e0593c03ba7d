// make_bench_image: writes a ROM image of message byte code for the
// benchmark.
//
//   make_bench_image random SIZE PATH   codes of every class, uniformly mixed
//   make_bench_image text SIZE PATH     messages shaped like real text
//
// The same seed every time, so every run measures the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using image = std::vector<std::uint8_t>;

class maker {
public:
    explicit maker(std::size_t size) { bytes_.reserve(size + 64); }

    std::uint8_t page0_char()
    {
        // 0x01, 0x1A..0x1F and 0x21..0xF9 never pair.
        int c = pick(0, 223);
        return static_cast<std::uint8_t>(c == 0 ? 0x01 : c <= 6 ? 0x19 + c : 0x1A + c);
    }

    void random_code()
    {
        switch (pick(0, 8)) {
        case 0: put(0x00); break;
        case 1: put(page0_char()); break;
        case 2: put(pick(0x02, 0x19)); put(pick(0x01, 0x0F)); break; // silent pair
        case 3: put(pick(0x02, 0x19)); put(page0_char()); break;     // taken back
        case 4: put(0x20); break;
        case 5: put(pick(0xFA, 0xFE)); put(pick(0x00, 0xFF)); break;
        case 6: put(0xFF); put(pick(0x0B, 0x11)); put(pick(0x00, 0xFF)); break;
        case 7: put(0xFF); put(pick(0x00, 0xFF) & 0x0A); break; // line ends and a few others
        default: put(0xFF); put(pick(0x00, 0xFF)); put(0x41); break;
        }
    }

    // One message: a silent escape, 10 to 40 codes, a line end, and now and
    // then a blank line.
    void text_message()
    {
        put(0xFF);
        put(0x01);
        for (int n = pick(10, 40); n > 0; --n) {
            int r = pick(0, 99);
            if (r < 70)
                put(page0_char());
            else if (r < 90)
                put(pick(0xFA, 0xFE)), put(pick(0x00, 0xFF));
            else if (r < 95)
                put(0x20);
            else
                put(pick(0x02, 0x19)), put(pick(0x01, 0x0F));
        }
        put(0x00);
        if (pick(0, 9) == 0)
            put(0xFF), put(0x0A);
    }

    std::size_t size() const { return bytes_.size(); }
    image& bytes() { return bytes_; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    void put(int b) { bytes_.push_back(static_cast<std::uint8_t>(b)); }

    std::mt19937 random_{20261218};
    image bytes_;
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

    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(m.bytes().data(), 1, size, out) != size || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
