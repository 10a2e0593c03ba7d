#include "table_file.hpp"
#include "cp932.hpp"
#include "file_io.hpp"
#include "hex.hpp"
#include "path.hpp"
#include "diagnostics.hpp"
#include "texts.hpp"

#include <string>

namespace {

// The table file's first bytes, up to its first zero byte, read back from
// the loaded table: entry i of page 0 holds bytes 2i and 2i + 1, and a zero
// byte ends an entry.
std::string leading_bytes(const char_table& table)
{
    std::string bytes;
    for (int i = 0; i < page_entries; ++i) {
        const char* e = table.at(0, static_cast<std::uint8_t>(i));
        bytes += e;
        if (bytes.size() < static_cast<std::size_t>(2 * (i + 1)))
            break;
    }
    return bytes;
}

// A first line `hex=text`: a key of whole bytes in hexadecimal, marked as an
// end token (/) or a control code ($) or not, then an equals sign.
bool looks_like_text_table(const char_table& table)
{
    std::string bytes = leading_bytes(table);
    std::size_t i = !bytes.empty() && (bytes[0] == '/' || bytes[0] == '$') ? 1 : 0;
    std::size_t digits = 0;
    while (i + digits < bytes.size() && hex_value(bytes[i + digits]) >= 0)
        ++digits;
    return digits >= 2 && digits % 2 == 0 && i + digits < bytes.size() && bytes[i + digits] == '=';
}

} // namespace

bool load_table_file(const char* path, char_table& table)
{
    input_file file(open_file(path, "rb"));
    if (file && stream_onto_input(file.get())) {
        report_input_is_output(path);
        return false;
    }
    if (!file) {
        // The listing's line is fixed; where the table was looked for, and
        // why it was not had, go on a line of their own.
        std::string why = open_failure(path);
        std::string folder = is_absolute_path(path) ? std::string() : working_folder();
        report_failure_with_reason("table data not found.",
                                   "looked for the table at " + display_text(path) +
                                       (folder.empty() ? std::string() : " in " + display_text(folder.c_str())) +
                                       ": " + why);
        return false;
    }
    if (!load_char_table(file.get(), table)) {
        report_failure_with_reason("table data not found.", display_text(path) + ": read error");
        return false;
    }
    if (looks_like_text_table(table))
        warn(display_text(path) + ": " + text_table_hint);
    return true;
}

bool converter_ready()
{
    if (cp932_available())
        return true;
    report_failure("zividuvu: this system cannot convert from code page 932 (CP932) to UTF-8.");
    return false;
}
