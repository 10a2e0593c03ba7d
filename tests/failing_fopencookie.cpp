// Stands in for glibc's fopencookie in the program it is linked into: it
// fails as glibc's does when it cannot allocate the stream. Kept apart
// from the code that calls it, which must see only glibc's declaration.

#include <cerrno>
#include <cstdio>

extern "C" FILE* fopencookie(void*, const char*, cookie_io_functions_t) noexcept
{
    errno = ENOMEM;
    return nullptr;
}
