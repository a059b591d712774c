/*
 * Measures how long a file takes to cross a pseudo-terminal pair with no protocol on top. A forked
 * child writes the file into the master while the parent reads the slave into the output file, so
 * neither side has to hold the whole content. The parent then collects the child's exit status,
 * and the figures count as good only if both sides finished.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/driver/report.h"
#include "bench/driver/scenarios.h"

namespace bench {
namespace {

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The writing side: the file into the master in 64 KiB pieces, as fast as the pty takes them.
[[noreturn]] void Feed(int master, const std::string& file) {
    // Binary mode keeps the bytes as they are. The last read usually comes up short and fails, so
    // the loop also looks at gcount: a 100 KiB file goes out as 64 KiB and then 36 KiB.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(64 * 1024);
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
        if (!WriteAll(master, piece.data(), static_cast<std::size_t>(in.gcount()))) ::_exit(1);
    ::_exit(0);
}

}  // namespace

int PtyCopy(const std::string& file, const std::string& out) {
    Report report("pty_copy");
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    int master = -1, slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    // Raw settings go in as the pair is created, before any byte is written. With a terminal's
    // usual input processing, carriage returns could be changed and control bytes acted on.
    if (ec || ::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        report.Add("result", 0);
        report.Print();
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t feeder = ::fork();
    if (feeder == 0) {
        ::close(slave);
        // Feed ends the child with _exit, so the child never runs the parent's half below.
        Feed(master, file);
    }
    std::ofstream sink(out, std::ios::binary);
    std::vector<char> piece(64 * 1024);
    std::uintmax_t copied = 0;
    // The byte count ends the loop, as this process holds the master open too.
    while (copied < size) {
        const ssize_t got = ::read(slave, piece.data(), piece.size());
        if (got <= 0) break;
        sink.write(piece.data(), got);
        copied += static_cast<std::uintmax_t>(got);
    }
    sink.close();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    ::waitpid(feeder, &status, 0);
    ::close(master);
    ::close(slave);
    const bool ok = copied == size && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    report.Add("result", ok ? 1 : 0);
    report.Add("bytes", static_cast<long long>(copied));
    report.Add("seconds", seconds);
    report.Print();
    return ok ? 0 : 1;
}

}  // namespace bench
