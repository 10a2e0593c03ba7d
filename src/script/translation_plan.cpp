#include "translation_plan.hpp"
#include "insert_faults.hpp"
#include "script_reader.hpp"

#include <algorithm>
#include <utility>

namespace {

// The line breaks of a translator's text as the script's "\n".
void append_script_text(std::string& to, std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        to.append(text, at, end - at);
        if (end < text.size())
            to += "\\n";
        at = end + 1;
    }
}

} // namespace

translation_planner::translation_planner(insert_plan& plan, std::span<const std::uint8_t> image,
                                         std::shared_ptr<const compiled_table> table, std::string path,
                                         std::vector<fault>& faults)
    : plan_(plan), image_(image), table_(std::move(table)), path_(std::move(path)), faults_(faults)
{
}

void translation_planner::open_block(const model_block& m)
{
    plan_block& b = plan_.blocks.emplace_back();
    b.line = m.place.line;
    b.first = m.first;
    b.last = m.last;
    b.placed = true;
    if (m.first < image_.size())
        b.bytes.reserve(std::min<std::size_t>(b.room(), image_.size() - m.first) + 64);
    empty_run_ = false;
}

void translation_planner::add_text(plan_block& b, unsigned line)
{
    if (!b.texts.empty() && b.texts.back().end == b.bytes.size())
        return;
    if (!b.table)
        b.table = table_;
    // The lines of one message (or of the empty ones after it) are one run.
    if (!b.texts.empty() && b.texts.back().line == line)
        b.texts.back().end = static_cast<std::uint32_t>(b.bytes.size());
    else
        b.texts.push_back({line, static_cast<std::uint32_t>(b.bytes.size())});
}

void translation_planner::add_message(const model_message& m)
{
    plan_block& b = plan_.blocks.back();
    plan_mark& mark = b.marks.emplace_back();
    mark.line = m.place.line;
    mark.offset = m.offset;
    mark.at = b.bytes.size();
    empty_run_ = false;
    if (m.translated()) {
        add_translation(b, m);
        return;
    }
    // The original's codes: its text is as the image holds it.
    std::size_t size = m.offset < image_.size() ? std::min<std::size_t>(m.size, image_.size() - m.offset) : 0;
    b.bytes.append(reinterpret_cast<const char*>(image_.data()) + m.offset, size);
    mark.unchanged = true;
    mark.first_text = m.place.line;
    mark.lines = 1;
    add_text(b, m.place.line);
}

void translation_planner::add_translation(plan_block& b, const model_message& m)
{
    const table_matcher& matcher = *table_->matcher;
    const std::string_view text = m.translation;
    // Each line of the source that starts after a line break starts a
    // line of the script's; a line that goes on without one joins it.
    pieces_.clear();
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        auto [at, line] = m.lines[i];
        std::size_t end = i + 1 < m.lines.size() ? m.lines[i + 1].first : text.size();
        if (at >= end || at >= text.size())
            continue;
        if (pieces_.empty() || text[at - 1] == '\n')
            pieces_.emplace_back(std::string(), line);
        append_script_text(pieces_.back().first, text.substr(at, end - at));
    }
    whole_.clear();
    append_script_text(whole_, text);
    std::string bytes;
    failures_.clear();
    if (!encode_text(matcher, whole_, bytes, failures_, max_insert_errors)) {
        for (const encode_failure& f : failures_)
            faults_.push_back(encode_failure_message(f, path_, m.translation_place.line));
        return;
    }
    // The lines, as long as they encode on their own to the bytes of the
    // whole: a match never spans two lines of a script.
    joined_.clear();
    for (const auto& [piece, line] : pieces_) {
        encode_failure failure;
        part_.clear();
        if (!encode_text(matcher, piece, part_, failure))
            break;
        joined_ += part_;
    }
    if (pieces_.size() < 2 || joined_ != bytes) {
        pieces_.assign(1, {whole_, m.translation_place.line});
    }
    for (const auto& [piece, line] : pieces_) {
        if (piece.find('<') != std::string::npos) {
            failures_.clear();
            if (!find_false_tags(matcher, piece, failures_, max_insert_errors))
                for (const encode_failure& f : failures_)
                    faults_.push_back(false_tag_message(f, path_, line));
        }
        if (pieces_.size() == 1) {
            b.bytes += bytes;
        } else {
            encode_failure failure;
            encode_text(matcher, piece, b.bytes, failure);
        }
        add_text(b, line);
    }
}

void translation_planner::add_empty(std::uint32_t offset, std::uint32_t count, source_place place)
{
    plan_block& b = plan_.blocks.back();
    if (empty_run_ && b.marks.back().offset + std::uint64_t{b.marks.back().count} == offset) {
        b.marks.back().count += count;
    } else {
        plan_mark& mark = b.marks.emplace_back();
        mark.line = place.line;
        mark.offset = offset;
        mark.count = count;
        mark.at = b.bytes.size();
    }
    std::size_t size = offset < image_.size() ? std::min<std::size_t>(count, image_.size() - offset) : 0;
    b.bytes.append(reinterpret_cast<const char*>(image_.data()) + offset, size);
    empty_run_ = true;
    add_text(b, place.line);
}

void translation_planner::add_pointer(const model_pointer& p)
{
    plan_block& b = plan_.blocks.back();
    if (b.marks.empty())
        return;
    plan_mark* mark = &b.marks.back();
    // A pointer into a run of empty messages splits the run there, so that
    // its message has a mark of its own.
    if (empty_run_ && p.target > mark->offset && p.target < mark->offset + std::uint64_t{mark->count}) {
        plan_mark rest = *mark;
        rest.offset = p.target;
        rest.count = mark->offset + mark->count - p.target;
        rest.at = mark->at + (p.target - mark->offset);
        mark->count = p.target - mark->offset;
        mark = &b.marks.emplace_back(rest);
    }
    if (mark->offset != p.target) {
        auto it = std::lower_bound(b.marks.begin(), b.marks.end(), p.target,
                                   [](const plan_mark& k, std::uint32_t t) { return k.offset < t; });
        if (it == b.marks.end() || it->offset != p.target)
            return;
        mark = &*it;
    }
    plan_.writes.push_back({p.place.line, p.location, plan_.blocks.size() - 1, mark->at, p.offsetting, 0});
}

void plan_from_translation(const translation& t, std::span<const std::uint8_t> image,
                           std::shared_ptr<const compiled_table> table, const std::string& path, insert_plan& plan,
                           std::vector<fault>& faults)
{
    translation_planner planner(plan, image, std::move(table), path, faults);
    for (const model_block& b : t.blocks) {
        planner.open_block(b);
        // The pointers by the message they lead to, each message's in the
        // source's order.
        std::vector<std::size_t> by_target(b.pointers.size());
        for (std::size_t i = 0; i < by_target.size(); ++i)
            by_target[i] = i;
        std::stable_sort(by_target.begin(), by_target.end(),
                         [&](std::size_t x, std::size_t y) { return b.pointers[x].target < b.pointers[y].target; });
        std::size_t next_pointer = 0;
        for (const model_message& m : b.messages) {
            bool empty = !m.translated() && m.original.empty() && m.size == 1 && m.offset < image.size() &&
                         image[m.offset] == 0;
            if (empty)
                planner.add_empty(m.offset, 1, m.place);
            else
                planner.add_message(m);
            while (next_pointer < by_target.size() && b.pointers[by_target[next_pointer]].target < m.offset)
                ++next_pointer;
            for (; next_pointer < by_target.size() && b.pointers[by_target[next_pointer]].target == m.offset;
                 ++next_pointer)
                planner.add_pointer(b.pointers[by_target[next_pointer]]);
        }
    }
}
