// Where the profile is and reading it: the places searched follow the XDG base directories,
// the user's own before the machine's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "cli/dock/profile.h"
#include "link_rt/pdclink.h"

namespace cli::dock {
namespace {

// An unset variable comes back as "", because building a std::string from getenv's null would be
// undefined. Unset and set-but-empty therefore look the same to the callers.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// The places searched, in order; the user's is left out when neither $XDG_CONFIG_HOME nor
// $HOME says where it is. A relative $XDG_CONFIG_HOME is ignored, as the XDG rules say.
std::vector<std::filesystem::path> SearchedPlaces(const ProfileEnvironment& environment) {
    std::vector<std::filesystem::path> places;
    // An empty path is not absolute, so an unset XDG_CONFIG_HOME takes the same branch to home as
    // a relative one does.
    const std::filesystem::path config = environment.xdg_config_home;
    if (config.is_absolute())
        places.push_back(config / "caddis" / "dock.toml");
    else if (!environment.home.empty())
        places.push_back(std::filesystem::path(environment.home) / ".config" / "caddis" /
                         "dock.toml");
    // Added whatever the environment holds, so the list has at least this entry and the user's
    // file, when there is one, is found first.
    places.push_back(environment.etc / "caddis" / "dock.toml");
    return places;
}

caddis::Failure FileFailure(const std::filesystem::path& file, const std::string& why) {
    return {PDCLINK_PC_IO_FAIL, "dock profile " + file.string() + ": " + why};
}

}  // namespace

ProfileEnvironment ProfileEnvironment::OfProcess() {
    return {Variable("HOME"), Variable("XDG_CONFIG_HOME"), "/etc"};
}

caddis::Result<std::filesystem::path> FindProfile(
    const std::optional<std::filesystem::path>& given, const ProfileEnvironment& environment) {
    // With an error code passed in, exists() returns false instead of throwing. The code stays
    // clear when the file is simply absent and is set when the check itself failed, which is how
    // the message below is chosen.
    std::error_code error;
    // A given file settles the matter: when it is absent the search below is not tried, so a
    // mistyped path cannot quietly run another profile.
    if (given) {
        if (std::filesystem::exists(*given, error)) return *given;
        return FileFailure(*given, error ? error.message() : "no such file");
    }
    std::string searched;
    for (const auto& place : SearchedPlaces(environment)) {
        // A place that cannot be checked is passed over like an absent one; its error is dropped,
        // though its path still appears in the final message.
        if (std::filesystem::exists(place, error)) return place;
        searched += (searched.empty() ? "" : ", ") + place.string();
    }
    return caddis::Failure{PDCLINK_PC_IO_FAIL, "no dock profile: none of " + searched +
                                                   " exists (or give one with --profile)"};
}

caddis::Result<std::filesystem::path> FindProfile(
    const std::optional<std::filesystem::path>& given) {
    return FindProfile(given, ProfileEnvironment::OfProcess());
}

caddis::Result<Profile> LoadProfile(const std::filesystem::path& file,
                                    const ProfileEnvironment& environment) {
    // The unique_ptr closes the stream on every return below, and does not call fclose when fopen
    // gave null.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                             &std::fclose);
    if (!in) return FileFailure(file, std::generic_category().message(errno));
    std::string text;
    // Read in blocks until fread gives 0: a 5000-byte file arrives as 4096, then 904, then 0.
    char block[4096];
    while (const size_t got = std::fread(block, 1, sizeof block, in.get())) text.append(block, got);
    // A count of 0 means either end of file or a failed read. Without this test, the part read
    // before a failure would be parsed as the whole profile.
    if (std::ferror(in.get())) return FileFailure(file, std::generic_category().message(errno));
    auto profile = ParseProfile(text, file.string(), environment);
    // Set here because ParseProfile is given only text and a display name; a failed parse has no
    // profile to mark.
    if (profile) profile->source = file;
    return profile;
}

caddis::Result<Profile> LoadProfile(const std::filesystem::path& file) {
    return LoadProfile(file, ProfileEnvironment::OfProcess());
}

}  // namespace cli::dock
