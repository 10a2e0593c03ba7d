/*
 * Reads a file's bytes unchanged into a string, and cuts text into lines numbered from 1, without
 * the byte order mark or the line ends.
 */
#include "text_file.hpp"

#include <cerrno>
#include <cstdio>

bool read_whole_file(const char* path, std::string& content)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    content.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    // fread gives 0 at the end and on an error alike; after an error `content` may hold part of
    // the file.
    bool ok = !std::ferror(f);
    if (!ok)
        errno = EIO;
    std::fclose(f);
    return ok;
}

std::vector<text_line> split_lines(std::string_view content)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (content.substr(0, bom.size()) == bom)
        content.remove_prefix(bom.size());
    std::vector<text_line> lines;
    unsigned number = 1;
    // A final newline starts no further line: "a\r\nb\n" gives a as 1 and b as 2.
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back({line, number++});
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return lines;
}
