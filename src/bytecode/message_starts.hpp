#pragma once
// The messages of a run of byte code, found by one walk that every job
// shares: the report's pairing, the relocation's chains, the script's
// checks and the script writer's message starts.
//
// A message is its codes up to and including the one that ends it
// (byte_code::ends_message). The run of line end codes at the run's end
// is free room, whatever it held, and no message; any other run of line
// end codes holds an empty message for each code after its first. A code
// cut by the run's end ends the last message.
//
// The walk goes from byte 0x00 to byte 0x00 (message_starts.cpp), and
// reads codes only where a code before a byte 0x00 may take it.

#include "byte_code.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One message: [start, end) from the run's start (a run lies in an image
// of 32-bit offsets).
struct message_span {
    std::uint32_t start, end;
    bool closed = true; // it ends with its line end code; the last one, at the free room, does not
};

// Appends to `spans` the messages of `bytes` from `from`, a message start
// whose byte is no line end (or 0), and returns where the free room
// starts.
std::size_t walk_messages(std::span<const std::uint8_t> bytes, std::size_t from, std::vector<message_span>& spans);
// The same, its bytes 0x00 found 16 bytes at a time (or one by one), as
// every processor of the build runs it: walk_messages takes 32 at a time
// where the processor has AVX2.
std::size_t walk_messages_portable(std::span<const std::uint8_t> bytes, std::size_t from,
                                   std::vector<message_span>& spans);
// The same, by reading every code in turn: a test's reference.
std::size_t walk_messages_by_codes(std::span<const std::uint8_t> bytes, std::size_t from,
                                   std::vector<message_span>& spans);

// How far the walk goes at once from a code's start, by the code's first
// two bytes as one word as the machine reads them from memory
// (byte_code::two_bytes_at): the code's bytes, and the byte after it as
// well where that byte is a code of one byte whatever follows it, so that
// most steps take two codes; 0 at the line end only. Made once per run.
const std::uint8_t* walk_steps();

// From `at`, a code's start, to the start of the first line end code, or
// to the first code start at or past `end`; every code that starts before
// `end` has three bytes in view. `steps` is walk_steps().
inline std::size_t to_line_end(const std::uint8_t* steps, const std::uint8_t* p, std::size_t at, std::size_t end)
{
    // A step may take the code after the first: both start before `end`.
    while (at + 1 < end) {
        const std::uint8_t length = steps[byte_code::two_bytes_at(p + at)];
        if (!length)
            return at;
        at += length;
    }
    if (at < end && p[at] != byte_code::line_end_byte)
        at += byte_code::read_code(p + at).length;
    return at;
}

// The message starts of a run, in order, from one walk from its start.
class message_starts {
public:
    explicit message_starts(std::span<const std::uint8_t> bytes)
        : free_room_(walk_messages(bytes, 0, spans_))
    {
    }

    // Where the free room starts, from the run's start: the end of the
    // last message.
    std::size_t free_room() const { return free_room_; }
    const std::vector<message_span>& spans() const { return spans_; }

    // The next message's offset from the run's start; false when there
    // is none.
    bool next(std::size_t& start)
    {
        if (next_ == spans_.size())
            return false;
        start = spans_[next_++].start;
        return true;
    }

private:
    std::vector<message_span> spans_;
    std::size_t free_room_;
    std::size_t next_ = 0;
};
