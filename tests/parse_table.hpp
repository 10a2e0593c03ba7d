#pragma once
// A text table from its file's content, for tests whose tables are right:
// any fault fails the test that asked.

#include "text_table.hpp"
#include "fault_words_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline text_table parse_ok(const std::string& content)
{
    text_table table;
    std::vector<fault> errors;
    EXPECT_TRUE(parse_text_table(content, "t.tbl", table, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    return table;
}
