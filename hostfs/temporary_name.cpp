#include "temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace hostfs {
namespace {

constexpr std::size_t kRandomDigits = 16;

std::uint64_t RandomBits() {
    std::random_device kernel;  // the kernel's randomness (getrandom)
    return std::uint64_t{kernel()} << 32 | kernel();
}

bool IsDigits(std::string_view text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
    });
}

bool ProcessHasEnded(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TemporaryName(std::string_view final_name, std::string_view tag) {
    char random[kRandomDigits + 1];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(RandomBits()));
    std::string name(1, '.');
    name.append(final_name).append(1, '.').append(tag).append(1, '-');
    name.append(std::to_string(::getpid())).append(1, '-').append(random);
    return name;
}

long TemporaryOwner(std::string_view name, std::string_view tag) {
    if (name.size() < 2 || name.front() != '.' || name.size() <= kRandomDigits + 1) return 0;
    const std::string_view random = name.substr(name.size() - kRandomDigits);
    name.remove_suffix(kRandomDigits);
    if (!IsDigits(random, true) || name.back() != '-') return 0;
    name.remove_suffix(1);
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = name.substr(dash + 1);
    if (!IsDigits(pid, false) || pid.size() > 9) return 0;
    name = name.substr(0, dash);  // ".NAME.<tag>"
    if (!name.ends_with(tag) || name.size() < tag.size() + 3) return 0;
    name.remove_suffix(tag.size());
    if (name.back() != '.') return 0;
    return std::stol(std::string(pid));
}

int RemoveLeftTemporaries(const Directory& dir, std::string_view tag) {
    // A descriptor of its own: closedir closes what fdopendir was given.
    const int fd = ::openat(dir.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return 0;
    }
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(stream)) {
        const long owner = TemporaryOwner(entry->d_name, tag);
        if (owner > 0 && ProcessHasEnded(owner)) left.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    int removed = 0;
    for (const auto& name : left) {
        struct stat st {};
        if (::fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (::unlinkat(dir.Fd(), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace hostfs
