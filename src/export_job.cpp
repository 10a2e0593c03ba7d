#include "export_job.hpp"
#include "cp932.hpp"
#include "exit_status.hpp"
#include "table_file.hpp"
#include "table_export.hpp"

int write_exported_table(const command_line& line)
{
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table table;
    if (!converter_ready() || !load_table_file(line.table_path, table))
        return exit_failure;
    convert_table_to_utf8(table);
    export_table(table, stdout);
    return exit_ok;
}
