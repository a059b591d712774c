// What someone else may leave under a part's name, hoping a transfer continues it: a hard link
// or a symbolic link to a file elsewhere (the device's bytes would land there), another user's
// file (it would become the final file, still theirs), a FIFO, a directory. None may be
// continued, and none may be changed.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_root.h"

namespace caddis_test {

enum class Plant { kHardLink, kSymlink, kOtherOwner, kFifo, kDirectory };

struct PlantCase {
    const char* name;
    Plant plant;
};
inline constexpr PlantCase kPlants[] = {{"hard_link", Plant::kHardLink},
                                        {"symlink", Plant::kSymlink},
                                        {"other_owner", Plant::kOtherOwner},
                                        {"fifo", Plant::kFifo},
                                        {"directory", Plant::kDirectory}};

// A user that is not the one the tests run as: nobody.
inline constexpr uid_t kOtherUser = 65534;

// Puts at the part's path what plant says: links lead to outside, another user's file holds
// what outside holds. False, with why, when this machine cannot (only root gives a file away).
inline bool PlantPart(Plant plant, const std::filesystem::path& at,
                      const std::filesystem::path& outside, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (plant) {
        case Plant::kHardLink: fs::create_hard_link(outside, at, ec); break;
        case Plant::kSymlink: fs::create_symlink(outside, at, ec); break;
        case Plant::kOtherOwner:
            if (::geteuid() != 0) {
                why = "only root can give a file to another user";
                return false;
            }
            WriteText(at, ReadText(outside));
            if (::chown(at.c_str(), kOtherUser, kOtherUser) != 0)
                ec.assign(errno, std::generic_category());
            break;
        case Plant::kFifo:
            if (::mkfifo(at.c_str(), 0600) != 0) ec.assign(errno, std::generic_category());
            break;
        case Plant::kDirectory: fs::create_directory(at, ec); break;
    }
    why = ec.message();
    return !ec;
}

// The entry at path itself, never what a link leads to: its device, inode and type.
inline struct stat EntryAt(const std::filesystem::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

}  // namespace caddis_test
