#pragma once
// Streams over bytes held by a test: an input that the code under test reads
// and an output whose bytes the test reads back.

#include <cstdio>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <filesystem>
#include <process.h>
#endif

// A file that goes away when closed. Windows gets one named for this
// process: std::tmpfile makes its file in the root of the drive there, which
// a user may not write, and under Wine it fails now and then while other
// test programs make theirs.
inline std::FILE* scratch_file()
{
#if defined(_WIN32)
    static int count = 0;
    std::filesystem::path path = std::filesystem::temp_directory_path() /
        ("zividuvu-test-" + std::to_string(_getpid()) + "-" + std::to_string(++count) + ".tmp");
    std::FILE* f = _wfopen(path.c_str(), L"w+bD"); // D: deleted when closed
#else
    std::FILE* f = std::tmpfile();
#endif
    if (!f)
        throw std::runtime_error("cannot make a scratch file");
    return f;
}

class memory_input {
public:
    explicit memory_input(const std::string& bytes) : file_(scratch_file())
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
    memory_output() : file_(scratch_file()) {}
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
