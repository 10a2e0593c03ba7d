/*
 * Guards and writes the files a run produces: one function refuses outputs that coincide with an
 * input or with each other, the other replaces the files in stages. Both report their own failure
 * and return false, so a caller need only stop.
 */
#include "output_files.hpp"
#include "atomic_file.hpp"
#include "diagnostics.hpp"
#include "file_io.hpp"

#include <optional>

// Paths that were not given are skipped. Each output is compared with the inputs and the outputs
// before it, so every pair of outputs is tested once.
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

// All files are started and written, then all flushed, then committed one by one. A failure in the
// first two stages returns before any commit() has run.
bool replace_outputs(const std::vector<output_file>& outputs)
{
    for (const output_file& o : outputs)
        for (const std::string& left : leftover_temporaries(o.path))
            warn(display_text(left.c_str()) + ": left by a zividuvu run killed while it wrote " + display_text(o.path) +
                 " (or written by one now); remove it once no run writes there");
    // One replacement per output, at the same index, kept alive across all three stages.
    std::vector<file_replacement> files(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::optional<std::string> bad = files[i].start(outputs[i].path);
        if (!bad)
            bad = files[i].write(outputs[i].bytes);
        if (bad) {
            report_failure(*bad);
            return false;
        }
    }
    for (file_replacement& f : files)
        if (auto bad = f.flush()) {
            report_failure(*bad);
            return false;
        }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (auto bad = files[i].commit()) {
            // Commits already made are not undone, so the message names them: if the third fails,
            // it ends in "; A and B written".
            std::string written;
            for (std::size_t j = 0; j < i; ++j)
                written += std::string(j == 0 ? "; " : " and ") + outputs[j].path;
            report_failure(*bad + written + (written.empty() ? "" : " written"));
            return false;
        }
    return true;
}
