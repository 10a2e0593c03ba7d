#pragma once
// A text table read and compiled for matching, once for its file's text,
// and the tables so compiled, kept by their file's path and text.

#include "table_matcher.hpp"
#include "text_table.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct compiled_table {
    text_table table;
    std::unique_ptr<const table_matcher> matcher; // of `table`
};

// Tables compiled by earlier insertions, by table_cache_key. An insertion
// given one reads each #ADDTBL's file as always, but compiles a text it
// has compiled before no more; only tables that loaded without a fault are
// kept.
using table_cache = std::map<std::string, std::shared_ptr<const compiled_table>, std::less<>>;

// The key of the table file `path` that holds `content`: a text table
// holds no zero byte.
inline std::string table_cache_key(std::string_view path, std::string_view content)
{
    std::string key;
    key.reserve(path.size() + 1 + content.size());
    key.append(path);
    key += '\0';
    key.append(content);
    return key;
}
