// One end of the simulated line: a pseudo-terminal in raw mode whose slave path is published
// under a symlink for the program under test to open as its serial port.
//
// linesim holds the slave open itself as well, so the master never sees a hangup when the program
// closes and reopens its port: the line simply waits, as a real cable would.
#pragma once

#include <string>

namespace linesim {

class PtyEnd {
public:
    // Opens the pair and points `link` at the slave (replacing an old symlink, never anything
    // else). Throws std::runtime_error with the reason when it cannot.
    explicit PtyEnd(std::string link);
    ~PtyEnd();  // closes both ends and removes the symlink if it still points at this slave
    PtyEnd(const PtyEnd&) = delete;
    PtyEnd& operator=(const PtyEnd&) = delete;

    int master() const { return master_; }  // non-blocking
    const std::string& slave_path() const { return slave_path_; }
    const std::string& link() const { return link_; }

private:
    std::string link_;
    std::string slave_path_;
    int master_ = -1;
    int slave_ = -1;
    bool linked_ = false;
};

}  // namespace linesim
