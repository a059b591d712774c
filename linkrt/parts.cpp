/*
 * Identifies the source of a transfer and judges whether a cut one can go on. PcSource describes a
 * PC file as a resume point, ContinuesPart holds an answer against such a point, and PartName
 * feeds the point's place, size and time into the part's file name.
 */
#include "linkrt/parts.h"

#include "hostfs/source_file.h"
#include "hostfs/temporary_name.h"
#include "protocol/frame.h"

#include <chrono>

namespace linkrt {

namespace fs = std::filesystem;

std::uint32_t PlaceOf(std::string_view path) {
    return proto::Crc32({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
}

std::optional<proto::ResumePoint> PcSource(const fs::path& file) {
    namespace chrono = std::chrono;
    const auto facts = hostfs::RegularFileAt(file);
    if (!facts) return std::nullopt;
    // Fractions of a second are dropped, since the fields filled below go no finer than seconds.
    const auto utc = chrono::floor<chrono::seconds>(facts->modified);
    const auto day = chrono::floor<chrono::days>(utc);
    const chrono::year_month_day date{day};
    const chrono::hh_mm_ss time{utc - day};
    proto::ResumePoint source;
    // The path is made absolute and normalized first, so "a/../b.txt" and "b.txt" give the same
    // place.
    source.place = PlaceOf(fs::absolute(file).lexically_normal().string());
    source.size = facts->size;
    source.modified = {static_cast<std::uint16_t>(static_cast<int>(date.year())),
                       static_cast<std::uint8_t>(static_cast<unsigned>(date.month())),
                       static_cast<std::uint8_t>(static_cast<unsigned>(date.day())),
                       static_cast<std::uint8_t>(time.hours().count()),
                       static_cast<std::uint8_t>(time.minutes().count()),
                       static_cast<std::uint8_t>(time.seconds().count())};
    return source;
}

// With 4096 of 10000 bytes held, only start 4096 with size 5904 passes; with nothing held there is
// no part to continue.
bool ContinuesPart(const proto::ResumePoint& from, std::uint64_t start, std::uint64_t size,
                   const proto::DateTime& modified, const std::optional<proto::Digest>& digest) {
    return from.held > 0 && start == from.held && from.held + size == from.size &&
           modified == from.modified && digest.has_value();
}

std::string PartName(const std::string& name, const proto::ResumePoint& source) {
    return hostfs::PartialName(name, kTemporaryTag,
                               {source.place, source.size, source.modified.Digits()});
}

}  // namespace linkrt
