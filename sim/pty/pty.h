// A pseudo-terminal for a simulator to serve: the pair in raw mode, the slave's path published
// under a symlink for the program under test to open as its serial port. Both ends are held
// open here, so the master never sees a hang-up while that program closes and reopens its port:
// the line simply waits, as a real cable would.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace sim {

class Pty {
public:
    // A new pair in raw mode (8N1, no flow control, no echo or line editing, reads return
    // from the first byte). With a link path, a symlink there names the slave until the Pty is
    // destroyed: an older symlink is replaced in one step, anything else at that path is
    // someone's file and stays (the open then fails). Nothing and the reason in error when it
    // cannot.
    static std::unique_ptr<Pty> Open(const std::filesystem::path& link, std::string& error);

    ~Pty();  // closes both ends and removes the link while it still names this slave
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Master() const { return master_; }  // non-blocking, close-on-exec
    int Slave() const { return slave_; }    // the end held open for the line's sake
    const std::string& SlavePath() const { return slave_path_; }
    const std::filesystem::path& Link() const { return link_; }  // empty when none

private:
    Pty() = default;

    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::filesystem::path link_;
};

}  // namespace sim
