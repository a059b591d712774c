// The simulators' pseudo-terminal: raw both ways, its slave published under a link that goes
// with it, an older link replaced, someone's file at the link's path left alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "sim/pty/pty.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// What arrives at fd within a second, at most size bytes; less when no more comes.
std::string ReadUpTo(int fd, std::size_t size) {
    std::string got;
    char buffer[256];
    pollfd waiting{fd, POLLIN, 0};
    while (got.size() < size && ::poll(&waiting, 1, 1000) == 1 && (waiting.revents & POLLIN)) {
        const auto n = ::read(fd, buffer, std::min(sizeof buffer, size - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Nothing waits at fd now (a pseudo-terminal passes what was written at once).
bool NothingWaits(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 0;
}

// The slave opened as a program under test opens its serial port: by the link.
struct Client {
    int fd;
    explicit Client(const fs::path& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Client() {
        if (fd >= 0) ::close(fd);
    }
};

std::unique_ptr<sim::Pty> OpenOrFail(const fs::path& link) {
    std::string error;
    auto pty = sim::Pty::Open(link, error);
    EXPECT_TRUE(pty) << error;
    return pty;
}

// Every byte value crosses unchanged both ways, none is echoed, and a line ending, an
// interrupt, an end of file or a flow-control byte means nothing to the terminal.
TEST(Pty, IsRawBothWays) {
    TempRoot temp;
    const auto pty = OpenOrFail(temp.Path() / "line");
    ASSERT_TRUE(pty);
    Client client(temp.Path() / "line");
    ASSERT_GE(client.fd, 0);
    std::string every(256, '\0');
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<char>(i);
    const std::string sent = every + "\r\n\x03\x04\x11\x13\x7f";

    ASSERT_EQ(::write(pty->Master(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(ReadUpTo(client.fd, sent.size()), sent);
    EXPECT_TRUE(NothingWaits(pty->Master())) << "nothing echoed";
    ASSERT_EQ(::write(client.fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(ReadUpTo(pty->Master(), sent.size()), sent);
    EXPECT_TRUE(NothingWaits(client.fd)) << "nothing echoed";

    termios tio{};
    ASSERT_EQ(::tcgetattr(client.fd, &tio), 0);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
}

// The program under test closes its port and opens it again: the line stays up meanwhile and
// carries bytes after it, as a cable does.
TEST(Pty, OutlivesTheClientsCloseAndReopen) {
    TempRoot temp;
    const auto pty = OpenOrFail(temp.Path() / "line");
    ASSERT_TRUE(pty);
    { Client first(temp.Path() / "line"); }
    pollfd master{pty->Master(), POLLIN, 0};
    ASSERT_EQ(::poll(&master, 1, 0), 0) << "no hang-up seen by the master";
    Client again(temp.Path() / "line");
    ASSERT_GE(again.fd, 0);
    ASSERT_EQ(::write(again.fd, "up", 2), 2);
    EXPECT_EQ(ReadUpTo(pty->Master(), 2), "up");
}

TEST(Pty, PublishesItsLinkAndRemovesItWhenDestroyed) {
    TempRoot temp;
    const fs::path link = temp.Path() / "line";
    auto pty = OpenOrFail(link);
    ASSERT_TRUE(pty);
    EXPECT_EQ(pty->Link(), link);
    EXPECT_EQ(pty->SlavePath().rfind("/dev/pts/", 0), 0u) << pty->SlavePath();
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), pty->SlavePath());
    pty.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 0)
        << "no temporary name is left beside it";
}

TEST(Pty, WithoutALinkIsReachedByItsSlavesPath) {
    const auto pty = OpenOrFail({});
    ASSERT_TRUE(pty);
    EXPECT_TRUE(pty->Link().empty());
    Client client(pty->SlavePath());
    ASSERT_GE(client.fd, 0);
    ASSERT_EQ(::write(client.fd, "x", 1), 1);
    EXPECT_EQ(ReadUpTo(pty->Master(), 1), "x");
}

// A link an earlier simulator left (to a terminal that is gone, or to anything) is taken over.
TEST(Pty, ReplacesAStaleLink) {
    TempRoot temp;
    const fs::path link = temp.Path() / "line";
    for (const fs::path& old : {fs::path("/dev/pts/no-such-terminal"), temp.Path()}) {
        SCOPED_TRACE(old.string());
        fs::create_symlink(old, link);
        const auto pty = OpenOrFail(link);
        ASSERT_TRUE(pty);
        EXPECT_EQ(fs::read_symlink(link), pty->SlavePath());
    }
}

// The link's path was taken by another simulator after this one published it: the other's
// link stays when this one goes.
TEST(Pty, LeavesALinkThatNamesAnotherTerminal) {
    TempRoot temp;
    const fs::path link = temp.Path() / "line";
    auto first = OpenOrFail(link);
    auto second = OpenOrFail(link);
    ASSERT_TRUE(first && second);
    first.reset();
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), second->SlavePath());
}

// A file or a folder at the link's path is someone's: the open fails, saying where, and leaves
// it as it was.
TEST(Pty, RefusesAPathTakenByAFileOrFolder) {
    TempRoot temp;
    const fs::path file = temp.Path() / "file";
    WriteText(file, "someone's file");
    const fs::path folder = temp.Path() / "folder";
    fs::create_directories(folder / "inside");
    for (const fs::path& taken : {file, folder}) {
        SCOPED_TRACE(taken.string());
        std::string error;
        EXPECT_FALSE(sim::Pty::Open(taken, error));
        EXPECT_NE(error.find(taken.string()), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(EEXIST)), std::string::npos) << error;
    }
    EXPECT_EQ(ReadText(file), "someone's file");
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
}

}  // namespace
