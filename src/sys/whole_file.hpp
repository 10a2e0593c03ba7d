#pragma once
// The one way a job reads a file whole: an image, a script, a PO file, a
// text table. Only a regular file of a bounded size is read (a FIFO too
// where the caller allows it), and never a file that standard output or
// standard error writes to: a redirection onto it has emptied it or would
// write into it, and the stream is barred (file_io.hpp). A regular file
// read short of the size it had when opened (another program cut it
// meanwhile) is no input either.

#include "file_io.hpp"
#include "unset_allocator.hpp"

#include <cstdint>
#include <string>

// The largest inputs: an image's offsets are 32-bit, and a script, a PO
// file or a table beyond a gibibyte is no text anyone wrote.
inline constexpr std::uint64_t max_image_size = std::uint64_t{1} << 32;
inline constexpr std::uint64_t max_text_size = std::uint64_t{1} << 30;

enum class whole_read : unsigned char {
    done,
    not_opened,      // no such file, not regular, too large: the reason says which
    standard_stream, // the file standard output or standard error writes to
    read_error,
    cut_short,       // it ended before the size it had when opened
};

// The reasons of a read_error and of a read cut short.
inline constexpr char read_error_reason[] = "read error";
inline constexpr char cut_short_reason[] = "it was cut short while it was read";

// Opens the file at the UTF-8 `path` to be read whole, a regular file of
// at most `max_size` bytes (its size in `size`). Else nullptr, with
// `reason` set ("it is the file standard error writes to", ...) and
// `outcome` not_opened or standard_stream.
input_file open_whole_file(const std::string& path, std::uint64_t max_size, std::uint64_t& size,
                           std::string& reason, whole_read& outcome, bool fifo_too = false);

// Reads the whole file at `path` into `content`, straight into place: it
// is held once, never copied through a growing buffer. A FIFO (with
// `fifo_too`) is read to its end, at most `max_size` bytes. Else `reason`
// says what is wrong.
whole_read read_whole_file(const std::string& path, std::uint64_t max_size, std::string& content,
                           std::string& reason, bool fifo_too = false);
whole_read read_whole_file(const std::string& path, std::uint64_t max_size, file_bytes& content,
                           std::string& reason, bool fifo_too = false);
