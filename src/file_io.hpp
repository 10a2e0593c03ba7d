#pragma once
// Files as the jobs open and close them.

#include <cstdio>
#include <memory>
#include <string>

// Opens the file at `path` as std::fopen does; nullptr when it cannot.
std::FILE* open_file(const char* path, const char* mode);

// `path` as a message shows it.
std::string display_path(const char* path);

bool is_terminal(std::FILE* f);

// Whether `in` is the very file that standard output writes to: the same
// regular file, by device and inode (on Windows by volume and file index),
// whatever the names it was opened by. An input that got standard output's
// own descriptor was opened after standard output had been closed: that is
// no output file, and writing there fails as it should.
bool is_standard_output(std::FILE* in);

struct file_closer {
    // An input's close cannot lose data: its result is not looked at.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

// Flushes, checks and closes standard output, once, at the end of a run:
// output that never reached its file turns `status` into a failure, with
// one line on standard error, unless the reader of a pipe went away, which
// fails without a word.
int finish_output(int status);
