#include "inserter.hpp"
#include "script_checks.hpp"
#include "plan_checks.hpp"
#include "byte_code.hpp"
#include "crc32.hpp"
#include "fault.hpp"
#include "hex.hpp"
#include "number_text.hpp"
#include "path.hpp"
#include "plan_box.hpp"
#include "table_matcher.hpp"
#include "text_form.hpp"
#include "translation_plan.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace {

// Reads a script into the model of a translation, handed on to the
// planner that makes the plan: each command through its row of `commands`
// (below the class); the text lines of a message, views into the script,
// handed on once it completes, or up to a command between its lines.
class script_reading {
public:
    script_reading(const std::string& script_path, std::size_t image_size, const file_reader& read,
                   insert_plan& plan, insert_faults& faults, std::size_t free_room, table_cache* tables)
        : path_(script_path), image_size_(image_size), read_(read), plan_(plan), faults_(faults),
          source_(plan.sources.size()), tables_cache_(tables),
          planner_(plan, image_size, script_path, faults, free_room, plan.sources.size())
    {
        plan_.sources.push_back(script_path);
        plan_.origins.resize(plan_.sources.size());
    }

    // Line by line, so that the script's items are never held beside the
    // plan. A refused line is left out and the others still looked at, so
    // that one pass shows every fault.
    void run(std::string_view script)
    {
        // No line before the first byte 0x1A holds one: until then a text
        // line goes to its encoding as it stands, and a comment other than
        // an offset comment is passed over unread, neither checked for
        // UTF-8 nor kept (Atlas reads nothing in it either).
        const char* mark = script.data() + std::min(script.find(end_of_file_mark), script.size());
        line_splitter lines(script);
        script_item item;
        for (text_line line; faults_.reading.size() < max_insert_errors && lines.next(line);) {
            std::string_view s = line.text;
            std::size_t first = 0;
            while (first < s.size() && (s[first] == ' ' || s[first] == '\t'))
                ++first;
            bool comment = s.size() - first >= 2 && s[first] == '/' && s[first + 1] == '/';
            // An offset comment has a blank after its "//"; the original
            // text above a message has none.
            if (comment && in_block() && s.size() - first > 2 && (s[first + 2] == ' ' || s[first + 2] == '\t')) {
                if (std::optional<offset_comment> c = parse_offset_comment(s)) {
                    end_message();
                    watched_ = true;
                    message_.named = true;
                    message_.offset = c->offset;
                    message_.count = static_cast<std::uint32_t>(c->count);
                    message_.place.line = line.number;
                    continue;
                }
            }
            if (comment && first == 0 && watched_)
                watch_original(s.substr(2));
            if (comment && !in_block() && first == 0)
                if (std::optional<script_origin> o = parse_origin_comment(s)) {
                    plan_.origins[source_].said = true;
                    plan_.origins[source_].origin = std::move(*o);
                }
            bool unmarked = s.data() + s.size() <= mark || s.find(end_of_file_mark) == std::string_view::npos;
            if (unmarked && (first == s.size() || comment))
                continue;
            if (unmarked && s[first] != '#' && !faults_.full()) {
                watch_text(s, line.number);
                if (in_block_ && active_)
                    lines_[pending_++] = {s, line.number, watched_ && same_ && watch_lines_ > 0};
                else
                    text(s, line.number);
                // Each pending line may yet add a fault of its own to
                // `reading`: they are handed on before it can be full.
                if (pending_ + faults_.reading.size() >= max_insert_errors)
                    hand_on();
                continue;
            }
            // A command, or a line read whole: the lines before it go
            // first, and the lines of a message go on after it. (With none
            // pending nothing need go: a command adds no codes, so a
            // message's mark made later is made at the same place.)
            if (pending_ != 0)
                hand_on();
            // Text lines are checked for UTF-8 by their encoding.
            if (!parse_script_line(line, path_, item, faults_.reading, false))
                continue;
            if (faults_.full()) {
                if (item.kind == item_kind::text)
                    check_text_line({item.text, item.line}, path_, faults_.reading);
                continue;
            }
            if (item.kind == item_kind::text) {
                watch_text(item.text, item.line);
                text(item.text, item.line);
                if (pending_ != 0)
                    hand_on(); // its text is the item's, needed only for the call
            } else {
                command(item);
            }
        }
        end_message();
    }

    void command(const script_item& item);

    void declare(const script_item& item);
    void add_table(const script_item& item);
    void activate(const script_item& item);
    void jump(const script_item& item);
    void create_pointer(const script_item& item);
    void write(const script_item& item);

private:
    // A declared table variable; its table once #ADDTBL has loaded one.
    struct table_slot {
        std::shared_ptr<const compiled_table> table;
        bool failed = false; // its #ADDTBL was refused, and said why
    };

    // A declared pointer variable; its offsetting once #CREATEPTR has made it.
    struct pointer_slot {
        bool created = false;
        std::int64_t offsetting = 0;
    };

    void fail(unsigned line, const std::string& what) { faults_.add(fault_at(path_, line, what)); }
    // A block of this script is open: its #JMP has come.
    bool in_block() const { return in_block_; }

    // Whether the text lines after the last offset comment are each as
    // the original comments above them have it (model_message::state).
    // The original's comments come before the first text line; a comment
    // after that (a heading) is not one of them. The watch starts at each
    // offset comment.
    void watch_original(std::string_view text)
    {
        if (watched_ && watch_lines_ == 0)
            originals_.push_back(text);
    }
    void watch_text(std::string_view text, unsigned line)
    {
        if (!watched_)
            return;
        if (watch_lines_ == 0)
            watch_first_ = line;
        same_ = same_ && watch_lines_ < originals_.size() && originals_[watch_lines_] == text;
        ++watch_lines_;
    }
    // The open message's lines that are pending go to the planner, with
    // what the watch says of them so far; its next lines go on it.
    void hand_on()
    {
        if (!in_block_)
            return;
        message_.script_lines = {lines_.data(), pending_};
        message_.state = watched_ && same_ && watch_lines_ == originals_.size() ? message_state::untranslated
                                                                                : message_state::translated;
        message_.translation_place.line = watch_first_;
        message_.text_lines = static_cast<std::uint32_t>(watch_lines_);
        planner_.add_lines(message_);
        pending_ = 0;
        message_.continued = true;
    }
    // The open message is complete: the next lines are another's, named
    // by no offset comment until one comes.
    void end_message()
    {
        // Unless the last part handed on said all there is to say of it.
        if (pending_ != 0 || !message_.continued || message_.text_lines != watch_lines_)
            hand_on();
        message_.named = false;
        message_.continued = false;
        watched_ = false;
        same_ = true;
        watch_lines_ = 0;
        originals_.clear();
    }

    void text(std::string_view text, unsigned line);
    table_slot* slot(const script_item& item, const std::string& name);
    pointer_slot* pointer(const script_item& item, const std::string& name);
    std::optional<std::uint32_t> offset(const script_item& item, const script_argument& a);

    const std::string& path_;
    std::size_t image_size_;
    const file_reader& read_;
    insert_plan& plan_;
    insert_faults& faults_;
    std::map<std::string, table_slot> tables_;
    std::map<std::string, pointer_slot> pointers_;
    const table_matcher* active_ = nullptr;
    std::size_t source_;      // in plan_.sources
    bool in_block_ = false;
    table_cache* tables_cache_;
    // Why there is no active table has been said: the text lines after it
    // would only say it again, one by one.
    bool no_table_said_ = false;
    translation_planner planner_;
    model_block block_; // the range of the block that the #JMP read opens
    // The open message, and the first `pending_` of lines_ its text lines
    // not yet handed on: fewer than max_insert_errors, since each may add
    // a fault to `reading`.
    model_message message_;
    std::array<model_line, max_insert_errors> lines_;
    std::size_t pending_ = 0;
    // The watch of the last offset comment's text.
    bool watched_ = false;
    bool same_ = true;
    std::size_t watch_lines_ = 0;
    unsigned watch_first_ = 0;
    std::vector<std::string_view> originals_;
};

// A command's name, its arguments and what handles it. `kinds` has a
// letter for each argument: n a name, s a string, x a number, * any of
// them (the handler checks it); the last `optional` may be left out. A
// command that opens a block opens it even when its arguments are wrong,
// so that the text after it is still read for its own faults and never
// joins the block before.
struct command_rule {
    std::string_view name;
    std::string_view kinds;
    std::size_t optional;
    const char* form; // the arguments, as a fault shows them
    void (script_reading::*handle)(const script_item&);
    bool opens_block = false;
};

constexpr command_rule commands[] = {
    {"VAR", "nn", 0, "(Name, TABLE)", &script_reading::declare},
    {"ADDTBL", "sn", 0, "(\"file\", Name)", &script_reading::add_table},
    {"ACTIVETBL", "n", 0, "(Name)", &script_reading::activate},
    {"JMP", "**", 1, "($X) or ($X, $Y)", &script_reading::jump, true},
    {"CREATEPTR", "nsxx", 0, "(Name, \"LINEAR\", OFFSETTING, 32)", &script_reading::create_pointer},
    {"WRITE", "nx", 0, "(Name, $LOCATION)", &script_reading::write},
};

// "#VAR, #ADDTBL, ... and #WRITE".
std::string command_names()
{
    std::string names;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        if (i > 0)
            names += i + 1 == std::size(commands) ? " and " : ", ";
        names += '#';
        names += commands[i].name;
    }
    return names;
}

bool has_kinds(const script_item& item, const command_rule& rule)
{
    const std::vector<script_argument>& a = item.arguments;
    if (a.size() > rule.kinds.size() || a.size() + rule.optional < rule.kinds.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char k = rule.kinds[i];
        argument_kind want = k == 'n' ? argument_kind::name : k == 's' ? argument_kind::string : argument_kind::number;
        if (k != '*' && a[i].kind != want)
            return false;
    }
    return true;
}

void script_reading::command(const script_item& item)
{
    for (const command_rule& rule : commands) {
        if (item.text != rule.name)
            continue;
        if (rule.opens_block) {
            end_message();
            block_ = {};
            block_.place.line = item.line;
            block_.placed = false;
        }
        if (has_kinds(item, rule))
            (this->*rule.handle)(item);
        else
            fail(item.line, "#" + shortened(item.text) + " takes " + rule.form);
        if (rule.opens_block) {
            planner_.open_block(block_);
            in_block_ = true;
        }
        return;
    }
    fail(item.line, "command #" + shortened(item.text) + " is not supported (zividuvu inserts with " +
                        command_names() + " only)");
}

void script_reading::text(std::string_view text, unsigned line)
{
    // Every text of a table is UTF-8, so a line that the table's matches
    // read whole is too: the planner checks any other.
    const text_line whole{text, line};
    if ((!in_block() || !active_) && !check_text_line(whole, path_, faults_.reading))
        return;
    if (!in_block()) {
        fail(line, "text before the first #JMP: Atlas needs an offset to put it at");
        return;
    }
    if (!active_) {
        if (!no_table_said_)
            fail(line, "text with no table active: #ACTIVETBL must come first");
        no_table_said_ = true;
        return;
    }
    lines_[pending_++] = {text, line, watched_ && same_ && watch_lines_ > 0};
}

script_reading::table_slot* script_reading::slot(const script_item& item, const std::string& name)
{
    auto it = tables_.find(name);
    if (it == tables_.end()) {
        fail(item.line, "unknown table variable " + shortened(name) + ": declare it first with #VAR(" +
                            shortened(name) + ", TABLE)");
        return nullptr;
    }
    return &it->second;
}

void script_reading::declare(const script_item& item)
{
    const std::string& name = item.arguments[0].text;
    const std::string& type = item.arguments[1].text;
    if (type != "TABLE" && type != "CUSTOMPOINTER") {
        fail(item.line, "variable type " + shortened(type) + " is not supported: only TABLE and CUSTOMPOINTER are");
        return;
    }
    if ((type == "TABLE" ? pointers_.count(name) : tables_.count(name)) != 0) {
        fail(item.line, "variable " + shortened(name) + " is already declared with another type");
        return;
    }
    if (type == "TABLE")
        tables_.try_emplace(name);
    else
        pointers_.try_emplace(name);
}

script_reading::pointer_slot* script_reading::pointer(const script_item& item, const std::string& name)
{
    auto it = pointers_.find(name);
    if (it == pointers_.end()) {
        fail(item.line, "unknown pointer variable " + shortened(name) + ": declare it first with #VAR(" +
                            shortened(name) + ", CUSTOMPOINTER)");
        return nullptr;
    }
    return &it->second;
}

void script_reading::create_pointer(const script_item& item)
{
    pointer_slot* p = pointer(item, item.arguments[0].text);
    if (!p)
        return;
    if (p->created) {
        fail(item.line, "pointer variable " + shortened(item.arguments[0].text) + " is already created");
        return;
    }
    if (item.arguments[1].text != "LINEAR") {
        fail(item.line, "address type " + quoted_input(item.arguments[1].text) + " is not supported: only \"LINEAR\" is");
        return;
    }
    if (item.arguments[3].number != 32) {
        fail(item.line, "pointer size " + shortened(item.arguments[3].text) +
                            " is not supported: zividuvu writes 32-bit pointers only");
        return;
    }
    p->created = true;
    p->offsetting = item.arguments[2].number;
}

void script_reading::write(const script_item& item)
{
    pointer_slot* p = pointer(item, item.arguments[0].text);
    if (!p)
        return;
    if (!p->created) {
        fail(item.line, "pointer variable " + shortened(item.arguments[0].text) +
                            " was never created: #CREATEPTR must come first");
        return;
    }
    if (!in_block()) {
        fail(item.line, "#WRITE before the first #JMP: there is no text for it to point to");
        return;
    }
    const script_argument& a = item.arguments[1];
    if (a.number < 0 || static_cast<std::uint64_t>(a.number) + 4 > image_size_) {
        fail(item.line, "the pointer at " + shortened(a.text) + " lies outside the image (" +
                            counted(image_size_, "byte", "bytes") + ")");
        return;
    }
    model_pointer to;
    to.location = static_cast<std::uint32_t>(a.number);
    to.offsetting = p->offsetting;
    to.place.line = item.line;
    to.to_next_text = true;
    planner_.add_pointer(to);
}

void script_reading::add_table(const script_item& item)
{
    table_slot* s = slot(item, item.arguments[1].text);
    if (!s)
        return;
    if (s->table) {
        fail(item.line, "table variable " + shortened(item.arguments[1].text) + " already has a table");
        return;
    }
    std::string path = table_path_from_script(path_, item.arguments[0].text);
    std::string content, reason;
    s->failed = true;
    if (!read_(path, content, reason)) {
        fail(item.line, "cannot read the table " + path + ": " + reason);
        return;
    }
    plan_.origins[source_].tables.emplace_back(
        item.arguments[0].text, crc32({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
    if (auto form = binary_table_form(content)) {
        fault f = fault_at(path_, item.line, "the table " + path + " is a binary character table (" + *form +
                                                 "), not a text table");
        f.hint = fault_hint::export_text_table;
        faults_.add(std::move(f));
        return;
    }
    // By its path and text (a text table holds no zero byte): a compiled
    // table keeps its path.
    std::string key = tables_cache_ ? table_cache_key(path, content) : std::string();
    if (tables_cache_) {
        if (auto known = tables_cache_->find(key); known != tables_cache_->end())
            s->table = known->second;
    }
    if (!s->table) {
        auto table = std::make_shared<compiled_table>();
        std::vector<fault> table_errors;
        if (!parse_text_table(content, path, table->table, table_errors)) {
            fail(item.line, "the table " + path + " is malformed:");
            for (fault& e : table_errors)
                faults_.add(std::move(e));
            return;
        }
        table->matcher = std::make_unique<const table_matcher>(table->table);
        s->table = table;
        if (tables_cache_)
            tables_cache_->emplace(std::move(key), table);
    }
    s->failed = false;
}

void script_reading::activate(const script_item& item)
{
    // Text after a refused one would still need a table: no second error
    // there, nor for a table whose #ADDTBL was refused.
    active_ = nullptr;
    planner_.use_table(nullptr);
    no_table_said_ = true;
    table_slot* s = slot(item, item.arguments[0].text);
    if (!s)
        return;
    if (!s->table) {
        if (!s->failed)
            fail(item.line, "table variable " + shortened(item.arguments[0].text) + " has no table: " +
                                "#ADDTBL must load one first");
        return;
    }
    active_ = s->table->matcher.get();
    planner_.use_table(s->table);
    no_table_said_ = false;
}

// A number that can be an offset in the image, or nothing after saying
// what is wrong with it.
std::optional<std::uint32_t> script_reading::offset(const script_item& item, const script_argument& a)
{
    if (a.kind == argument_kind::string) {
        fail(item.line, "the offset " + quoted_input(a.text) + " is a string, not a number");
        return std::nullopt;
    }
    if (a.kind == argument_kind::name) {
        fail(item.line, "the offset " + shortened(a.text) + " is a name, not a number");
        return std::nullopt;
    }
    if (a.number < 0) {
        fail(item.line, "the offset " + shortened(a.text) + " is negative");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(a.number) >= image_size_) {
        fault f = fault_at(path_, item.line, "offset " + shortened(a.text) + " lies past the end of the image (" +
                                                 counted(image_size_, "byte", "bytes") + ")");
        f.hint = fault_hint::grow_offset;
        faults_.add(std::move(f));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(a.number);
}

void script_reading::jump(const script_item& item)
{
    // A bad range leaves the block that command() opened unplaced.
    std::optional<std::uint32_t> first = offset(item, item.arguments[0]);
    std::optional<std::uint32_t> last =
        item.arguments.size() == 2 ? offset(item, item.arguments[1])
                                   : std::optional<std::uint32_t>(static_cast<std::uint32_t>(image_size_ - 1));
    if (!first || !last)
        return;
    if (*last < *first) {
        fail(item.line, "the range " + hex_offset(*first) + "-" + hex_offset(*last) + " ends before it starts");
        return;
    }
    block_.first = *first;
    block_.last = *last;
    block_.placed = true;
}

} // namespace

bool insert_faults::report_to(const std::string& script_path, std::vector<fault>& errors,
                              std::size_t limit)
{
    std::size_t first_error = errors.size();
    for (std::vector<fault>* list : {&reading, &other})
        for (fault& e : *list)
            errors.push_back(std::move(e));
    if (errors.size() - first_error < max_insert_errors && errors.size() - first_error <= limit)
        return false;
    errors.resize(first_error + std::min(limit, errors.size() - first_error));
    errors.push_back(file_fault(script_path, grouped(max_insert_errors) +
                                                 " errors; the rest of the script was not checked"));
    return true;
}

namespace {

// A script saved in another encoding, or with CR line ends only, would
// give a fault on every line, or none: it is said once, for the file.
std::optional<std::string> script_form_fault(std::string_view script)
{
    if (std::string form = utf16_form(script); !form.empty())
        return "the script is " + form + ": save it as UTF-8";
    if (script.find('\n') == std::string_view::npos && script.find('\r') != std::string_view::npos)
        return "no line feed found: the lines end in CR alone; save the script with LF or CR LF line ends";
    return std::nullopt;
}

} // namespace

void read_script_plan(std::string_view script, const std::string& script_path,
                      std::size_t image_size, const file_reader& read, insert_plan& plan,
                      insert_faults& faults, std::size_t free_room, table_cache* tables)
{
    if (auto bad = script_form_fault(script)) {
        faults.add(fault_at(script_path, 1, *bad));
        return;
    }
    // Every line that is not valid UTF-8 is a fault of its own, so a valid
    // script is never walked twice. A Shift-JIS one is said once, for the
    // file, and what its reading added is taken back.
    std::size_t blocks = plan.blocks.size(), writes = plan.writes.size(), sources = plan.sources.size();
    std::size_t reading = faults.reading.size(), other = faults.other.size(), warnings = faults.warnings.size();
    script_reading(script_path, image_size, read, plan, faults, free_room, tables).run(script);
    if ((faults.reading.size() == reading && faults.other.size() == other) || !is_shift_jis(script))
        return;
    plan.blocks.resize(blocks);
    plan.writes.resize(writes);
    plan.sources.resize(sources);
    plan.origins.resize(sources);
    faults.reading.resize(reading);
    faults.other.resize(other);
    faults.warnings.resize(warnings);
    faults.add(fault_at(script_path, 1, "the script is Shift-JIS, not UTF-8: save it as UTF-8"));
}

void check_plan(const insert_plan& plan, const std::string& script_path, std::size_t image_size,
                insert_faults& faults, std::span<const std::uint8_t> old_image)
{
    const plan_view v{plan, script_path, image_size, old_image};
    for (auto check : {check_blocks_in_image, check_writes_in_image, check_writes_outside_blocks,
                       check_writes_apart, check_blocks_fit, check_blocks_apart})
        check(v, faults);
}

std::vector<std::uint8_t> lay_down_plan(const insert_plan& plan, std::span<const std::uint8_t> rom,
                                        std::vector<pointer_report>& pointers)
{
    std::vector<std::uint8_t> image(rom.begin(), rom.end());
    for (const plan_block& b : plan.blocks) {
        if (!b.placed)
            continue;
        auto at = image.begin() + std::ptrdiff_t{b.first};
        at = std::copy(b.bytes.begin(), b.bytes.end(), at);
        std::fill(at, image.begin() + std::ptrdiff_t{b.last} + 1, std::uint8_t{0});
    }
    pointers.clear();
    for (const plan_write& w : plan.writes) {
        pointer_report r{w.line, w.location, 0, w.value(plan.blocks), w.target(plan.blocks), w.source};
        for (int k = 0; k < 4; ++k) {
            r.old_value |= std::uint32_t{image[w.location + k]} << (8 * k);
            image[w.location + k] = static_cast<std::uint8_t>(r.new_value >> (8 * k));
        }
        pointers.push_back(r);
    }
    return image;
}

std::string table_path_from_script(const std::string& script_path, const std::string& table)
{
    if (is_absolute_path(table))
        return table;
    return script_path.substr(0, folder_length(script_path)) + table;
}

namespace {

// `part`'s blocks and writes added to `plan` as those of the source `path`.
void append_plan(insert_plan& plan, insert_plan&& part, const std::string& path)
{
    const std::size_t source = plan.sources.size(), first = plan.blocks.size();
    plan.sources.push_back(path);
    plan.origins.resize(plan.sources.size());
    for (plan_block& b : part.blocks) {
        b.source = source;
        plan.blocks.push_back(std::move(b));
    }
    for (plan_write& w : part.writes) {
        w.block += first;
        w.source = source;
        plan.writes.push_back(w);
    }
    part = {};
}

} // namespace

bool insert_scripts(std::span<const script_file> scripts, std::span<const std::uint8_t> rom,
                    const file_reader& read, const insert_options& options, insertion& result,
                    std::vector<fault>& errors, std::vector<fault>& warnings)
{
    result = {};
    insert_plan plan;
    bool good = true;
    bool cut = false; // a script's faults were cut at the limit
    const std::size_t errors_before = errors.size();
    std::string all_paths;
    std::size_t free_room = 0;
    for (const free_range& r : options.free)
        free_room += std::size_t{r.last} - r.first + 1;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const script_file& s = scripts[i];
        insert_faults faults;
        const std::size_t first_block = plan.blocks.size();
        if (s.plan) {
            append_plan(plan, std::move(*s.plan), s.path);
        } else {
            read_script_plan(s.text, s.path, rom.size(), read, plan, faults, free_room, options.tables);
            check_unchanged_text(plan, first_block, s.path, rom, faults);
            check_cut_short(plan, first_block, s.text, s.path, rom, faults);
        }
        if (options.read_done)
            options.read_done(i);
        warnings.insert(warnings.end(), faults.warnings.begin(), faults.warnings.end());
        good = good && faults.empty();
        cut = faults.report_to(s.path, errors) || cut;
        all_paths += (all_paths.empty() ? "" : ", ") + s.path;
    }
    insert_faults faults;
    // The text as it will be written, wrapped and then measured, before
    // anything counts its bytes. Each block's box is learned once, from the
    // original, for the wrap, the measure and the report alike.
    widths_by_table widths;
    std::vector<std::size_t> learned;
    if (good && ((options.wrap && options.wrap->columns == 0) || (options.columns_learned && !options.columns)))
        learned = learned_boxes(plan, rom, widths);
    learned.resize(plan.blocks.size());
    std::vector<wrapped_line> wrapped;
    if (good && options.wrap)
        wrap_plan(plan, rom, *options.wrap, learned, widths, all_paths, faults, wrapped);
    if (good && faults.empty() && (options.columns || options.columns_learned))
        measure_plan(plan, rom, options.columns, learned, widths, all_paths, warnings);
    // Moved before the check, so that it finds no block past its range
    // but those whose chains could not move; why they could not comes after.
    std::vector<fault> unmoved;
    const std::size_t script_blocks = plan.blocks.size();
    if (good && !options.free.empty()) {
        check_free_ranges(plan, options.free, all_paths, rom.size(), faults);
        if (faults.empty())
            relocate_plan(plan, options.free, all_paths, rom, result.relocation, unmoved);
    }
    check_plan(plan, all_paths, rom.size(), faults, rom);
    for (fault& f : unmoved)
        faults.add(std::move(f));
    if (!good || !faults.empty()) {
        // The faults of the scripts' reading and of the plan share the
        // limit: once a script's were cut, the rest was not checked.
        if (!cut)
            faults.report_to(all_paths, errors,
                             max_insert_errors - std::min(max_insert_errors, errors.size() - errors_before));
        result = {};
        return false;
    }
    result.image = lay_down_plan(plan, rom, result.pointers);
    result.blocks = pair_plan(plan, script_blocks, rom, result.image);
    if (!plan.writes.empty())
        warn_of_splits(plan, result.blocks, all_paths, warnings);
    // The reports are those of the placed blocks, in order.
    if (options.wrap || options.columns_learned)
        for (std::size_t i = 0, r = 0; i < script_blocks && r < result.blocks.size(); ++i) {
            if (!plan.blocks[i].placed)
                continue;
            block_report& report = result.blocks[r++];
            const std::size_t given = options.wrap ? options.wrap->columns : options.columns;
            report.box = given && plan.blocks[i].table ? given : learned[i];
            report.box_learned = options.wrap ? options.wrap->columns == 0 : !options.columns;
            report.box_lines = options.wrap ? options.wrap->lines : 0;
        }
    for (std::size_t i = 0; i < script_blocks; ++i) {
        const plan_block& b = plan.blocks[i];
        if (!b.placed)
            continue;
        std::span<const std::uint8_t> old = rom.subspan(b.first, b.room());
        std::size_t old_end = old.size();
        while (old_end > 0 && old[old_end - 1] == 0x00)
            --old_end;
        if (b.bytes.size() < old_end) {
            unsigned after = b.line;
            for (const plan_text& t : b.texts)
                after = std::max(after, t.line);
            result.relocation.laid_fills.push_back(
                {after, old_end - b.bytes.size(), static_cast<std::uint32_t>(b.first + b.bytes.size())});
        }
    }
    result.relocation.laid_wraps = std::move(wrapped);
    result.sources = plan.sources;
    result.unlike_origin.resize(plan.sources.size());
    for (const block_report& r : result.blocks)
        if (!r.unknown_comments.empty() && !result.unlike_origin[r.source])
            result.unlike_origin[r.source] = origin_difference(plan, r.source, rom);
    if (options.laid_plan)
        *options.laid_plan = std::move(plan);
    return true;
}

bool insert_script(std::string_view script, const std::string& script_path,
                   std::span<const std::uint8_t> rom, const file_reader& read, insertion& result,
                   std::vector<fault>& errors, std::span<const free_range> free, table_cache* tables)
{
    const script_file file{script, script_path};
    std::vector<fault> warnings;
    insert_options options;
    options.free = free;
    options.tables = tables;
    return insert_scripts({&file, 1}, rom, read, options, result, errors, warnings);
}
