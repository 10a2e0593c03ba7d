// measure: runs a command several times with its standard output thrown
// away and prints the best time in seconds (user plus system, so that a
// busy machine counts less) and the peak resident memory in KiB, on one
// line.
//
//   measure RUNS COMMAND [ARG...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: measure RUNS COMMAND [ARG...]\n", stderr);
        return 2;
    }
    int runs = std::atoi(argv[1]);
    double best = 1e30;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execvp(argv[2], argv + 2);
            std::perror(argv[2]);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
            std::perror("measure");
            return 1;
        }
        double took = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure: %s failed\n", argv[2]);
            return 1;
        }
        if (took < best)
            best = took;
        if (usage.ru_maxrss > peak)
            peak = usage.ru_maxrss;
    }
    std::printf("%.6f %ld\n", best, peak);
    return 0;
}
