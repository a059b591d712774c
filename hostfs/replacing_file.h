// A file that appears under its final name complete or not at all. It is written under a
// hidden temporary name (temporary_name.h) created exclusively in a directory held open,
// flushed to disk, renamed over the final name, and the directory flushed after, so that a
// power cut leaves either the older file or the new one whole. No name is ever opened
// through a symbolic link: a link at the final name is replaced, never written through. On
// Windows the temporary, and a part kept of it, carry the hidden attribute too, until the commit.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "hostfs/directory.h"
#include "hostfs/file_digest.h"
#include "hostfs/native_file.h"

namespace hostfs {

class ReplacingFile {
public:
    // Starts a file that will be called name in dir; tag marks the temporary as ours. Fails
    // when the temporary cannot be created or name is a directory.
    static caddis::Result<std::unique_ptr<ReplacingFile>> Create(Directory dir, std::string name,
                                                                 std::string_view tag);
    // Continues the partial file (temporary_name.h) of that name in dir: it becomes this file's
    // temporary at once, so no other writer can take it too, and what it holds counts as
    // written. Fails when it is gone, is not a regular file or cannot be opened.
    static caddis::Result<std::unique_ptr<ReplacingFile>> Resume(Directory dir, std::string name,
                                                                 const std::string& partial,
                                                                 std::string_view tag);
    // Without Commit the temporary goes (or, after Keep, stays as a partial file) and an older
    // file of the name stays as it was.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Once a step has failed, every later one fails the same way.
    caddis::Result<> Write(std::span<const std::uint8_t> bytes);
    std::uint64_t Written() const { return written_; }
    // The CRC-32 of what has been written so far (read back from the disk for a resumed file).
    caddis::Result<std::uint32_t> WrittenCrc();
    // The digest (file_digest.h) of all that has been written, read back from the disk: what a
    // continued transfer compares with its source's.
    caddis::Result<Digest> WrittenDigest();
    // Throws away what was written: the file starts again, empty.
    caddis::Result<> Restart();
    // Without Commit, what was written stays, flushed, under this hidden name (replacing one
    // already there) so that a later transfer can continue it; an empty file never stays.
    void Keep(std::string partial) { keep_as_ = std::move(partial); }

    // Puts the file in place, and removes what cut transfers left of it. On POSIX it takes the
    // permissions of the regular file it replaces (a new file has the mode the umask gives), on
    // Windows the folder's; and, when given, modified as its time. When any step fails the
    // older file stays. A folder that cannot be flushed after the rename is no failure: the
    // file is in place, only less durable.
    caddis::Result<> Commit(
        std::optional<std::chrono::system_clock::time_point> modified = std::nullopt);

private:
    ReplacingFile(Directory dir, std::string name, std::string_view tag, std::string temporary,
                  native::File file);
    // Whether the file may still be written: nothing failed, nothing committed.
    caddis::Result<> Usable() const;
    caddis::Result<> WriteHeld();
    // Remembers the first failure, named by the step and the temporary.
    caddis::Failure Fail(std::string_view step, const caddis::Failure& failure);

    Directory dir_;
    std::string name_;
    std::string tag_;
    std::string temporary_;
    native::File file_;
    std::vector<std::uint8_t> held_;  // written to the file in large pieces
    std::uint64_t written_ = 0;
    bool committed_ = false;
    std::string keep_as_;
    std::optional<caddis::Failure> failed_;
};

}  // namespace hostfs
