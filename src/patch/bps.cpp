#include "crc32.hpp"
#include "patch.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

// The writer walks the target once. At each place it weighs the copies it
// can name cheaply (the same place in the source; the offsets the last
// copies and the insertion's moves used; the byte before, for a run, and
// the source's longest run of the byte's value) and, where none is long,
// those its hashes find: an 8-byte hash of every fourth place of the
// source, a 6-byte hash of every place of the source near where it is
// being read, a scan of the few dozen bytes around there, and 4- and
// 8-byte hashes of the target bytes around each change. It takes the copy
// that saves the most bytes of patch, or carries the byte. A copy found
// by a hash is followed back over the bytes carried before it.

namespace {

using bytes = std::span<const std::uint8_t>;

enum bps_action : std::uint64_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

// How far a and b agree, up to `limit` bytes: eight at a time.
std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit)
{
    std::size_t n = 0;
    while (limit - n >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (std::uint64_t d = x ^ y) {
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<std::size_t>(std::countr_zero(d)) / 8;
            else
                return n + static_cast<std::size_t>(std::countl_zero(d)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Seven bits a byte, low first, the last byte flagged by its top bit. Each
// byte but the last takes one off what is left, so that every number has
// exactly one spelling.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t n)
{
    for (;;) {
        std::uint8_t low = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        --n;
    }
}

// The bytes put_number takes for n.
std::size_t number_size(std::uint64_t n)
{
    std::size_t size = 1;
    for (n >>= 7; n != 0; n = (n - 1) >> 7)
        ++size;
    return size;
}

std::uint64_t signed_number(std::size_t from, std::size_t to)
{
    return to >= from ? std::uint64_t{to - from} << 1 : std::uint64_t{from - to} << 1 | 1;
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t n)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
}

std::uint32_t load4(const std::uint8_t* p)
{
    std::uint32_t x;
    std::memcpy(&x, p, 4);
    return x;
}

std::uint64_t load8(const std::uint8_t* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

struct copy {
    bps_action action = target_read; // target_read: none found
    std::size_t from = 0;            // in the source or the target
    std::size_t length = 0;
    std::size_t back = 0; // carried bytes before the place that it takes in as well
};

// Places, found by a hash of the bytes there: a few to a slot, the oldest
// put out first.
template <std::size_t ways>
class place_index {
public:
    static constexpr std::size_t way_count = ways;

    void reset(std::size_t places)
    {
        bits_ = 8;
        while ((std::size_t{1} << bits_) * ways < places && bits_ < 22) // at most 64 MiB
            ++bits_;
        slots_ = std::make_unique<std::uint32_t[]>((std::size_t{1} << bits_) * ways);
    }
    bool ready() const { return slots_ != nullptr; }
    // The places put for `key`, each plus one, or 0.
    const std::uint32_t* find(std::uint64_t key) const { return &slots_[slot(key)]; }
    void put(std::uint64_t key, std::size_t place)
    {
        std::uint32_t* p = &slots_[slot(key)];
        for (std::size_t w = ways - 1; w > 0; --w)
            p[w] = p[w - 1];
        p[0] = static_cast<std::uint32_t>(place + 1);
    }

private:
    std::unique_ptr<std::uint32_t[]> slots_;
    unsigned bits_ = 0;

    std::size_t slot(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_)) * ways;
    }
};

class bps_writer {
public:
    bps_writer(bytes source, bytes target, std::span<const bps_move> moves, std::optional<bps_crcs> crcs,
               std::vector<std::uint8_t>& out)
        : s_(source), t_(target), moves_(moves), known_(crcs), out_(out)
    {
    }

    void write()
    {
        std::size_t at = 0;
        while (at < t_.size()) {
            while (next_move_ < moves_.size() && moves_[next_move_].target <= at)
                remember(moves_[next_move_].source, moves_[next_move_].target), ++next_move_;
            copy c = best_copy(at);
            if (c.action == target_read) {
                carried(at);
                ++at;
                continue;
            }
            at -= c.back;
            if (c.length == measure_limit)
                c.length = common_length(from_of(c), t_.data() + at, limit_of(c, at));
            emit(c, at);
            // A short copy whole, and the ends of a long one, for the
            // repeats of the bytes around a change.
            std::size_t end = at + c.length;
            if (c.length <= short_copy) {
                for (std::size_t p = at; p < end; ++p)
                    carried(p);
            } else {
                for (std::size_t p = at; p < at + copy_ends; ++p)
                    carried(p);
                for (std::size_t p = end - copy_ends; p < end; ++p)
                    carried(p);
            }
            at = end;
        }
        flush(at);
        if (known_) {
            put_le32(out_, known_->source);
            put_le32(out_, known_->target);
        } else {
            put_le32(out_, crc32(s_));
            put_le32(out_, crc32(t_));
        }
        put_le32(out_, crc32(out_));
    }

private:
    // Copies are weighed over at most this many bytes; the one taken is
    // then followed to its end.
    static constexpr std::size_t measure_limit = 4096;
    static constexpr std::size_t copy_ends = 32;
    static constexpr std::size_t scan_reach = 48;
    static constexpr std::size_t short_copy = 512;
    static constexpr std::size_t miss_limit = 16;
    static constexpr std::size_t source_step = 4; // every fourth place of the source is hashed
    static constexpr std::size_t source_key = 8;
    static constexpr std::uint64_t target_mask = 0xFFFFFFFF; // the target's hash is of 4 bytes
    static constexpr std::uint64_t near_mask = 0xFFFFFFFFFFFF; // the near source's of 6
    static constexpr unsigned near_chunk_bits = 12;

    bytes s_, t_;
    std::span<const bps_move> moves_;
    std::optional<bps_crcs> known_;
    std::vector<std::uint8_t>& out_;
    std::size_t next_move_ = 0;
    std::size_t misses_ = 0; // look-ups running that found nothing better
    std::size_t carried_from_ = 0; // the target read not yet written starts here
    std::size_t source_rel_ = 0, target_rel_ = 0;
    std::array<std::ptrdiff_t, 8> recent_{}; // source place less target place
    std::size_t recent_count_ = 0, recent_next_ = 0;
    place_index<4> source_index_, near_index_;
    place_index<16> target_index_;
    place_index<4> long_target_index_; // of 8 bytes
    std::vector<bool> near_done_; // the chunks of the source in near_index_
    struct run_place {
        std::size_t begin = 0, length = 0;
    };
    std::array<run_place, 256> runs_{}; // the longest of each value in the source

    const std::uint8_t* from_of(const copy& c) const
    {
        return (c.action == target_copy ? t_.data() : s_.data()) + c.from;
    }
    std::size_t limit_of(const copy& c, std::size_t at) const
    {
        std::size_t room = c.action == target_copy ? t_.size() - c.from : s_.size() - c.from;
        return std::min(room, t_.size() - at);
    }

    void remember(std::size_t source, std::size_t target)
    {
        std::ptrdiff_t d = static_cast<std::ptrdiff_t>(source) - static_cast<std::ptrdiff_t>(target);
        if (d == 0)
            return;
        for (std::size_t i = 0; i < recent_count_; ++i)
            if (recent_[i] == d)
                return;
        recent_[recent_next_] = d;
        recent_next_ = (recent_next_ + 1) % recent_.size();
        recent_count_ = std::min(recent_count_ + 1, recent_.size());
    }

    std::size_t cost(const copy& c) const
    {
        std::size_t n = number_size((std::uint64_t{c.length} - 1) << 2 | c.action);
        if (c.action == source_copy)
            n += number_size(signed_number(source_rel_, c.from));
        else if (c.action == target_copy)
            n += number_size(signed_number(target_rel_, c.from));
        return n;
    }

    // The bytes a copy saves against carrying them.
    std::ptrdiff_t gain(const copy& c) const
    {
        return static_cast<std::ptrdiff_t>(c.length) - static_cast<std::ptrdiff_t>(cost(c));
    }

    void consider(copy c, std::size_t at, copy& best, std::ptrdiff_t& best_gain) const
    {
        c.length = common_length(from_of(c), t_.data() + at, std::min(limit_of(c, at), measure_limit));
        if (c.length == 0)
            return;
        std::ptrdiff_t g = gain(c);
        if (g > best_gain || (g == best_gain && c.length > best.length)) {
            best = c;
            best_gain = g;
        }
    }

    // A source copy from `from` for the target at `at`, followed back over
    // the carried bytes before it.
    void consider_back(std::size_t from, std::size_t at, copy& best, std::ptrdiff_t& best_gain) const
    {
        std::size_t back = 0;
        while (back < at - carried_from_ && back < from && s_[from - back - 1] == t_[at - back - 1])
            ++back;
        copy c{from - back == at - back ? source_read : source_copy, from - back, 0, back};
        c.length = common_length(from_of(c), t_.data() + at - back,
                                 std::min(limit_of(c, at - back), measure_limit));
        std::ptrdiff_t g = gain(c);
        if (g > best_gain || (g == best_gain && c.length > best.length)) {
            best = c;
            best_gain = g;
        }
    }

    copy best_copy(std::size_t at)
    {
        copy best;
        std::ptrdiff_t best_gain = 0;
        if (at < s_.size())
            consider({source_read, at}, at, best, best_gain);
        for (std::size_t i = 0; i < recent_count_; ++i) {
            std::ptrdiff_t from = static_cast<std::ptrdiff_t>(at) + recent_[i];
            if (from >= 0 && static_cast<std::size_t>(from) < s_.size())
                consider({source_copy, static_cast<std::size_t>(from)}, at, best, best_gain);
        }
        if (source_rel_ != at && source_rel_ < s_.size())
            consider({source_copy, source_rel_}, at, best, best_gain);
        if (at > 0)
            consider({target_copy, at - 1}, at, best, best_gain);
        if (target_rel_ < at && target_rel_ != at - 1)
            consider({target_copy, target_rel_}, at, best, best_gain);
        // The hashes only where nothing cheap is long. Where they have
        // found nothing the cheap ones did not, many times running (a
        // pointer table whose every word changed), they are asked only
        // every fourth byte into a target read, then every sixteenth: a
        // copy they then find is followed back to where it starts.
        const std::size_t every = misses_ < 4 * miss_limit ? 4 : 16;
        if (best.length < measure_limit && (misses_ < miss_limit || (at - carried_from_) % every == every - 1)) {
            const copy cheap = best;
            look_up(at, best, best_gain);
            const bool hash_won = best.from != cheap.from || best.action != cheap.action;
            misses_ = hash_won ? 0 : misses_ + 1;
        }
        // A copy amid carried bytes splits their target read in two.
        std::ptrdiff_t needed = at > carried_from_ ? 1 : 0;
        if (best_gain <= needed)
            return {};
        return best;
    }

    void look_up(std::size_t at, copy& best, std::ptrdiff_t& best_gain)
    {
        if (at + source_key > t_.size())
            return;
        const std::uint64_t key = load8(t_.data() + at);
        if (s_.size() >= source_key) {
            if (!source_index_.ready())
                index_source();
            const std::uint32_t* p = source_index_.find(key);
            for (std::size_t w = 0; w < source_index_.way_count && p[w]; ++w)
                if (p[w] - 1 != at && load8(s_.data() + p[w] - 1) == key)
                    consider_back(p[w] - 1, at, best, best_gain);
            // Short copies from just around where the source is being read:
            // text that moved by a few bytes, whose words recur further off.
            if (best.length < 64 && misses_ < miss_limit)
                for (std::size_t base : {source_rel_, at}) {
                    const std::uint32_t word = load4(t_.data() + at);
                    std::size_t first = base > scan_reach ? base - scan_reach : 0;
                    std::size_t end = std::min(base + scan_reach, s_.size() - std::min(s_.size(), std::size_t{4}));
                    for (std::size_t q = first; q < end; ++q)
                        if (q != at && load4(s_.data() + q) == word)
                            consider_back(q, at, best, best_gain);
                    if (source_rel_ == at)
                        break;
                }
            // Short copies from near where the source is being read.
            index_near(at);
            if (source_rel_ != at)
                index_near(source_rel_);
            const std::uint64_t near = key & near_mask;
            p = near_index_.find(near);
            for (std::size_t w = 0; w < near_index_.way_count && p[w]; ++w)
                if (p[w] - 1 != at && p[w] - 1 + source_key <= s_.size() &&
                    (load8(s_.data() + p[w] - 1) & near_mask) == near)
                    consider_back(p[w] - 1, at, best, best_gain);
        }
        // A run of one value, from a run of it anywhere in either image.
        if ((key & 0xFFFFFFFF) == (key & 0xFF) * 0x01010101u) {
            const run_place& r = runs_[key & 0xFF];
            if (r.length && r.begin != at)
                consider({source_copy, r.begin}, at, best, best_gain);
            if (r.length && r.begin + 1 < at)
                consider({target_copy, r.begin}, at, best, best_gain);
        }
        if (long_target_index_.ready()) {
            const std::uint32_t* p = long_target_index_.find(key);
            for (std::size_t w = 0; w < long_target_index_.way_count && p[w]; ++w)
                if (p[w] - 1 < at - 1 && load8(t_.data() + p[w] - 1) == key)
                    consider({target_copy, p[w] - 1}, at, best, best_gain);
        }
        if (target_index_.ready()) {
            const std::uint64_t short_key = key & target_mask;
            const std::uint32_t* p = target_index_.find(short_key);
            for (std::size_t w = 0; w < target_index_.way_count && p[w]; ++w)
                if (p[w] - 1 < at - 1 && (load8(t_.data() + p[w] - 1) & target_mask) == short_key)
                    consider({target_copy, p[w] - 1}, at, best, best_gain);
        }
    }

    void index_source()
    {
        source_index_.reset((s_.size() + source_step - 1) / source_step);
        std::size_t run_end = 0;
        for (std::size_t p = 0; p + source_key <= s_.size(); p += source_step) {
            std::uint64_t key = load8(s_.data() + p);
            source_index_.put(key, p);
            // The longest run of each value, where four bytes of one are.
            if (p >= run_end && (key & 0xFFFFFFFF) == (key & 0xFF) * 0x01010101u) {
                std::uint8_t v = key & 0xFF;
                std::size_t begin = p;
                while (begin > 0 && s_[begin - 1] == v)
                    --begin;
                run_end = p + 4;
                while (run_end < s_.size() && s_[run_end] == v)
                    ++run_end;
                run_place& r = runs_[v];
                if (run_end - begin > r.length)
                    r = {begin, run_end - begin};
            }
        }
        near_index_.reset(std::size_t{1} << 18);
        near_done_.assign((s_.size() >> near_chunk_bits) + 1, false);
    }

    // Every place of the source in the chunks around `place`, once.
    void index_near(std::size_t place)
    {
        std::size_t first = place >> near_chunk_bits;
        for (std::size_t c = first > 0 ? first - 1 : 0; c <= first + 1 && c < near_done_.size(); ++c) {
            if (near_done_[c])
                continue;
            near_done_[c] = true;
            std::size_t end = std::min(s_.size(), (c + 1) << near_chunk_bits);
            for (std::size_t p = c << near_chunk_bits; p < end && p + source_key <= s_.size(); ++p)
                near_index_.put(load8(s_.data() + p) & near_mask, p);
        }
    }

    // The byte at `at` goes into the target read.
    void carried(std::size_t at)
    {
        if (at + source_key > t_.size())
            return;
        if (!target_index_.ready()) {
            target_index_.reset(std::size_t{1} << 16);
            long_target_index_.reset(std::size_t{1} << 16);
        }
        const std::uint64_t key = load8(t_.data() + at);
        target_index_.put(key & target_mask, at);
        long_target_index_.put(key, at);
    }

    void put_action(bps_action action, std::size_t length)
    {
        put_number(out_, (static_cast<std::uint64_t>(length) - 1) << 2 | action);
    }

    void flush(std::size_t at)
    {
        if (carried_from_ == at)
            return;
        put_action(target_read, at - carried_from_);
        out_.insert(out_.end(), t_.begin() + static_cast<std::ptrdiff_t>(carried_from_),
                    t_.begin() + static_cast<std::ptrdiff_t>(at));
        carried_from_ = at;
    }

    void emit(const copy& c, std::size_t at)
    {
        flush(at);
        put_action(c.action, c.length);
        switch (c.action) {
        case source_read:
            break;
        case source_copy:
            put_number(out_, signed_number(source_rel_, c.from));
            source_rel_ = c.from + c.length;
            remember(c.from, at);
            break;
        case target_copy:
            put_number(out_, signed_number(target_rel_, c.from));
            target_rel_ = c.from + c.length;
            break;
        case target_read:
            break;
        }
        carried_from_ = at + c.length;
    }
};

} // namespace

std::vector<std::uint8_t> make_bps(bytes source, bytes target, std::span<const bps_move> moves,
                                   std::optional<bps_crcs> crcs)
{
    std::vector<std::uint8_t> out;
    for (char c : std::string_view("BPS1"))
        out.push_back(static_cast<std::uint8_t>(c));
    put_number(out, source.size());
    put_number(out, target.size());
    put_number(out, 0); // no metadata
    bps_writer(source, target, moves, crcs, out).write();
    return out;
}
