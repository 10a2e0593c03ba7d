#pragma once
// Files as the jobs open and close them, and text from the command line as
// messages show it.
//
// Paths are UTF-8 inside the tool on Windows, where the arguments arrive in
// UTF-16 and every name a user can type must open; elsewhere they are the
// bytes of the command line, as the system takes them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
// The program's UTF-16 arguments in UTF-8.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

// Opens the file at `utf8_path` as std::fopen does; nullptr when it cannot.
std::FILE* open_file(const char* utf8_path, const char* mode);

// Text from the command line as a message shows it: as typed. On Windows
// that is the ANSI code page (932 on a Japanese system), the code page of
// the listing and of the console's narrow text; a character it lacks shows
// as '?'. Elsewhere it is the bytes as given.
std::string display_text(const char* text);

bool is_terminal(std::FILE* f);

// Whether `in` is the very file that standard output writes to: the same
// regular file, by device and inode (on Windows by volume and file index),
// whatever the names it was opened by. An input that got standard output's
// own descriptor was opened after standard output had been closed: that is
// no output file, and writing there fails as it should.
bool is_standard_output(std::FILE* in);
// The same for standard error (`2>> tovak.gba`).
bool is_standard_error(std::FILE* in);

// Whether standard output writes to the regular file that `utf8_path`
// names (`>> tovak.gba`, `1<> tovak.tbl`), whatever the names it was
// opened by. On Windows only a disk file is recognised.
bool standard_output_is(const std::string& utf8_path);
// The same for standard error.
bool standard_error_is(const std::string& utf8_path);

// A standard stream that writes to an input (`>> tovak.gba`, `1<> s.txt`,
// `2>> tovak.tbl`) is barred: nothing more is to go to it, so that the
// file stays as the shell left it; the diagnostics and the jobs obey.
// stream_onto_input tells whether standard output or standard error writes
// to the open input `in`, or to the file at `path`: it bars each that does
// and returns the first one's name, "standard output" or "standard error";
// nullptr when neither does.
const char* stream_onto_input(std::FILE* in);
const char* stream_onto_input(const std::string& utf8_path);
bool stream_barred(std::FILE* stream);

// Whether standard error writes where standard output does (`>log 2>&1`,
// `2>&1 | tee`): the same file or pipe. On Windows only a disk file is
// recognised.
bool standard_error_is_output();

// What makes one file the same under every name (a hard link, a symbolic
// link, `./name`): its device and inode, on Windows its volume's serial
// number and its file index.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const file_identity&) const = default;
};

// The identity of the file `utf8_path` names, links followed; nothing when
// no file is there.
std::optional<file_identity> identity_of(const std::string& utf8_path);

// Whether two paths name one file: by identity when either names a file,
// else (two names of a file still to be made) by the names their symbolic
// links lead to: their folders' identity and their last parts, these
// compared as that folder compares names, without case on Windows and in
// a case-folding folder or file system elsewhere.
bool same_file(const std::string& a, const std::string& b);

// The name `path` comes to once its symbolic links are followed one by one,
// a relative target taken from its link's folder: `path` itself when it
// names no link, the name a dangling link gives when nothing is there.
// Returns the reason the links cannot be followed (a loop), or nothing.
// On Windows the path itself: a link there is followed by the system.
std::optional<std::string> follow_links(const std::string& path, std::string& target);

// Why a file that exists is no file to read or replace whole, for a
// message ("it is a folder", "it is a device, not a regular file", ...);
// nothing for a regular file.
#if defined(_WIN32)
std::optional<std::string> irregular_file(void* handle, unsigned long attributes);
#else
std::optional<std::string> irregular_file(unsigned mode);
#endif

// Why the file at `utf8_path` did not open for reading, asked after the
// open failed: its kind when it is there and no regular file or FIFO ("it
// is a socket, not a regular file"), else the system's words.
std::string open_failure(const char* utf8_path);

// The folder the run started in, as UTF-8; empty when it cannot be had.
std::string working_folder();

// A limit in a message: "1 GiB", "4 GiB".
std::string size_text(std::uint64_t bytes);

// Opens a file that a job reads whole, for reading bytes: only a regular
// file of at most `max_size` bytes, whose size is then put in `size`. Else
// returns nullptr with `reason` set: why the file is not regular, that it
// is too large, or the system's words. A FIFO is never waited on.
// With `fifo_too`, a FIFO or pipe (`<(cat t.tbl)`) opens as well, `size` 0:
// the caller stops reading at `max_size`; it waits for a writer, as any
// reader of a FIFO does. On Windows a pipe is still refused.
std::FILE* open_whole_input(const char* utf8_path, std::uint64_t max_size, std::uint64_t& size,
                            std::string& reason, bool fifo_too = false);

struct file_closer {
    // An input's close cannot lose data: its result is not looked at.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

// Writes `size` bytes to `f` as fwrite does. When they do not all go to
// standard output, the system's reason is kept for finish_output: by the
// end of the run errno may say something else.
std::size_t write_block(const void* data, std::size_t size, std::FILE* f);

// Flushes, checks and closes standard output, once, at the end of a run.
// Returns nothing when all output reached its file; else the line that
// says why not ("cannot write standard output: REASON"), empty when the
// reader of a pipe went away, which fails without a word.
std::optional<std::string> finish_output();
