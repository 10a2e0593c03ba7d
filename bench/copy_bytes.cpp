// copy_bytes: copies a file to standard output one byte at a time with
// getc and putc, the yardstick for the decoder's rate.

#include <cstdio>

int main(int argc, char** argv)
{
    std::FILE* in = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    if (!in) {
        std::fputs("usage: copy_bytes FILE\n", stderr);
        return 2;
    }
    for (int c; (c = std::getc(in)) != EOF;)
        std::putc(c, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(in) ? 0 : 1;
}
