/*
 * Collects written bytes in memory, passes them in large pieces to a temporary file, and renames
 * that file over the final name on commit. A file starts either as a new temporary or as a partial
 * one taken over by a rename. The first failure after that is remembered and returned by every
 * later step. The destructor settles what was not committed: the temporary is kept under the
 * partial name if that was asked for and nothing failed, and is removed otherwise.
 */
#include "hostfs/replacing_file.h"

#include <cerrno>
#include <utility>

#include "hostfs/prefix_crc.h"
#include "hostfs/temporary_name.h"

namespace hostfs {
namespace {

using caddis::Failure;
using caddis::Result;

// Frames arrive a few KiB at a time; the disk takes them in pieces this large.
constexpr std::size_t kWritePiece = 256 * 1024;

Failure Describe(std::string_view step, std::string_view name, const Failure& failure) {
    return {failure.code,
            std::string(step).append(" ").append(name).append(": ").append(failure.why)};
}

}  // namespace

Result<std::unique_ptr<ReplacingFile>> ReplacingFile::Create(Directory dir, std::string name,
                                                             std::string_view tag) {
    // Asked before anything is created, so that a directory at the name is refused now and not at
    // the rename in Commit, after all the data has been written.
    const auto existing = native::StatusOf(dir, name);
    if (existing && existing->kind == native::Kind::Directory)
        return Failure{EISDIR, name + " is a directory"};
    // A fresh name each try; an exclusive create refuses whatever already sits there, link or not.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string temporary = TemporaryName(name, tag);
        auto file = native::CreateNew(dir, temporary);
        if (file)
            return std::unique_ptr<ReplacingFile>(new ReplacingFile(
                std::move(dir), std::move(name), tag, std::move(temporary), std::move(*file)));
        // Only a taken name is worth another try; any other failure would meet the next name as
        // well.
        if (!native::NameTaken(file.Error()))
            return Describe("cannot create", temporary, file.Error());
    }
    return Failure{EEXIST, "cannot create a temporary for " + name};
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

Result<std::unique_ptr<ReplacingFile>> ReplacingFile::Resume(Directory dir, std::string name,
                                                             const std::string& partial,
                                                             std::string_view tag) {
    // The partial file gets a new temporary name, so from here on the destructor and Commit treat
    // it like one that Create made.
    const std::string temporary = TemporaryName(name, tag);
    // Taking it by a rename first: of two writers, one gets it, and nothing is opened through
    // a link (renaming a link moves the link, which the open then refuses).
    if (auto taken = native::RenameNotReplacing(dir, partial, temporary); !taken)
        return Describe("cannot take", partial, taken.Error());
    auto opened = native::OpenToContinue(dir, temporary);
    if (!opened) {
        // Not a part of ours (another name, another owner, not a file): left as it was found.
        (void)native::RenameNotReplacing(dir, temporary, partial);
        return Describe("cannot continue", partial, opened.Error());
    }
    std::unique_ptr<ReplacingFile> resumed(new ReplacingFile(std::move(dir), std::move(name), tag,
                                                             temporary, std::move(opened->file)));
    // OpenToContinue left the file's place at its end, so new bytes follow the old ones and the
    // count has to start from the old length.
    resumed->written_ = opened->size;
    return resumed;
}

Result<> ReplacingFile::Usable() const {
    // A failure comes before the committed test, so the caller sees the step that first went
    // wrong.
    if (failed_) return *failed_;
    if (committed_) return Failure{EBADF, name_ + " is already in place"};
    return {};
}

Result<std::uint32_t> ReplacingFile::WrittenCrc() {
    if (auto usable = Usable(); !usable) return std::move(usable).Error();
    // written_ also counts bytes still in held_; without writing them out first, the read back
    // would reach the end of the file before written_ bytes.
    if (auto held = WriteHeld(); !held) return std::move(held).Error();
    auto crc = PrefixCrc(file_, written_);
    if (!crc) return Fail("cannot read back", crc.Error());
    return *crc;
}

Result<Digest> ReplacingFile::WrittenDigest() {
    if (auto usable = Usable(); !usable) return std::move(usable).Error();
    if (auto held = WriteHeld(); !held) return std::move(held).Error();
    auto digest = DigestOf(file_, written_);
    if (!digest) return Fail("cannot read back", digest.Error());
    return *digest;
}

Result<> ReplacingFile::Restart() {
    if (auto usable = Usable(); !usable) return usable;
    // Held bytes go too, or the next WriteHeld would put old data at the start of the emptied
    // file.
    held_.clear();
    written_ = 0;
    if (auto emptied = file_.Empty(); !emptied) return Fail("cannot empty", emptied.Error());
    return {};
}

ReplacingFile::~ReplacingFile() {
    // The order matters: held bytes are written, then flushed and closed, and only a file that
    // passed all of it gets the partial name. The first step that fails ends the chain, and the
    // temporary is removed below. A failed earlier step, a failed Commit included, rules out
    // keeping it.
    if (!committed_ && !keep_as_.empty() && !failed_ && written_ > 0 && WriteHeld() &&
        file_.Flush() && file_.Close() && native::RenameReplacing(dir_, temporary_, keep_as_))
        return;
    if (file_.IsOpen()) (void)file_.Close();
    if (!committed_) (void)native::Remove(dir_, temporary_);
}

Failure ReplacingFile::Fail(std::string_view step, const Failure& failure) {
    // Later failures are often only consequences of the first, so they do not replace it.
    if (!failed_) failed_ = Describe(step, temporary_, failure);
    return *failed_;
}

Result<> ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
    if (auto usable = Usable(); !usable) return usable;
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    // Counts bytes as soon as they are accepted, before they reach the file. With three writes of
    // 100 KiB, the first two stay in held_; the third brings it to 300 KiB, past the 256 KiB
    // limit, and all 300 go out at once.
    written_ += bytes.size();
    if (held_.size() < kWritePiece) return {};
    return WriteHeld();
}

Result<> ReplacingFile::WriteHeld() {
    // With nothing held this writes nothing and succeeds, so callers need not ask first. After a
    // failure held_ stays filled, but failed_ stops the public calls from writing it again.
    if (auto written = file_.Write(held_.data(), held_.size()); !written)
        return Fail("cannot write", written.Error());
    held_.clear();
    return {};
}

Result<> ReplacingFile::Commit(std::optional<std::chrono::system_clock::time_point> modified) {
    if (auto usable = Usable(); !usable) return usable;
    // The last bytes go out before the time is stamped, since a later write would set the time of
    // change anew.
    if (auto held = WriteHeld(); !held) return held;
    if (auto mode = native::TakeModeOf(dir_, name_, file_); !mode)
        return Fail("cannot set the mode of", mode.Error());
    if (modified)
        if (auto stamped = file_.Stamp(*modified); !stamped)
            return Fail("cannot stamp", stamped.Error());
    // Shown through the handle before the rename: a file under its final name is never hidden.
    if (auto shown = file_.Reveal(); !shown) return Fail("cannot show", shown.Error());
    // Flushed before the rename, so that the final name cannot come to stand for data that a power
    // cut would lose.
    if (auto flushed = file_.Flush(); !flushed) return Fail("cannot flush", flushed.Error());
    if (auto closed = file_.Close(); !closed) return Fail("cannot close", closed.Error());
    if (auto renamed = native::RenameReplacing(dir_, temporary_, name_); !renamed)
        return Fail("cannot rename", renamed.Error());
    // From here the destructor must not touch the temporary name, and Usable refuses further
    // writes.
    committed_ = true;
    // Reached only once the new file is in place, so a commit that fails removes no partial files
    // here.
    RemovePartials(dir_, name_, tag_);
    // The rename is in place; a directory that cannot be flushed loses only durability.
    (void)native::FlushNames(dir_);
    return {};
}

}  // namespace hostfs
