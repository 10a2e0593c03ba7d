#include "insert_job.hpp"
#include "exit_status.hpp"
#include "fault_words.hpp"
#include "file_io.hpp"
#include "heap.hpp"
#include "image_digest.hpp"
#include "inserter.hpp"
#include "number_text.hpp"
#include "patch.hpp"
#include "plan_box.hpp"
#include "rom_file.hpp"
#include "diagnostics.hpp"
#include "insertion_report.hpp"
#include "mapped_file.hpp"
#include "output_files.hpp"
#include "po_source.hpp"
#include "whole_file.hpp"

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

// The patch from `old_image` to the insertion's image in the format its
// path names, or nothing after reporting why it cannot be made.
bool make_patch(const char* path, patch_format format, std::span<const std::uint8_t> old_image,
                const insertion& result, const image_digest& before, const image_digest& after,
                std::vector<std::uint8_t>& patch)
{
    const std::span<const std::uint8_t> new_image = result.image;
    if (format == patch_format::bps) {
        patch = make_bps(old_image, new_image, moves_of(result), bps_crcs{before.crc, after.crc});
        return true;
    }
    if (auto bad = make_ips(old_image, new_image, patch)) {
        report_failure(std::string(path) + ": " + *bad);
        return false;
    }
    return true;
}

constexpr char nothing_written[] = "nothing written: give --output or --patch";

// The last line of a check that failed: it says so, and how badly.
void write_failed_check(std::size_t faults, bool cut)
{
    std::printf("%s fault%s%s; nothing written\n", grouped(faults).c_str(), faults == 1 ? "" : "s",
                cut ? " or more" : "");
}

// Reads each script of --insert into `scripts`: a script of a MiB or more
// mapped where nothing keeps it past its reading, a smaller one read into
// `texts`, a PO file read against the ROM `image` into the plan of its
// translations in `pos`. Returns false after reporting why one cannot be
// read.
bool read_scripts(const command_line& line, bool check_only, std::span<const std::uint8_t> image,
                  mapped_files& mapped, std::vector<file_bytes>& texts,
                  std::vector<std::optional<po_translation>>& pos, std::vector<script_file>& scripts)
{
    std::string reason;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const char* path = line.insert_scripts[i];
        if (is_po_path(path)) {
            pos[i].emplace();
            if (!read_po_translation(line, path, image, *pos[i])) {
                if (check_only && pos[i]->faults && !stream_barred(stdout))
                    write_failed_check(pos[i]->faults, false);
                return false;
            }
            scripts.push_back({{}, path, &pos[i]->plan});
            continue;
        }
        if (!line.laid_script_path) {
            std::uint64_t size = 0;
            whole_read outcome;
            input_file f = open_whole_file(path, max_text_size, size, reason, outcome);
            if (!f) {
                report_failure("cannot read " + std::string(path) + ": " + reason);
                return false;
            }
            std::string_view text;
            cut_short_words words;
            failure_bytes b = failure_bytes_of("cannot read " + std::string(path) + ": it was cut short while it was read");
            words.to_output = std::move(b.to_output);
            words.to_error = std::move(b.to_error);
            words.status = exit_failure;
            if (mapped.map(i, f.get(), static_cast<std::size_t>(size), std::move(words), text)) {
                scripts.push_back({text, path});
                continue;
            }
        }
        if (read_whole_file(path, max_text_size, texts[i], reason) != whole_read::done) {
            report_failure("cannot read " + std::string(path) + ": " + reason);
            return false;
        }
        scripts.push_back({{texts[i].data(), texts[i].size()}, path});
    }
    return true;
}

} // namespace

int write_insertion(const command_line& line)
{
    keep_heap_for_large_buffers();
    // Until the scripts are read, not every input is known.
    warnings_held held;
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
    if (read_whole_file(line.rom_path, max_image_size, rom, reason) != whole_read::done) {
        report_failure("cannot read " + std::string(line.rom_path) + ": " + reason);
        return exit_failure;
    }
    std::vector<file_bytes> texts(line.insert_scripts.size());
    mapped_files mapped;
    // A PO file becomes the plan of its translations.
    std::vector<std::optional<po_translation>> pos(texts.size());
    std::vector<script_file> scripts;
    if (!read_scripts(line, check_only, as_bytes(rom), mapped, texts, pos, scripts))
        return exit_failure;
    // The patch goes from the image as it was to the grown one.
    const std::size_t old_size = rom.size();
    if (line.grow_size) {
        if (*line.grow_size < old_size) {
            report_failure("option --grow: " + counted(*line.grow_size, "byte", "bytes") + " is less than the " +
                           grouped(old_size) + " of " + line.rom_path +
                           ": zividuvu never cuts an image");
            return exit_failure;
        }
        rom.resize(*line.grow_size, static_cast<char>(0xFF));
    }
    const std::span<const std::uint8_t> old_rom = as_bytes(rom).first(old_size);
    warn_of_header(old_rom, line.rom_path);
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
    std::vector<fault> errors, warnings;
    auto read_table = [&](const std::string& path, std::string& content, std::string& reason) {
        inputs.push_back({"a table the script loads", path});
        return read_whole_file(path, max_text_size, content, reason) == whole_read::done;
    };
    // A script, read into the plan, is let go before the new image is made,
    // unless the laid-down script is made from it.
    auto read_done = [&](std::size_t i) {
        if (!pos[i] && !line.laid_script_path)
            file_bytes().swap(texts[i]);
        mapped.release(i);
    };
    insert_options options{line.columns, free, read_done};
    options.columns_learned = line.columns_learned;
    box_rule wrap{line.wrap_columns, line.wrap_lines, line.wrap_line_code, line.wrap_page_code};
    if (line.wrap)
        options.wrap = &wrap;
    // The laid-down script of a PO file is written from the plan: there is
    // no script text.
    insert_plan laid_plan;
    if (line.laid_script_path && pos.front())
        options.laid_plan = &laid_plan;
    bool good = insert_scripts(scripts, as_bytes(rom), read_table, options, result, errors, warnings);
    held.release();
    for (const fault& w : warnings)
        warn(worded(w));
    if (!good) {
        for (fault& e : errors) {
            // Text that does not fit may move, given room.
            if (line.free_ranges.empty() && e.kind == fault_kind::block_overflow)
                e.hint = fault_hint::free_space;
            report_failure(worded(e));
        }
        // insert_faults::report_to ends a list it cut with a line of its own.
        bool cut = !errors.empty() && errors.back().what.ends_with("; the rest of the script was not checked");
        if (check_only && !stream_barred(stdout))
            write_failed_check(errors.size() - cut, cut);
        return exit_failure;
    }
    for (std::size_t s = 0; s < pos.size(); ++s)
        if (pos[s])
            report_po(*pos[s], line.insert_scripts[s]);
    if (check_only) {
        write_report(result, line.verbose);
        std::puts(nothing_written);
        return exit_ok;
    }
    if (!outputs_stand_apart(line, inputs))
        return exit_failure;
    // The digests the report ends with; a BPS patch holds the CRCs too.
    image_digest before, after;
    digest_images(old_rom, result.image, before, after);
    std::vector<std::uint8_t> patch;
    if (line.patch_path && !make_patch(line.patch_path, format, old_rom, result, before, after, patch))
        return exit_failure;

    std::string laid;
    if (line.laid_script_path) {
        if (pos.front()) {
            if (!write_po_laid_script(line, laid_plan, old_rom, result.relocation.chains, laid))
                return exit_failure;
        } else {
            const std::vector<laid_line> wraps = wrapped_lines(scripts.front().text, 0, result.relocation.laid_wraps);
            laid = write_laid_script(scripts.front().text, result.relocation.laid_chains,
                                     result.relocation.laid_ranges, result.relocation.laid_fills, wraps);
        }
    }
    // The patch first: should the image then fail, the patch left behind
    // still turns the old image into the new one.
    std::vector<output_file> outputs;
    if (line.patch_path)
        outputs.push_back({line.patch_path, patch});
    if (line.output_path)
        outputs.push_back({line.output_path, result.image});
    if (line.laid_script_path)
        outputs.push_back({line.laid_script_path, {reinterpret_cast<const std::uint8_t*>(laid.data()), laid.size()}});
    if (!replace_outputs(outputs))
        return exit_failure;
    write_report(result, line.verbose);
    if (line.output_path)
        std::printf("wrote %s: %s\n", line.output_path, counted(result.image.size(), "byte", "bytes").c_str());
    if (line.patch_path) {
        bool same = old_rom.size() == result.image.size() &&
                    std::equal(result.image.begin(), result.image.end(), old_rom.begin());
        std::printf("wrote %s: %s%s\n", line.patch_path, counted(patch.size(), "byte", "bytes").c_str(),
                    same ? "; the image did not change, so the patch is empty" : "");
    }
    if (line.laid_script_path)
        std::printf("wrote %s: %s\n", line.laid_script_path, counted(laid.size(), "byte", "bytes").c_str());
    write_digests(line.rom_path, line.output_path, before, after);
    return exit_ok;
}
