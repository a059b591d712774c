/*
 * Keeps the push ledger as tab-separated text, one line per device file, held in memory as a map
 * keyed by PDC path. Load fills the map, Holds and Record work on it alone, and Save turns all of
 * it back into text and replaces the file. What Record adds is therefore lost unless Save follows.
 * The order of the fields is shared by Load and Save and must change in both together.
 */
#include "cli/dock/push_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "link_rt/pdclink.h"

namespace cli::dock {
namespace {

namespace fs = std::filesystem;

// One line a file, fields separated by tabs, which neither a PDC path nor a PC path of ours
// holds (PushFiles refuses a PC path with a tab or a line break).
constexpr char kField = '\t';

// Empty fields between tabs are kept, but getline yields nothing after a final tab, so a line
// whose last field is empty comes out one field short.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, kField);) fields.push_back(field);
    return fields;
}

// Reads errno, so it has to be called before anything else that may set it.
caddis::Failure Failed(const std::string& what) {
    return {PDCLINK_PC_IO_FAIL, what + ": " + std::strerror(errno)};
}

// Writes text to file durably: a temporary beside it, flushed, renamed over it, the folder
// flushed after.
caddis::Result<> WriteWhole(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return caddis::Failure{PDCLINK_PC_IO_FAIL,
                               file.parent_path().string() + ": " + error.message()};
    // Beside the target, so the rename stays within one file system and replaces the old ledger in
    // one step. The name is fixed, so a leftover from an interrupted save is truncated and reused.
    const fs::path temporary = file.string() + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Failed(temporary.string());
    // The data is flushed before the rename; otherwise a crash could leave the new name on a file
    // whose contents never reached the disk.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        // Built before the unlink, which may itself change errno.
        const auto failure = Failed(file.string());
        ::unlink(temporary.c_str());
        return failure;
    }
    // Makes the rename itself durable. By now the new ledger is in place, so a failure here is not
    // reported.
    if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

PushLedger PushLedger::Load(const fs::path& file) {
    PushLedger ledger;
    ledger.file_ = file;
    // A file that cannot be opened makes the first getline fail, which leaves the ledger empty.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto f = Fields(line);
        if (f.size() != 6) continue;
        try {
            // Should a PDC path occur on two lines, the later one wins. stoull and stoll throw on
            // text that is not a number and on one out of range, and both are caught below.
            ledger.files_[f[0]] = {f[1], std::stoull(f[2]), std::stoll(f[3]), std::stoull(f[4]),
                                   f[5]};
        } catch (const std::exception&) {
            // Not a number: forgotten.
        }
    }
    return ledger;
}

// The defaulted equality compares all five fields, so a difference in any one of them, on the PC's
// side or the device's, makes this false.
bool PushLedger::Holds(const std::string& pdc_path, const PushedFile& now) const {
    const auto found = files_.find(pdc_path);
    return found != files_.end() && found->second == now;
}

void PushLedger::Record(const std::string& pdc_path, PushedFile pushed) {
    files_[pdc_path] = std::move(pushed);
}

caddis::Result<> PushLedger::Save() const {
    std::string text;
    for (const auto& [pdc_path, f] : files_)
        text += pdc_path + kField + f.pc_path + kField + std::to_string(f.pc_size) + kField +
                std::to_string(f.pc_modified_ns) + kField + std::to_string(f.device_size) + kField +
                f.device_modified + "\n";
    return WriteWhole(file_, text);
}

}  // namespace cli::dock
