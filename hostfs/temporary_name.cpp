/*
 * Builds and parses the hidden names of files still being written, and sweeps a directory for
 * those left behind. Each parser mirrors its builder, so the two must change as a pair. The sweeps
 * list the directory, pick names by owner, final name or age, and hand the picks to one removal
 * routine, which looks at each entry again before deleting it. Nothing is kept between calls: the
 * names themselves carry the state.
 */
#include "hostfs/temporary_name.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "hostfs/native_file.h"
#include "hostfs/prefix_crc.h"

namespace hostfs {
namespace {

// The format "%016llx" in TemporaryName spells out the same width, and TemporaryOwner cuts this
// many characters off the end.
constexpr std::size_t kRandomDigits = 16;

std::uint64_t RandomBits() {
    std::random_device kernel;  // the system's randomness (getrandom, rand_s)
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return std::uint64_t{kernel()} << 32 | kernel();
}

// Takes lower-case hex only, as %x prints it; empty text is refused, so the number conversions
// below are never given any.
bool IsDigits(std::string_view text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
    });
}

constexpr std::string_view kPart = "-part-";

// Removes the named entries of dir that are not directories; never what a link points to.
int RemoveFiles(const Directory& dir, const std::vector<std::string>& names) {
    int removed = 0;
    for (const auto& name : names) {
        const auto status = native::StatusOf(dir, name);
        // An entry without a status is passed over, and only removals that succeed are counted.
        if (!status || status->kind == native::Kind::Directory) continue;
        if (native::Remove(dir, name)) ++removed;
    }
    return removed;
}

}  // namespace

std::string TemporaryName(std::string_view final_name, std::string_view tag) {
    char random[kRandomDigits + 1];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(RandomBits()));
    std::string name(1, '.');
    name.append(final_name).append(1, '.').append(tag).append(1, '-');
    name.append(std::to_string(native::CurrentProcess())).append(1, '-').append(random);
    return name;
}

// Reads from the end, since the final name may itself hold points and dashes:
// ".A-1.DAT.get-412-00000000000000ff" with tag "get" loses its 16 digits and a dash, the last dash
// left gives 412, and ".A-1.DAT.get" must then end in the tag.
long TemporaryOwner(std::string_view name, std::string_view tag) {
    if (name.size() < 2 || name.front() != '.' || name.size() <= kRandomDigits + 1) return 0;
    const std::string_view random = name.substr(name.size() - kRandomDigits);
    name.remove_suffix(kRandomDigits);
    if (!IsDigits(random, true) || name.back() != '-') return 0;
    name.remove_suffix(1);
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = name.substr(dash + 1);
    // Nine digits fit even a 32-bit long, so stol cannot overflow.
    if (!IsDigits(pid, false) || pid.size() > 9) return 0;
    name = name.substr(0, dash);  // ".NAME.<tag>"
    // The 3 are the leading point, at least one character of the name, and the point before the
    // tag.
    if (!name.ends_with(tag) || name.size() < tag.size() + 3) return 0;
    name.remove_suffix(tag.size());
    if (name.back() != '.') return 0;
    return std::stol(std::string(pid));
}

int RemoveLeftTemporaries(const Directory& dir, std::string_view tag) {
    std::vector<std::string> left;
    for (auto& name : native::Names(dir)) {
        const long owner = TemporaryOwner(name, tag);
        if (owner > 0 && native::ProcessHasEnded(owner)) left.push_back(std::move(name));
    }
    return RemoveFiles(dir, left);
}

// PartialOf reads the name back only if modified is 14 digits and size has at most 19.
std::string PartialName(std::string_view final_name, std::string_view tag, const PartOf& source) {
    char fields[48];
    std::snprintf(fields, sizeof fields, "%08x-%llu-", source.place,
                  static_cast<unsigned long long>(source.size));
    std::string name(1, '.');
    name.append(final_name).append(1, '.').append(tag).append(kPart).append(fields);
    return name.append(source.modified);
}

std::optional<PartOf> PartialOf(std::string_view name, std::string_view final_name,
                                std::string_view tag) {
    std::string prefix(1, '.');
    prefix.append(final_name).append(1, '.').append(tag).append(kPart);
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    // <place>-<size>-<modified>
    const auto first = name.find('-');
    // With no first dash the search starts at npos and finds nothing. For "0000beef-1024-" and a
    // time, first is 8, second is 13 and the size between them is 4 characters.
    const auto second = name.find('-', first == std::string_view::npos ? first : first + 1);
    if (first != 8 || second == std::string_view::npos) return std::nullopt;
    const std::string_view place = name.substr(0, first);
    const std::string_view size = name.substr(first + 1, second - first - 1);
    const std::string_view modified = name.substr(second + 1);
    // Nineteen digits stay below 2^64, so stoull cannot overflow.
    if (!IsDigits(place, true) || !IsDigits(size, false) || size.size() > 19 ||
        !IsDigits(modified, false) || modified.size() != 14)
        return std::nullopt;
    return PartOf{static_cast<std::uint32_t>(std::stoul(std::string(place), nullptr, 16)),
                  std::stoull(std::string(size)), std::string(modified)};
}

std::vector<std::string> FindPartials(const Directory& dir, std::string_view final_name,
                                      std::string_view tag, std::optional<std::uint32_t> place) {
    std::vector<std::string> found;
    for (auto& name : native::Names(dir)) {
        const auto part = PartialOf(name, final_name, tag);
        if (part && (!place || part->place == *place)) found.push_back(std::move(name));
    }
    return found;
}

std::optional<Held> ReadPartial(const Directory& dir, const std::string& partial) {
    auto opened = native::OpenToContinue(dir, partial);
    if (!opened) return std::nullopt;
    // Size and checksum come from the same open file, not from two lookups of the name.
    const auto crc = PrefixCrc(opened->file, opened->size);
    if (!crc) return std::nullopt;
    return Held{opened->size, *crc};
}

int RemovePartials(const Directory& dir, std::string_view final_name, std::string_view tag) {
    return RemoveFiles(dir, FindPartials(dir, final_name, tag));
}

int RemoveOldPartials(const Directory& dir, std::string_view tag, std::chrono::seconds older_than) {
    // No final name is given here, so PartialOf cannot be used; the leading point and this marker
    // pick the names.
    const std::string marker = "." + std::string(tag) + std::string(kPart);
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> old;
    for (auto& name : native::Names(dir)) {
        if (name.empty() || name.front() != '.' || name.find(marker) == std::string::npos) continue;
        const auto status = native::StatusOf(dir, name);
        // A file exactly older_than old stays, as does one whose time lies in the future.
        if (status && now - status->modified > older_than) old.push_back(std::move(name));
    }
    return RemoveFiles(dir, old);
}

}  // namespace hostfs
