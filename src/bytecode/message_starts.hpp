#pragma once
// The messages of a range of byte code, one at a time, so that comparing a
// range's old messages with its new ones holds neither list.
//
// A message is its codes up to and including the one that ends it
// (byte_code::ends_message). The run of line end codes at the range's end
// is free room, whatever it held, and no message. A code cut by the
// range's end ends the last message.

#include "byte_code.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

class message_starts {
public:
    explicit message_starts(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Where the free room starts, from the range's start: the end of the
    // last message. Known once next() has returned false.
    std::size_t free_room() const { return text_end_; }

    // The next message's offset from the range's start; false when there
    // is none.
    bool next(std::size_t& start)
    {
        if (zeros_ && held_) {
            start = zeros_at_++;
            --zeros_;
            return true;
        }
        if (held_) {
            held_ = false;
            start = held_at_;
            return true;
        }
        // One walk: a line end code where a message would start is an empty
        // message only once a code that is none follows it, and free room
        // when none does; so such codes are held back until then.
        while (at_ < bytes_.size()) {
            byte_code::code c;
            std::size_t s = at_;
            at_ = step(at_, c);
            if (c.kind == byte_code::code_kind::line_end) {
                if (!zeros_)
                    zeros_at_ = s;
                ++zeros_;
                continue;
            }
            text_end_ = at_;
            while (!byte_code::ends_message(c) && at_ < bytes_.size()) {
                at_ = step(at_, c);
                if (c.kind != byte_code::code_kind::line_end)
                    text_end_ = at_;
            }
            if (zeros_) {
                held_ = true;
                held_at_ = s;
                start = zeros_at_++;
                --zeros_;
                return true;
            }
            start = s;
            return true;
        }
        return false;
    }

private:
    // Reads the code at `at` into `c` and returns where the next starts:
    // the range's end for a code it cuts.
    std::size_t step(std::size_t at, byte_code::code& c) const
    {
        byte_code::code_in_run r = byte_code::code_in(bytes_.data(), at, bytes_.size());
        c = r.c;
        return at + c.length;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::size_t text_end_ = 0; // after the last code that is no line end
    // Line end codes held back, from zeros_at_ on, and the message after
    // them once it is found.
    std::size_t zeros_ = 0;
    std::size_t zeros_at_ = 0;
    bool held_ = false;
    std::size_t held_at_ = 0;
};
