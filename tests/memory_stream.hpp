#pragma once
// Streams over bytes held by a test: an input that the code under test reads
// and an output whose bytes the test reads back.

#include <cstdio>
#include <string>

class memory_input {
public:
    explicit memory_input(const std::string& bytes) : file_(std::tmpfile())
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::rewind(file_);
    }
    ~memory_input() { std::fclose(file_); }
    memory_input(const memory_input&) = delete;
    memory_input& operator=(const memory_input&) = delete;

    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

class memory_output {
public:
    memory_output() : file_(std::tmpfile()) {}
    ~memory_output() { std::fclose(file_); }
    memory_output(const memory_output&) = delete;
    memory_output& operator=(const memory_output&) = delete;

    std::FILE* get() const { return file_; }

    std::string bytes() const
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        for (int c; (c = std::getc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

private:
    std::FILE* file_;
};
