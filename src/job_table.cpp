/*
 * Checks the converter before it reads the file, then rewrites the loaded entries in place for the
 * two UTF-8 uses.
 */
#include "job_table.hpp"
#include "cp932.hpp"
#include "table_file.hpp"

#include <cstring>
#include <string>

namespace {

void convert_exactly(char_table& table)
{
    std::string utf8;
    for (auto& page : table.entry)
        for (auto& e : page) {
            std::size_t n = std::strlen(e);
            if (!n)
                continue;
            // The size must stay below the array's, so that a zero byte still ends the longest
            // text.
            bool ok = cp932_to_utf8({e, n}, utf8) && utf8.size() < sizeof e;
            // Clearing the whole entry leaves zeros behind a shorter text.
            std::memset(e, 0, sizeof e);
            if (ok)
                std::memcpy(e, utf8.data(), utf8.size());
        }
}

} // namespace

bool load_job_table(const command_line& line, table_use use, char_table& table)
{
    if (use != table_use::shift_jis && !converter_ready())
        return false;
    if (!load_table_file(line.table_path, table))
        return false;
    if (use == table_use::utf8_display)
        convert_table_to_utf8(table);
    else if (use == table_use::utf8_exact)
        convert_exactly(table);
    return true;
}
