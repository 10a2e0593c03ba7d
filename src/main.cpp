// zividuvu: writes the message text of a Tovakia ROM image as a Shift-JIS
// listing, or its character table as a text table. This file only reads the
// command line and runs the job it names.

#include "exit_status.hpp"
#include "export_job.hpp"
#include "file_io.hpp"
#include "listing.hpp"
#include "options.hpp"
#include "report.hpp"
#include "texts.hpp"

#include <cstdio>

namespace {

int run(int argc, char** argv)
{
    command_line line;
    auto error = parse_command_line(argc, argv, line);
    if (!error && line.help) {
        std::fputs(help_text, stdout);
        return exit_ok;
    }
    if (!error && line.version) {
        std::fputs(version_text, stdout);
        return exit_ok;
    }
    if (!error && line.export_table)
        return write_exported_table(line);
    if (error) {
        write_title();
        report_failure(*error);
        return exit_failure;
    }
    if (!line.rom_path) {
        write_title();
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    return write_listing(line);
}

} // namespace

int main(int argc, char** argv)
{
    return finish_output(run(argc, argv));
}
