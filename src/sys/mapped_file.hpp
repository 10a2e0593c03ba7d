#pragma once
// Files of a MiB or more mapped rather than read: their pages are the
// file's own in the page cache, none cleared and no copy made of them. A
// mapping lives only while its file is read, before any output is made.
// Should another program cut the file short meanwhile, the bytes past its
// new end are gone and reading them raises SIGBUS: the guard then writes
// the words it was given for that file to standard output and standard
// error and ends the run with its status. Linux only; elsewhere nothing is
// mapped and every file is read.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// What a run that lost a mapped file's pages says, and its exit status.
struct cut_short_words {
    std::string to_output, to_error;
    int status = 1;
};

// At most `most` files, by index, at once; one set of them in a run.
class mapped_files {
public:
    static constexpr std::size_t mapped_from = std::size_t{1} << 20;
    static constexpr std::size_t most = 16;

    mapped_files() = default;
    mapped_files(const mapped_files&) = delete;
    mapped_files& operator=(const mapped_files&) = delete;
    ~mapped_files();

    // Maps the open file `f` of `size` bytes as file `i`, its bytes in
    // `text`, or returns false to have it read: too small, `i` not below
    // `most`, or no mapping made.
    bool map(std::size_t i, std::FILE* f, std::size_t size, cut_short_words words, std::string_view& text);

    // Lets file `i`'s mapping go, and the guard with the last one.
    void release(std::size_t i);
};
