#include "insert_job.hpp"
#include "atomic_file.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "image_digest.hpp"
#include "inserter.hpp"
#include "insertion_report.hpp"
#include "number_text.hpp"
#include "patch.hpp"
#include "plan_box.hpp"
#include "po_job.hpp"
#include "report.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// An allocator that leaves the bytes it makes unset, so that a buffer sized
// for a file is not first cleared only to be read over. On Linux a large
// one has its pages made in one call, not one fault at a time as the read
// first writes to each.
template <class T>
struct unset_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = unset_allocator<U>;
    };
    unset_allocator() = default;
    template <class U>
    unset_allocator(const unset_allocator<U>&) noexcept {}
#if defined(__linux__)
    static constexpr std::size_t made_at_once = std::size_t{1} << 20; // bytes, and more
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) >= made_at_once) {
            void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                             -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) >= made_at_once)
            ::munmap(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
#endif
    template <class U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};
using file_bytes = std::vector<char, unset_allocator<char>>;

// The largest inputs: an image's offsets are 32-bit, and a script or a
// table beyond a gibibyte is no text anyone wrote.
constexpr std::uint64_t max_image_size = std::uint64_t{1} << 32;
constexpr std::uint64_t max_text_size = std::uint64_t{1} << 30;

// Opens the file at the UTF-8 `path` to be read whole, a regular file of
// at most `max_size` bytes (its size in `size`). Standard output is no
// input: a redirection onto the file has emptied it or would write into
// it.
input_file open_input(const std::string& path, std::uint64_t max_size, std::uint64_t& size, std::string& reason)
{
    input_file f(open_whole_input(path.c_str(), max_size, size, reason));
    if (f && is_standard_output(f.get())) {
        reason = "it is the file standard output writes to";
        return {};
    }
    return f;
}

// Reads the whole file at `path`, as open_input opens it.
template <class Buffer>
bool read_input(const std::string& path, std::uint64_t max_size, Buffer& content, std::string& reason)
{
    std::uint64_t size = 0;
    input_file f = open_input(path, max_size, size, reason);
    if (!f)
        return false;
    // Read straight into place: a script or an image is held once, never
    // copied through a growing buffer.
    content.resize(static_cast<std::size_t>(size));
    content.resize(std::fread(content.data(), 1, content.size(), f.get()));
    if (std::ferror(f.get())) {
        reason = "read error";
        return false;
    }
    return true;
}

#if defined(__linux__)
// A script of a MiB or more is mapped rather than read: its pages are the
// file's own in the page cache, none cleared and no copy made of them. A
// mapping lives only while its script is read into the plan, before any
// output is made. Should another program cut the file short meanwhile,
// the bytes past its new end are gone and reading them raises SIGBUS: the
// run then ends with the line a failed read gives, and status 1.
struct script_mapping {
    const char* data = nullptr;
    std::size_t size = 0;
    failure_bytes failure; // told where its pages are gone
};

class mapped_scripts {
public:
    static constexpr std::size_t mapped_from = std::size_t{1} << 20;
    static constexpr std::size_t most = 16;

    ~mapped_scripts()
    {
        for (std::size_t i = 0; i < most; ++i)
            release(i);
    }

    // Maps the open file `f` of `size` bytes as script `i` (below `most`),
    // or returns false to have it read.
    bool map(std::size_t i, std::FILE* f, std::size_t size, const std::string& path, std::string_view& text)
    {
        if (size < mapped_from || i >= most)
            return false;
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(f), 0);
        if (m == MAP_FAILED)
            return false;
        if (!guarded_) {
            struct sigaction on_bus {};
            on_bus.sa_sigaction = cut_short;
            on_bus.sa_flags = SA_SIGINFO;
            sigemptyset(&on_bus.sa_mask);
            if (::sigaction(SIGBUS, &on_bus, &before_) != 0) {
                ::munmap(m, size);
                return false;
            }
            guarded_ = true;
        }
        script_mapping& to = mappings[i];
        to.failure = failure_bytes_of("cannot read " + path + ": it was cut short while it was read");
        to.size = size;
        to.data = static_cast<const char*>(m);
        text = {to.data, size};
        return true;
    }

    void release(std::size_t i)
    {
        if (i >= most || !mappings[i].data)
            return;
        ::munmap(const_cast<char*>(mappings[i].data), mappings[i].size);
        mappings[i].data = nullptr;
        bool any = false;
        for (const script_mapping& m : mappings)
            any = any || m.data;
        if (!any && guarded_) {
            ::sigaction(SIGBUS, &before_, nullptr);
            guarded_ = false;
        }
    }

private:
    // Read by the handler: set before the guard goes up, changed only
    // between reads of the mappings.
    static inline script_mapping mappings[most];
    static inline bool guarded_ = false;
    static inline struct sigaction before_ {};

    static void put(int fd, const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    static void cut_short(int, siginfo_t* info, void*)
    {
        const char* at = static_cast<const char*>(info->si_addr);
        for (const script_mapping& m : mappings)
            if (m.data && at >= m.data && at < m.data + m.size) {
                put(1, m.failure.to_output);
                put(2, m.failure.to_error);
                ::_exit(exit_failure);
            }
        // Not a mapped script's page: the signal's own end.
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
};
#endif

// A file the run reads or writes, by its role in a message.
struct role {
    const char* name;
    std::string path;
};

// An output that is an input, or the other output, would be lost or would
// destroy what it is made from: one line naming both roles.
bool outputs_stand_apart(const command_line& line, const std::vector<role>& inputs)
{
    std::vector<role> outputs;
    if (line.output_path)
        outputs.push_back({"the output", line.output_path});
    if (line.patch_path)
        outputs.push_back({"the patch", line.patch_path});
    if (line.laid_script_path)
        outputs.push_back({"the laid-down script", line.laid_script_path});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::vector<role> others = inputs;
        others.insert(others.end(), outputs.begin(), outputs.begin() + static_cast<std::ptrdiff_t>(i));
        for (const role& other : others)
            if (same_file(outputs[i].path, other.path)) {
                report_failure("zividuvu: " + display_text(outputs[i].path.c_str()) + ": " + outputs[i].name +
                               " is " + other.name);
                return false;
            }
    }
    return true;
}

} // namespace

bool read_input_file(const std::string& path, std::string& content, std::string& reason)
{
    return read_input(path, max_text_size, content, reason);
}

namespace {

std::span<const std::uint8_t> as_bytes(const file_bytes& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Where the insertion moved text, old offset to new: where a BPS patch
// finds its copies first.
std::vector<bps_move> moves_of(const insertion& result)
{
    std::vector<bps_move> moves;
    for (const block_report& b : result.blocks)
        for (const moved_run& m : moved_runs(b.moved))
            moves.push_back({static_cast<std::size_t>(std::int64_t{m.old_first} + m.by), m.old_first});
    for (const chain_report& c : result.relocation.chains)
        moves.push_back({c.address, c.first_message});
    std::sort(moves.begin(), moves.end(), [](const bps_move& a, const bps_move& b) { return a.target < b.target; });
    return moves;
}

// The patch from `old_image` to `new_image` in the format its path names,
// or nothing after reporting why it cannot be made.
bool make_patch(const char* path, patch_format format, std::span<const std::uint8_t> old_image,
                const insertion& result, std::vector<std::uint8_t>& patch)
{
    const std::span<const std::uint8_t> new_image = result.image;
    if (format == patch_format::bps) {
        patch = make_bps(old_image, new_image, moves_of(result));
        return true;
    }
    if (auto bad = make_ips(old_image, new_image, patch)) {
        report_failure(std::string(path) + ": " + *bad);
        return false;
    }
    return true;
}

// A PO file's counts, and its lines in the report in place of the
// script's.
void report_po(const po_script& po, const char* path, insertion& result, std::size_t source)
{
    for (block_report& b : result.blocks)
        if (b.source == source) {
            b.line = po_line_of(po, b.line);
            for (unsigned& l : b.unknown_comments)
                l = po_line_of(po, l);
        }
    for (pointer_report& p : result.pointers)
        if (p.source == source)
            p.line = po_line_of(po, p.line);
    std::printf("%s: %s entr%s translated, %s fuzzy (kept as they were), %s untranslated\n", path,
                grouped(po.translated).c_str(), po.translated == 1 ? "y" : "ies", grouped(po.fuzzy).c_str(),
                grouped(po.untranslated).c_str());
}

// The lines a release page quotes: what a player's dump must be, and
// what the patch makes of it.
void write_digests(const command_line& line, std::span<const std::uint8_t> clean,
                   std::span<const std::uint8_t> patched)
{
    image_digest before, after;
    digest_images(clean, patched, before, after);
    std::printf("clean image (%s): CRC-32 %08lX, SHA-1 %s\n", display_text(line.rom_path).c_str(), static_cast<unsigned long>(before.crc),
                hex_digest(before.sha).c_str());
    std::printf("patched image%s%s%s: CRC-32 %08lX, SHA-1 %s\n", line.output_path ? " (" : "",
                line.output_path ? display_text(line.output_path).c_str() : "", line.output_path ? ")" : "",
                static_cast<unsigned long>(after.crc), hex_digest(after.sha).c_str());
}

constexpr char nothing_written[] = "nothing written: give --output or --patch";

// A fault that a block's text does not fit its range.
bool is_overflow(const std::string& fault)
{
    std::size_t at = fault.find(": the text of the block ");
    return at != std::string::npos && fault.find(" more than its ", at) != std::string::npos &&
           fault.find(", up to its first message with a #WRITE", at) == std::string::npos;
}

// The last line of a check that failed: it says so, and how badly.
void write_failed_check(std::size_t faults, bool cut)
{
    std::printf("%s fault%s%s; nothing written\n", grouped(faults).c_str(), faults == 1 ? "" : "s",
                cut ? " or more" : "");
}

} // namespace

int write_insertion(const command_line& line)
{
    const bool check_only = !line.output_path && !line.patch_path;
    std::vector<role> inputs = {{"the ROM image", line.rom_path}};
    for (const char* path : line.insert_scripts)
        inputs.push_back({is_po_path(path) ? "the PO file" : "the script", path});
    if (std::any_of(line.insert_scripts.begin(), line.insert_scripts.end(), is_po_path))
        inputs.push_back({"the table", line.text_table_path ? line.text_table_path : line.table_path});
    if (!outputs_stand_apart(line, inputs))
        return exit_failure;
    // The same script twice would only overlap itself, block by block.
    for (std::size_t i = 2; i < inputs.size(); ++i)
        for (std::size_t j = 1; j < i && i <= line.insert_scripts.size(); ++j)
            if (same_file(inputs[i].path, inputs[j].path)) {
                report_failure("zividuvu: " + display_text(inputs[i].path.c_str()) + ": " + inputs[i].name +
                               " is given twice");
                return exit_failure;
            }
    file_bytes rom;
    std::string reason;
    if (!read_input(line.rom_path, max_image_size, rom, reason)) {
        report_failure("cannot read " + std::string(line.rom_path) + ": " + reason);
        return exit_failure;
    }
    std::vector<file_bytes> texts(line.insert_scripts.size());
#if defined(__linux__)
    mapped_scripts mapped;
#endif
    // A PO file becomes the script of its translations.
    std::vector<std::optional<po_script>> pos(texts.size());
    std::vector<script_file> scripts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (is_po_path(line.insert_scripts[i])) {
            pos[i].emplace();
            if (!script_from_po(line, line.insert_scripts[i], *pos[i])) {
                if (check_only && pos[i]->faults)
                    write_failed_check(pos[i]->faults, false);
                return exit_failure;
            }
            scripts.push_back({pos[i]->text, line.insert_scripts[i]});
            continue;
        }
#if defined(__linux__)
        // Mapped where nothing keeps the script past its reading.
        if (!line.laid_script_path) {
            std::uint64_t size = 0;
            input_file f = open_input(line.insert_scripts[i], max_text_size, size, reason);
            if (!f) {
                report_failure("cannot read " + std::string(line.insert_scripts[i]) + ": " + reason);
                return exit_failure;
            }
            std::string_view text;
            if (mapped.map(i, f.get(), static_cast<std::size_t>(size), line.insert_scripts[i], text)) {
                scripts.push_back({text, line.insert_scripts[i]});
                continue;
            }
        }
#endif
        if (!read_input(line.insert_scripts[i], max_text_size, texts[i], reason)) {
            report_failure("cannot read " + std::string(line.insert_scripts[i]) + ": " + reason);
            return exit_failure;
        }
        scripts.push_back({{texts[i].data(), texts[i].size()}, line.insert_scripts[i]});
    }
    // The patch goes from the image as it was to the grown one.
    const std::size_t old_size = rom.size();
    if (line.grow_size) {
        if (*line.grow_size < old_size) {
            report_failure("option --grow: " + std::to_string(*line.grow_size) + " bytes is less than the " +
                           std::to_string(old_size) + " of " + line.rom_path +
                           ": zividuvu never cuts an image");
            return exit_failure;
        }
        rom.resize(*line.grow_size, static_cast<char>(0xFF));
    }
    const std::span<const std::uint8_t> old_rom = as_bytes(rom).first(old_size);
    // A patch's name is checked before the script is read into the image:
    // a run that cannot write its patch does no work.
    patch_format format = patch_format::bps;
    if (line.patch_path) {
        if (auto bad = patch_format_for_path(line.patch_path, format)) {
            report_failure(*bad);
            return exit_failure;
        }
    }
    std::vector<free_range> free;
    for (const rom_range& r : line.free_ranges)
        free.push_back({r.first, r.last});
    insertion result;
    std::vector<std::string> errors, warnings;
    auto read_table = [&](const std::string& path, std::string& content, std::string& reason) {
        for (std::size_t i = 0; i < pos.size(); ++i)
            if (pos[i] && path == table_path_from_script(line.insert_scripts[i], po_table_name)) {
                content = pos[i]->table;
                return true;
            }
        inputs.push_back({"a table the script loads", path});
        return read_input(path, max_text_size, content, reason);
    };
    // A script, read into the plan, is let go before the new image is made,
    // unless the laid-down script is made from it.
    auto read_done = [&](std::size_t i) {
        if (!pos[i] && !line.laid_script_path)
            file_bytes().swap(texts[i]);
#if defined(__linux__)
        mapped.release(i);
#endif
    };
    insert_options options{line.columns, free, read_done};
    options.columns_learned = line.columns_learned;
    box_rule wrap{line.wrap_columns, line.wrap_lines, line.wrap_line_code, line.wrap_page_code};
    if (line.wrap)
        options.wrap = &wrap;
    bool good = insert_scripts(scripts, as_bytes(rom), read_table, options, result, errors, warnings);
    // A PO file's faults name its own lines.
    auto in_po = [&](std::string text) {
        for (std::size_t i = 0; i < pos.size(); ++i)
            if (pos[i])
                text = po_fault(*pos[i], line.insert_scripts[i], text);
        return text;
    };
    for (const std::string& w : warnings)
        warn(in_po(w));
    if (!good) {
        // Text that does not fit may move, given room.
        for (const std::string& e : errors)
            report_failure(in_po(e) + (line.free_ranges.empty() && is_overflow(e)
                                           ? "; free space named with --free=FIRST:LAST can take the rest"
                                           : ""));
        // insert_faults::report_to ends a list it cut with a line of its own.
        bool cut = !errors.empty() && errors.back().ends_with("; the rest of the script was not checked");
        if (check_only)
            write_failed_check(errors.size() - cut, cut);
        return exit_failure;
    }
    for (std::size_t s = 0; s < result.sources.size() && s < pos.size(); ++s)
        if (pos[s])
            report_po(*pos[s], line.insert_scripts[s], result, s);
    if (check_only) {
        write_insertion_report(result, line.verbose);
        std::puts(nothing_written);
        return exit_ok;
    }
    if (!outputs_stand_apart(line, inputs))
        return exit_failure;
    std::vector<std::uint8_t> patch;
    if (line.patch_path && !make_patch(line.patch_path, format, old_rom, result, patch))
        return exit_failure;

    // The patch first: should the image then fail, the patch left behind
    // still turns the old image into the new one.
    if (line.patch_path) {
        if (auto bad = write_file_atomically(line.patch_path, patch)) {
            report_failure(*bad);
            return exit_failure;
        }
    }
    if (line.output_path) {
        if (auto bad = write_file_atomically(line.output_path, result.image)) {
            report_failure(*bad + (line.patch_path ? "; the patch " + std::string(line.patch_path) +
                                                         " was written"
                                                   : std::string()));
            return exit_failure;
        }
    }
    std::string laid;
    if (line.laid_script_path) {
        laid = write_laid_script(scripts.front().text, result.relocation.laid_chains,
                                 result.relocation.laid_ranges, result.relocation.laid_fills);
        if (auto bad = write_file_atomically(line.laid_script_path,
                                             {reinterpret_cast<const std::uint8_t*>(laid.data()), laid.size()})) {
            std::string written;
            for (const char* path : {line.patch_path, line.output_path})
                if (path)
                    written += std::string(written.empty() ? "; " : " and ") + path;
            report_failure(*bad + written + (written.empty() ? "" : " written"));
            return exit_failure;
        }
    }
    write_insertion_report(result, line.verbose);
    if (line.output_path)
        std::printf("wrote %s: %zu bytes\n", line.output_path, result.image.size());
    if (line.patch_path) {
        bool same = old_rom.size() == result.image.size() &&
                    std::equal(result.image.begin(), result.image.end(), old_rom.begin());
        std::printf("wrote %s: %zu bytes%s\n", line.patch_path, patch.size(),
                    same ? "; the image did not change, so the patch is empty" : "");
    }
    if (line.laid_script_path)
        std::printf("wrote %s: %zu bytes\n", line.laid_script_path, laid.size());
    write_digests(line, old_rom, result.image);
    return exit_ok;
}
