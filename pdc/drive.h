// One PDC drive served from a host folder. Names on the drive are 8.3 names, found without
// regard to case and written in upper case; host entries that are not 8.3 names, and symbolic
// links, do not exist for the PDC, so no request can reach anything outside the folder.
// An unformatted drive answers every request as unformatted until it is formatted; its host
// folder keeps what it holds but shows none of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostfs/replacing_file.h"
#include "pdc/status.h"
#include "protocol/messages.h"

namespace pdc {

using Components = std::vector<std::string>;  // canonical 8.3 names from the root down
using Clock = std::chrono::system_clock;

struct Entry {
    std::string name;  // canonical 8.3 name
    bool directory = false;
    std::uint64_t size = 0;  // 0 for directories
    Clock::time_point modified;
};

// A file arriving on the drive: written under a hidden temporary (hostfs::ReplacingFile) and
// put in place, under the spelling an older file of the name already has on the host, only
// by Commit. Dropping it before Commit removes the temporary and leaves an older file as it was.
class IncomingFile {
public:
    explicit IncomingFile(std::unique_ptr<hostfs::ReplacingFile> file) : file_(std::move(file)) {}

    bool Write(std::span<const std::uint8_t> bytes) { return file_->Write(bytes).Ok(); }
    std::uint64_t Written() const { return file_->Written(); }
    // The digest of all of it, read back (hostfs::ReplacingFile::WrittenDigest).
    std::optional<hostfs::Digest> WrittenDigest() {
        const auto digest = file_->WrittenDigest();
        return digest ? std::optional(*digest) : std::nullopt;
    }
    // Dropped before Commit, what was written stays as the part a later PUT may continue...
    void KeepPart(std::string partial) { file_->Keep(std::move(partial)); }
    // ...unless it failed its check.
    void DropPart() { file_->Keep({}); }
    // Makes the file visible under its name, stamped with the PDC's clock.
    Status Commit(Clock::time_point modified) {
        return file_->Commit(modified).Ok() ? Status::Ok : Status::IoFailure;
    }

private:
    std::unique_ptr<hostfs::ReplacingFile> file_;
};

class Drive {
public:
    Drive(char letter, std::filesystem::path root, bool formatted);

    char Letter() const { return letter_; }
    bool Formatted() const { return formatted_; }
    const std::filesystem::path& Root() const { return root_; }

    // Entries of a directory in name order.
    Status List(const Components& directory, std::vector<Entry>& entries) const;
    Status FileExists(const Components& file) const;
    Status DirectoryExists(const Components& directory) const;
    Status OpenFile(const Components& file, std::ifstream& in, std::uint64_t& size,
                    Clock::time_point* modified = nullptr) const;
    // from: the source of a PUT that may be continued later, and what of it to continue now.
    Status BeginFile(const Components& directory, const std::string& name,
                     const proto::ResumePoint* from, std::unique_ptr<IncomingFile>& incoming) const;
    // How much of the file name in directory a cut PUT from source left (and its CRC-32).
    Status HeldPart(const Components& directory, const std::string& name,
                    const proto::ResumePoint& source, std::uint64_t& held,
                    std::uint32_t& crc) const;
    Status DeleteFile(const Components& file);
    // Empties the drive and marks it formatted.
    Status Format();
    std::uint64_t FreeBytes() const;

private:
    void RemoveLeftTemporaries();
    // The host path of an existing entry, or NotFound / Unformatted.
    Status Resolve(const Components& components, std::filesystem::path& host) const;

    char letter_;
    std::filesystem::path root_;
    bool formatted_;
};

}  // namespace pdc
