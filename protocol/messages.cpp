/*
 * Turns the messages that need more than their plain field list into payload bytes and back,
 * checks and formats clock times, and gives names for traces. Each Write has a Read that takes the
 * same fields in the same order, so a change to one needs the same change in the other. What may
 * follow the fixed fields is told by the version in HELLO, by bytes left over in GET, PUT and
 * GET_R, and by a mark per file in the batch requests. Malformed input fails the ByteReader, and
 * the half-filled message is still returned, so callers must check the reader before using it, as
 * Parse and ParseBatch do.
 */
#include "protocol/messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace proto {
namespace {

// From version 2 on the capabilities follow the fields of HELLO and HELLO_R.
template <class Hello>
void WriteHello(ByteWriter& w, const Hello& hello) {
    // The version goes out with these fields, so the reader knows it before it must decide whether
    // capabilities follow.
    WriteFields(w, hello);
    if (hello.version >= 2) w.U32(hello.capabilities);
}
template <class Hello>
Hello ReadHello(ByteReader& r) {
    Hello hello;
    ReadFields(r, hello);
    // The 0 matters: a HelloRequest starts out with kOurCapabilities, and without it a version 1
    // peer would seem to have them all.
    hello.capabilities = hello.version >= 2 ? r.U32() : 0;
    return hello;
}

}  // namespace

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second) {
    // These ranges come first because std::chrono's month and day hold only small values; a large
    // or negative int must not reach them.
    if (year < kFirstClockYear || year > kLastClockYear || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() knows the length of each month: 29 February 2023 passes the day check above and is
    // refused here, while 29 February 2024 is accepted.
    return date.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
           second < 60;
}

bool IsValidDateTime(const DateTime& t) {
    return IsValidDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string DateTime::Digits() const {
    // Room for the widest values the fields can hold, not just valid ones: 5 digits of year and 5
    // times 3 make 20, plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", unsigned{year}, unsigned{month},
                  unsigned{day}, unsigned{hour}, unsigned{minute}, unsigned{second});
    return text;
}

// Checks the form alone, not the calendar: "20230231250000" gives 31 February, hour 25, and
// IsValidDateTime has to refuse it. Two digits reach 99 at most and four 9999, so the casts below
// lose nothing.
std::optional<DateTime> DateTime::FromDigits(std::string_view digits) {
    if (digits.size() != 14 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t size) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + size; ++i) value = value * 10 + unsigned(digits[i] - '0');
        return value;
    };
    return DateTime{
        static_cast<std::uint16_t>(field(0, 4)), static_cast<std::uint8_t>(field(4, 2)),
        static_cast<std::uint8_t>(field(6, 2)),  static_cast<std::uint8_t>(field(8, 2)),
        static_cast<std::uint8_t>(field(10, 2)), static_cast<std::uint8_t>(field(12, 2))};
}

void HelloRequest::Write(ByteWriter& w) const { WriteHello(w, *this); }
HelloRequest HelloRequest::Read(ByteReader& r) { return ReadHello<HelloRequest>(r); }

void HelloResponse::Write(ByteWriter& w) const { WriteHello(w, *this); }
HelloResponse HelloResponse::Read(ByteReader& r) { return ReadHello<HelloResponse>(r); }

void GetRequest::Write(ByteWriter& w) const {
    WriteFields(w, *this);
    // No mark announces the resume point; the reader knows it by the bytes that are left, so
    // nothing else may be appended when it is absent.
    if (from) WriteField(w, *from);
}
GetRequest GetRequest::Read(ByteReader& r) {
    GetRequest m;
    ReadFields(r, m);
    if (!r.AtEnd()) ReadField(r, m.from.emplace());
    return m;
}

namespace {

// Length of the common start of both texts, capped at 255 because it travels in one byte. n is no
// longer than either text, so mismatch stays inside b too.
std::size_t Shared(std::string_view a, std::string_view b) {
    const auto n = std::min<std::size_t>({a.size(), b.size(), 255});
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first -
                                    a.begin());
}


// Front-coded paths: each says how many characters it shares with the one before, then the
// rest; after each, what its request adds for that file.
class FrontCoded {
public:
    // After "abcd", the path "abxy" goes as 2 and "xy". The first path of a batch shares 0, as
    // before_ is still empty.
    void Write(ByteWriter& w, const std::string& path) {
        const std::size_t shared = Shared(before_, path);
        w.U8(static_cast<std::uint8_t>(shared));
        w.Text(std::string_view(path).substr(shared));
        before_ = path;
    }
    std::optional<std::string> Read(ByteReader& r) {
        const std::size_t shared = r.U8();
        std::string rest = r.Text();
        // Also refuses a first path that claims to share anything. Without this check substr would
        // quietly shorten the prefix and yield a wrong path.
        if (shared > before_.size()) {
            r.Fail();  // more shared than the path before holds
            return std::nullopt;
        }
        before_ = before_.substr(0, shared) + rest;
        return before_;
    }

private:
    // The last path in full. Both ends must pass through the paths in the same order, with a new
    // FrontCoded for each request.
    std::string before_;
};

// The mark before a batch file's resume point: none, a resume point, one and a digest.
enum class Mark : std::uint8_t { kNone = 0, kFrom = 1, kFromAndDigest = 2 };

}  // namespace

void GetFilesRequest::Write(ByteWriter& w) const {
    // The count is one byte, so the caller keeps paths to kMaxGetFiles at most.
    w.U8(static_cast<std::uint8_t>(paths.size()));
    FrontCoded coded;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        coded.Write(w, paths[i]);
        if (!from) continue;
        // A list shorter than paths is allowed: the paths beyond it get kNone, so every path still
        // has its mark.
        const auto& point = i < from->size() ? (*from)[i] : std::nullopt;
        w.U8(static_cast<std::uint8_t>(point ? Mark::kFrom : Mark::kNone));
        if (point) WriteField(w, *point);
    }
}
GetFilesRequest GetFilesRequest::Read(ByteReader& r, bool resumable) {
    GetFilesRequest m;
    // Set even when no path brings a resume point, so that the message, written again, has its
    // marks.
    if (resumable) m.from.emplace();
    const std::size_t count = r.U8();
    FrontCoded coded;
    for (std::size_t i = 0; i < count && r.ok(); ++i) {
        auto path = coded.Read(r);
        if (!path) break;
        m.paths.push_back(std::move(*path));
        if (!resumable) continue;
        const auto mark = static_cast<Mark>(r.U8());
        // GET_FILES knows only 0 and 1; kFromAndDigest belongs to PUT_FILES.
        if (mark != Mark::kNone && mark != Mark::kFrom) r.Fail();
        // Added for kNone too, which keeps from and paths in step by index.
        auto& point = m.from->emplace_back();
        if (mark == Mark::kFrom) ReadField(r, point.emplace());
    }
    return m;
}
// Writes a whole copy and counts its bytes, since what a path costs depends on the one before it.
// The request itself stays unchanged.
std::size_t GetFilesRequest::SizeWith(std::string_view path, bool held) const {
    GetFilesRequest with = *this;
    with.paths.emplace_back(path);
    if (with.from) {
        // paths here is still the list without the new path, so the entry pushed next lands at the
        // new path's index: with 3 paths, at index 3.
        with.from->resize(paths.size());
        with.from->push_back(held ? std::optional(ResumePoint{}) : std::nullopt);
    }
    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    with.Write(w);
    return bytes.size();
}

void PutFilesRequest::Write(ByteWriter& w) const {
    w.U8(static_cast<std::uint8_t>(files.size()));
    FrontCoded coded;
    for (const auto& file : files) {
        coded.Write(w, file.path);
        w.Varint(file.size);
        if (!resumable) continue;
        // A digest without a resume point counts as kNone and is not sent; the conditions of the
        // two writes below must agree with this choice.
        const Mark mark = !file.from ? Mark::kNone
                          : file.digest ? Mark::kFromAndDigest
                                        : Mark::kFrom;
        w.U8(static_cast<std::uint8_t>(mark));
        if (file.from) WriteField(w, *file.from);
        if (file.from && file.digest) WriteField(w, *file.digest);
    }
}
PutFilesRequest PutFilesRequest::Read(ByteReader& r, bool resumable) {
    PutFilesRequest m;
    m.resumable = resumable;
    const std::size_t count = r.U8();
    FrontCoded coded;
    for (std::size_t i = 0; i < count && r.ok(); ++i) {
        auto path = coded.Read(r);
        if (!path) break;
        PutFile& file = m.files.emplace_back();
        file.path = std::move(*path);
        file.size = r.Varint();
        if (!resumable) continue;
        const auto mark = static_cast<Mark>(r.U8());
        // The marks are ordered, so one comparison refuses everything above 2.
        if (mark > Mark::kFromAndDigest) r.Fail();
        // Marks 1 and 2 both bring a resume point; only 2 has a digest after it.
        if (mark != Mark::kNone) ReadField(r, file.from.emplace());
        if (mark == Mark::kFromAndDigest) ReadField(r, file.digest.emplace());
    }
    return m;
}

void PutRequest::Write(ByteWriter& w) const {
    WriteFields(w, *this);
    if (from) WriteField(w, *from);
    // A digest alone would be read as a resume point, as the reader tells the two apart by
    // position only.
    if (from && digest) WriteField(w, *digest);
}
PutRequest PutRequest::Read(ByteReader& r) {
    PutRequest m;
    ReadFields(r, m);
    // The first bytes left over are the resume point, and what remains after it is the digest.
    if (!r.AtEnd()) ReadField(r, m.from.emplace());
    if (!r.AtEnd()) ReadField(r, m.digest.emplace());
    return m;
}

void GetResponse::Write(ByteWriter& w) const {
    WriteFields(w, *this);
    if (start) {
        WriteFields(w, *start);
        if (start->digest) WriteField(w, *start->digest);
    }
}
GetResponse GetResponse::Read(ByteReader& r) {
    GetResponse m;
    ReadFields(r, m);
    // A response that ends after status and size leaves start empty, which differs from a start at
    // offset 0.
    if (!r.AtEnd()) {
        Start start;
        ReadFields(r, start);
        if (!r.AtEnd()) ReadField(r, start.digest.emplace());
        m.start = start;
    }
    return m;
}

const char* MessageName(std::uint8_t type) {
    // 0x83 has bit 7 set and becomes 0x03, so GET_R. 0xFF is kept whole and matches no case.
    const bool response = (type & kResponseBit) != 0 && type != 0xFF;
    switch (static_cast<MessageType>(response ? type & 0x7F : type)) {
        case MessageType::kHello: return response ? "HELLO_R" : "HELLO";
        case MessageType::kList: return response ? "LIST_R" : "LIST";
        case MessageType::kGet: return response ? "GET_R" : "GET";
        case MessageType::kPut: return response ? "PUT_R" : "PUT";
        case MessageType::kDelete: return response ? "DELETE_R" : "DELETE";
        case MessageType::kFormat: return response ? "FORMAT_R" : "FORMAT";
        case MessageType::kDefrag: return response ? "DEFRAG_R" : "DEFRAG";
        case MessageType::kFirmware: return response ? "FIRMWARE_R" : "FIRMWARE";
        case MessageType::kSetTime: return response ? "SET_TIME_R" : "SET_TIME";
        case MessageType::kSerial: return response ? "SERIAL_R" : "SERIAL";
        case MessageType::kFileExists: return response ? "FILE_EXISTS_R" : "FILE_EXISTS";
        case MessageType::kDirExists: return response ? "DIR_EXISTS_R" : "DIR_EXISTS";
        case MessageType::kInfo: return response ? "INFO_R" : "INFO";
        case MessageType::kBye: return response ? "BYE_R" : "BYE";
        case MessageType::kGetFiles: return response ? "GET_FILES_R" : "GET_FILES";
        case MessageType::kResume: return response ? "RESUME_R" : "RESUME";
        case MessageType::kPutFiles: return response ? "PUT_FILES_R" : "PUT_FILES";
        // From here on the types have no response, so 0xC0, DATA with bit 7 set, gives "?".
        case MessageType::kData: return response ? "?" : "DATA";
        case MessageType::kDataEnd: return response ? "?" : "DATA_END";
        case MessageType::kDataZ: return response ? "?" : "DATA_Z";
        case MessageType::kDataEndZ: return response ? "?" : "DATA_END_Z";
        case MessageType::kDataPart: return response ? "?" : "DATA_PART";
        case MessageType::kAck: return response ? "?" : "ACK";
        case MessageType::kProbe: return response ? "?" : "PROBE";
        case MessageType::kAbort: return response ? "?" : "ABORT";
        case MessageType::kBusy: return response ? "?" : "BUSY";
    }
    // Reached by bytes that are no MessageType, which a frame's type may well be.
    return "?";
}

const char* StatusName(Status status) {
    switch (status) {
        case Status::kOk: return "OK";
        case Status::kInvalidPath: return "INVALID_PATH";
        case Status::kNotFound: return "NOT_FOUND";
        case Status::kUnformattedC: return "UNFORMATTED_C";
        case Status::kUnformattedD: return "UNFORMATTED_D";
        case Status::kNoFirmware: return "NO_FIRMWARE";
        case Status::kBadFirmware: return "BAD_FIRMWARE";
        case Status::kDeviceFail: return "DEVICE_FAIL";
        case Status::kDiskFull: return "DISK_FULL";
        case Status::kBadCrc: return "BAD_CRC";
        case Status::kBadRequest: return "BAD_REQUEST";
        case Status::kUnsupported: return "UNSUPPORTED";
        case Status::kAborted: return "ABORTED";
    }
    // A value outside the enum, such as 13, ends here; a new Status needs its case above.
    return "?";
}

std::string Describe(const Frame& frame) {
    // to_string takes the tag as a number, where appending the byte itself would add a raw
    // character.
    return std::string(MessageName(frame.type)) + " seq " + std::to_string(frame.seq) + " tag " +
           std::to_string(frame.tag) + " len " + std::to_string(frame.payload.size());
}

}  // namespace proto
