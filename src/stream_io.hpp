#pragma once
// One byte in or out of a buffered stream, without the lock that getc and
// putc take on every call: the tool runs on a single thread, and these sit
// on the decoder's per-byte path.

#include <cstdio>

#if defined(_WIN32)
inline int read_byte(std::FILE* f) { return _getc_nolock(f); }
inline void write_byte(char c, std::FILE* f) { _putc_nolock(static_cast<unsigned char>(c), f); }
#else
inline int read_byte(std::FILE* f) { return getc_unlocked(f); }
inline void write_byte(char c, std::FILE* f) { putc_unlocked(static_cast<unsigned char>(c), f); }
#endif

inline void write_text(const char* s, std::FILE* f)
{
    for (; *s; ++s)
        write_byte(*s, f);
}
