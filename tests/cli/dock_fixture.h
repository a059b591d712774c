// caddis-cli dock against pdcsim: a device's files, a PC folder, a spool, the profile a test
// writes, and the checks every dock test makes (what each side holds, byte for byte).
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

namespace fs = std::filesystem;

// Every regular file below root that is not hidden (a transfer's part is), by its path
// relative to root, with its contents.
inline std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files[fs::relative(entry.path(), root).string()] = ReadText(entry.path());
    return files;
}

// Whether a hidden part of a transfer to name sits in folder.
inline bool HoldsPartOf(const fs::path& folder, const std::string& name) {
    for (const auto& n : Names(folder))
        if (n.starts_with("." + name + ".") && n.find("-part-") != std::string::npos) return true;
    return false;
}

// This PC's local time now, as the device's clock is shown: "2026-12-16T08:14:03".
inline std::string LocalIsoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Where the docks of a test keep things, and how they are run.
class DockPlace {
public:
    fs::path Pc() const { return pc_.Path(); }
    fs::path Spool() const { return spool_.Path(); }
    fs::path ProfileFile() const { return pc_.Path() / "dock.toml"; }
    void WriteProfile(const std::string& toml) const { WriteText(ProfileFile(), toml); }

    // The environment of a dock: this spool, and stderr no journal unless a test says so.
    ChildOptions DockOptions(ChildOptions options = {}) const {
        options.environment.push_back({"CADDIS_SPOOL", Spool().string()});
        options.environment.push_back({"JOURNAL_STREAM", std::nullopt});
        return options;
    }
    // caddis-cli dock --profile <the profile> args... port
    std::vector<std::string> DockArgs(const std::string& port,
                                      std::vector<std::string> args = {}) const {
        args.insert(args.begin(), {"dock", "--profile", ProfileFile().string()});
        args.push_back(port);
        return args;
    }

private:
    TempRoot pc_;
    TempRoot spool_;
};

// Nothing lost on either side: every file the device held before is still on it, unchanged, or
// byte-exact on the PC (in folder, at its path below the rule's directory, rule_dir on the
// device).
inline void ExpectNothingLost(const std::map<std::string, std::string>& device_before,
                              const fs::path& device_dir, const fs::path& folder) {
    const auto now = FilesBelow(device_dir);
    const auto on_pc = FilesBelow(folder);
    for (const auto& [path, content] : device_before) {
        const auto kept = now.find(path);
        if (kept != now.end()) {
            EXPECT_EQ(kept->second, content) << path << " changed on the device";
            continue;
        }
        const auto copied = on_pc.find(path);
        ASSERT_NE(copied, on_pc.end()) << path << " deleted on the device but not on the PC";
        EXPECT_EQ(copied->second, content)
            << path << " deleted on the device, not the same on the PC";
    }
}

}  // namespace caddis_test
