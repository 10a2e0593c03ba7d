// copy_bytes: copies a file to standard output, the yardsticks for the
// decoder's rate.
//
//   copy_bytes locked FILE     getc and putc, one byte at a time
//   copy_bytes unlocked FILE   getc_unlocked and putc_unlocked
//   copy_bytes block FILE      fread and fwrite of 64 KiB: the floor

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    std::FILE* in = argc == 3 ? std::fopen(argv[2], "rb") : nullptr;
    if (!in) {
        std::fputs("usage: copy_bytes locked|unlocked|block FILE\n", stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "locked")) {
        for (int c; (c = std::getc(in)) != EOF;)
            std::putc(c, stdout);
    } else if (!std::strcmp(argv[1], "unlocked")) {
        for (int c; (c = getc_unlocked(in)) != EOF;)
            putc_unlocked(c, stdout);
    } else {
        static char buf[64 * 1024];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
            std::fwrite(buf, 1, n, stdout);
    }
    return std::fflush(stdout) == 0 && !std::ferror(in) ? 0 : 1;
}
