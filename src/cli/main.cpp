// zividuvu: writes the message text of a Tovakia ROM image as a Shift-JIS
// listing or as an Atlas script, or its character table as a text table,
// or puts a script back into a copy of it. This file only reads the command
// line and runs the job it names.

#include "exit_status.hpp"
#include "export_job.hpp"
#include "file_io.hpp"
#include "insert_job.hpp"
#include "listing_job.hpp"
#include "options.hpp"
#include "po_job.hpp"
#include "diagnostics.hpp"
#include "script_job.hpp"
#include "texts.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// No job writes a byte into one of its inputs: a standard stream that
// writes to one (`>> tovak.gba`, `2>> s.txt`) fails the run first, the
// line on the other stream.
bool streams_spare_inputs(const command_line& line)
{
    for (const char* path : input_paths(line))
        if (const char* stream = stream_onto_input(path)) {
            if (line.selected == job::insert)
                report_failure("cannot read " + display_text(path) + ": it is the file " + stream + " writes to");
            else
                report_input_is_output(path);
            return false;
        }
    return true;
}

int run(int argc, char** argv)
{
    command_line line;
    std::optional<std::string> error = parse_command_line(argc, argv, line);
    // Jobs whose standard output is data.
    bool data = line.selected == job::script || line.selected == job::export_table || line.selected == job::po;
    if (data)
        keep_failures_off_standard_output();
    if (!streams_spare_inputs(line))
        return exit_failure;
    if (error) {
        report_failure(display_text(error->c_str()));
        return exit_failure;
    }
    switch (line.selected) {
    case job::usage:
        write_title();
        write_block(usage_text, std::strlen(usage_text), stdout);
        return exit_ok;
    case job::listing:
        return write_listing(line);
    case job::export_table:
        return write_exported_table(line);
    case job::insert:
        return write_insertion(line);
    case job::script:
        return write_script(line);
    case job::po:
        return write_po(line);
    case job::help:
        write_block(help_text, std::strlen(help_text), stdout);
        return exit_ok;
    case job::version:
        write_block(version_text, std::strlen(version_text), stdout);
        return exit_ok;
    }
    return exit_failure;
}

// Whatever a job throws ends the run with one line and status 1, never
// with the runtime's abort. Unwinding has freed what the job held, so the
// line can be made; should even that fail, a fixed one is written.
int guarded_run(int argc, char** argv)
{
    const char* what = "internal error";
    const char* detail = nullptr;
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        detail = e.what();
    } catch (...) {
    }
    try {
        report_failure(detail ? std::string(what) + ": " + detail : std::string(what));
    } catch (...) {
        std::fputs(what, stdout);
        std::fputc('\n', stdout);
    }
    return exit_failure;
}

// Output that never reached its file fails the run, whatever the job said.
int finish(int status)
{
    std::optional<std::string> failure = finish_output();
    if (!failure)
        return status;
    if (!failure->empty())
        warn(*failure);
    return exit_failure;
}

// A limit on the size of files (`ulimit -f`) fails the write that passes
// it, with its reason, "File too large", instead of ending the run with
// no word and a file cut short.
void keep_writes_failing()
{
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace

#if defined(_WIN32)
// Windows hands the arguments over in UTF-16 (-municode): in its ANSI code
// page a name could be lost. The tool works on them in UTF-8.
int wmain(int argc, wchar_t** wide_argv)
{
    std::vector<std::string> args = utf8_arguments(argc, wide_argv);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    keep_writes_failing();
    return finish(guarded_run(argc, argv.data()));
}
#else
int main(int argc, char** argv)
{
    keep_writes_failing();
    return finish(guarded_run(argc, argv));
}
#endif
