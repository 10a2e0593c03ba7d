#pragma once
// The code reader: walks the codes of one ROM range of a stream and hands
// each one whole, with its offset and raw bytes, to a visitor.
//
// The range is read in blocks of at most `block_size` bytes into memory, so
// no system call is made per code and memory stays flat whatever the
// range's size. Only the range's own bytes are read in blocks; a code that
// starts at `last` and needs bytes past it gets exactly those, one read
// each, so the reader never asks the stream for a byte no code needs. The
// stream's end-of-file value is never taken for a byte.

#include "byte_code.hpp"
#include "stream_io.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

enum class decode_stop {
    range_end,  // every code of the range was read
    image_end,  // the image ended before a byte the range needs
    read_error, // reading the image failed
};

struct decode_result {
    decode_stop stop = decode_stop::range_end;
    // For image_end and read_error: the offset of the byte that could not be
    // read. Every code before it has been visited.
    std::uint64_t offset = 0;
};

class code_reader {
public:
    static constexpr std::size_t block_size = 64 * 1024;

    // Blocks smaller than block_size (at least one byte) are for tests,
    // which reach every block edge with small inputs.
    explicit code_reader(std::size_t block = block_size)
        : block_(block == 0 ? 1 : block < block_size ? block : block_size)
    {
    }

    // Visits every code from `first` to `last` (both inclusive; a code that
    // starts at `last` is read whole). `first > last` reads nothing. The
    // stream is left wherever reading stopped. The visitor has
    //   void operator()(const byte_code::code&, std::uint64_t offset, const std::uint8_t* raw)
    //   std::size_t ready(std::size_t bytes)
    // ready() is asked before a run of codes of up to `bytes` bytes and
    // answers how many of them it takes now (at least one), so that a
    // visitor with a buffer can empty it between runs, not per code. A
    // visitor may also have
    //   std::size_t plain_codes(const std::uint8_t* buf, std::size_t i, std::size_t end,
    //                           std::uint64_t base)
    // which takes the codes from buf[i] on that it knows from tables of its
    // own, each with three bytes in view (buf[0] is at offset `base`), and
    // returns the index of the first it did not take (`end` or past it
    // when it took them all).
    template <class Visitor>
    decode_result walk(std::FILE* in, std::uint32_t first, std::uint32_t last, Visitor& visit)
    {
        if (first > last)
            return {};
        if (!seek_to(in, first))
            return {decode_stop::read_error, first};
        in_ = in;
        base_ = first;
        have_ = 0;
        unread_ = std::uint64_t{last} - first + 1;
        short_read_ = false;
        // Offsets are kept wider than a ROM offset, so that a range ending
        // at 0xFFFFFFFF cannot wrap around to its start.
        const std::uint64_t end = std::uint64_t{last} + 1;
        std::size_t i = 0;
        for (;;) {
            // Every code starting before `fast_end` has its three bytes in
            // view and starts inside the range.
            std::size_t fast_end = have_ >= 2 ? have_ - 2 : 0;
            if (end - base_ < fast_end)
                fast_end = static_cast<std::size_t>(end - base_);
            if (i < fast_end) {
                fast_end = i + visit.ready(fast_end - i);
                const std::uint64_t base = base_;
                const std::uint8_t* const buf = buf_;
                while (i < fast_end) {
                    if constexpr (requires { visit.plain_codes(buf, i, fast_end, base); }) {
                        i = visit.plain_codes(buf, i, fast_end, base);
                        if (i >= fast_end)
                            break;
                    }
                    byte_code::code c = byte_code::read_code(buf + i);
                    visit(c, base + i, buf + i);
                    i += c.length;
                }
                continue;
            }
            if (base_ + i >= end)
                return {};
            // Near a block's end or past the range's last byte: the code's
            // bytes one by one, as it asks for them.
            if (!in_view(i, 1))
                return broke_off();
            std::uint8_t b0 = buf_[i];
            if (byte_code::first_needs_more(b0)) {
                if (!in_view(i, 2))
                    return broke_off();
                if (!in_view(i, byte_code::bytes_in_view(b0, buf_[i + 1])))
                    return broke_off();
            }
            visit.ready(3);
            byte_code::code c = byte_code::read_code(buf_ + i);
            visit(c, base_ + i, buf_ + i);
            i += c.length;
        }
    }

private:
    // Makes `need` bytes from buf_[i] readable, moving what is left of the
    // block to the front first; `i` then indexes the same byte there.
    bool in_view(std::size_t& i, std::size_t need)
    {
        if (have_ - i >= need)
            return true;
        std::memmove(buf_, buf_ + i, have_ - i);
        base_ += i;
        have_ -= i;
        i = 0;
        while (have_ < need) {
            if (short_read_)
                return false;
            std::size_t want = unread_ ? (unread_ < block_ ? static_cast<std::size_t>(unread_) : block_)
                                       : need - have_;
            std::size_t got = std::fread(buf_ + have_, 1, want, in_);
            have_ += got;
            if (unread_)
                unread_ -= got;
            short_read_ = got < want;
        }
        return true;
    }

    // The first byte that could not be read is the one after the last that
    // was.
    decode_result broke_off() const
    {
        return {std::ferror(in_) ? decode_stop::read_error : decode_stop::image_end, base_ + have_};
    }

    std::size_t block_;
    std::FILE* in_ = nullptr;
    std::uint64_t base_ = 0;   // the offset of buf_[0]
    std::size_t have_ = 0;     // bytes in buf_
    std::uint64_t unread_ = 0; // bytes of the range not yet read
    bool short_read_ = false;  // a read came back short: the image ends or failed there
    std::uint8_t buf_[block_size + 4];
};
