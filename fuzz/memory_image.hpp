#pragma once
// A read-only stream over bytes in memory that behaves as a file of
// base + bytes.size() bytes, with bytes[0] at offset base. Reading a byte
// before base, or the byte at error_at, fails and sets the stream's error
// flag; reading at or past the end finds end-of-file. A seek to any offset
// succeeds, past the end too, as on a file, unless the image is made
// unseekable, as a pipe is.
//
// The stream is stdio's own (fopencookie), so the code under test meets the
// buffering, ungetc and seeking of a real file.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

inline constexpr std::uint64_t no_error = UINT64_MAX;

class memory_image {
public:
    // Without a stream there is nothing to test: a failure to make one ends
    // the run with one line, rather than handing out a null stream.
    memory_image(std::span<const std::uint8_t> bytes, std::uint64_t base, std::uint64_t error_at,
                 bool seekable = true)
        : bytes_(bytes), base_(base), error_at_(error_at), seekable_(seekable),
          file_(fopencookie(this, "rb", {&memory_image::read, nullptr, &memory_image::seek, nullptr}))
    {
        if (!file_) {
            std::fprintf(stderr, "memory_image: cannot make a stream over the image (fopencookie): %s\n",
                         std::strerror(errno));
            std::abort();
        }
    }
    ~memory_image() { std::fclose(file_); }
    memory_image(const memory_image&) = delete;
    memory_image& operator=(const memory_image&) = delete;

    std::FILE* get() const { return file_; }
    std::uint64_t size() const { return base_ + bytes_.size(); }
    // Whether a read has failed.
    bool failed() const { return failed_; }
    bool seekable() const { return seekable_; }

    struct unreadable {
        std::uint64_t offset;
        bool error; // a read error there, else the end of the image
    };

    // The first byte at or after `from` that a sequential reader cannot get.
    unreadable first_unreadable(std::uint64_t from) const
    {
        // decode_range seeks to every range's start, so without seeking no
        // byte can be reached.
        if (from < base_ || !seekable_)
            return {from, true};
        if (error_at_ >= from && error_at_ < size())
            return {error_at_, true};
        return {std::max(from, size()), false};
    }

private:
    static ssize_t read(void* cookie, char* buffer, std::size_t n)
    {
        auto& self = *static_cast<memory_image*>(cookie);
        std::uint64_t p = self.position_;
        if (p >= self.size())
            return 0;
        if (p < self.base_ || p == self.error_at_) {
            self.failed_ = true;
            return -1;
        }
        // Stop short of the failing byte, so that only a read that needs it fails.
        std::uint64_t end = std::min(self.size(), p + n);
        if (self.error_at_ > p)
            end = std::min(end, self.error_at_);
        std::memcpy(buffer, self.bytes_.data() + (p - self.base_), end - p);
        self.position_ = end;
        return static_cast<ssize_t>(end - p);
    }

    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto& self = *static_cast<memory_image*>(cookie);
        if (!self.seekable_)
            return -1;
        std::int64_t from = whence == SEEK_SET ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(self.position_)
                                                 : static_cast<std::int64_t>(self.size());
        std::int64_t to = from + *offset;
        if (to < 0)
            return -1;
        self.position_ = static_cast<std::uint64_t>(to);
        *offset = to;
        return 0;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t base_;
    std::uint64_t error_at_;
    bool seekable_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
    std::FILE* file_;
};
