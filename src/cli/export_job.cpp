#include "export_job.hpp"
#include "exit_status.hpp"
#include "file_io.hpp"
#include "job_table.hpp"
#include "table_export.hpp"

#include <string>

int write_exported_table(const command_line& line)
{
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table table;
    if (!load_job_table(line, table_use::utf8_exact, table))
        return exit_failure;
    std::string text = export_table(table);
    write_block(text.data(), text.size(), stdout);
    return exit_ok;
}
