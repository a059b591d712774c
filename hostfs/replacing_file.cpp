#include "hostfs/replacing_file.h"

#include <utility>

#include "hostfs/prefix_crc.h"
#include "hostfs/temporary_name.h"

namespace hostfs {
namespace {

// Frames arrive a few KiB at a time; the disk takes them in pieces this large.
constexpr std::size_t kWritePiece = 256 * 1024;

std::string Describe(std::string_view step, std::string_view name) {
    return std::string(step).append(" ").append(name).append(": ").append(native::LastError());
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::Create(Directory dir, std::string name,
                                                     std::string_view tag, std::string* why) {
    const auto existing = native::StatusOf(dir, name);
    if (existing && existing->kind == native::Kind::Directory) {
        if (why) *why = name + " is a directory";
        return nullptr;
    }
    // A fresh name each try; an exclusive create refuses whatever already sits there, link or not.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string temporary = TemporaryName(name, tag);
        bool taken = false;
        native::File file = native::CreateNew(dir, temporary, taken);
        if (file.IsOpen())
            return std::unique_ptr<ReplacingFile>(new ReplacingFile(
                std::move(dir), std::move(name), tag, std::move(temporary), std::move(file)));
        if (!taken) {
            if (why) *why = Describe("cannot create", temporary);
            return nullptr;
        }
    }
    if (why) *why = "cannot create a temporary for " + name;
    return nullptr;
}

ReplacingFile::ReplacingFile(Directory dir, std::string name, std::string_view tag,
                             std::string temporary, native::File file)
    : dir_(std::move(dir)),
      name_(std::move(name)),
      tag_(tag),
      temporary_(std::move(temporary)),
      file_(std::move(file)) {
    held_.reserve(kWritePiece);
}

std::unique_ptr<ReplacingFile> ReplacingFile::Resume(Directory dir, std::string name,
                                                     const std::string& partial,
                                                     std::string_view tag, std::string* why) {
    const std::string temporary = TemporaryName(name, tag);
    // Taking it by a rename first: of two writers, one gets it, and nothing is opened through
    // a link (renaming a link moves the link, which the open then refuses).
    if (!native::RenameNotReplacing(dir, partial, temporary)) {
        if (why) *why = Describe("cannot take", partial);
        return nullptr;
    }
    std::uint64_t size = 0;
    native::File file = native::OpenToContinue(dir, temporary, size);
    if (!file.IsOpen()) {
        if (why) *why = Describe("cannot continue", partial);
        // Not a part of ours (another name, another owner, not a file): left as it was found.
        native::RenameNotReplacing(dir, temporary, partial);
        return nullptr;
    }
    std::unique_ptr<ReplacingFile> resumed(
        new ReplacingFile(std::move(dir), std::move(name), tag, temporary, std::move(file)));
    resumed->written_ = size;
    return resumed;
}

std::optional<std::uint32_t> ReplacingFile::WrittenCrc() {
    if (!error_.empty() || committed_ || !WriteHeld()) return std::nullopt;
    const auto crc = PrefixCrc(file_, written_);
    if (!crc) Fail("cannot read back");
    return crc;
}

std::optional<Digest> ReplacingFile::WrittenDigest() {
    if (!error_.empty() || committed_ || !WriteHeld()) return std::nullopt;
    const auto digest = DigestOf(file_, written_);
    if (!digest) Fail("cannot read back");
    return digest;
}

bool ReplacingFile::Restart() {
    if (!error_.empty() || committed_) return false;
    held_.clear();
    written_ = 0;
    if (!file_.Empty()) return Fail("cannot empty");
    return true;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !keep_as_.empty() && error_.empty() && written_ > 0 && WriteHeld() &&
        file_.Flush() && file_.Close() && native::RenameReplacing(dir_, temporary_, keep_as_))
        return;
    if (file_.IsOpen()) file_.Close();
    if (!committed_) native::Remove(dir_, temporary_);
}

bool ReplacingFile::Fail(std::string_view step) {
    if (error_.empty()) error_ = Describe(step, temporary_);
    return false;
}

bool ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
    if (!error_.empty() || committed_) return false;
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    written_ += bytes.size();
    return held_.size() < kWritePiece || WriteHeld();
}

bool ReplacingFile::WriteHeld() {
    if (!file_.Write(held_.data(), held_.size())) return Fail("cannot write");
    held_.clear();
    return true;
}

bool ReplacingFile::Commit(std::optional<std::chrono::system_clock::time_point> modified) {
    if (!error_.empty() || committed_ || !WriteHeld()) return false;
    if (!native::TakeModeOf(dir_, name_, file_)) return Fail("cannot set the mode of");
    if (modified && !file_.Stamp(*modified)) return Fail("cannot stamp");
    if (!file_.Flush()) return Fail("cannot flush");
    if (!file_.Close()) return Fail("cannot close");
    if (!native::RenameReplacing(dir_, temporary_, name_)) return Fail("cannot rename");
    committed_ = true;
    RemovePartials(dir_, name_, tag_);
    // The rename is in place; a directory that cannot be flushed loses only durability.
    if (!native::FlushNames(dir_)) error_ = Describe("cannot flush the directory of", name_);
    return true;
}

}  // namespace hostfs
