#include "protocol/messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace proto {
namespace {

Status ReadStatus(ByteReader& r) { return static_cast<Status>(r.U8()); }
void WriteStatus(ByteWriter& w, Status s) { w.U8(static_cast<std::uint8_t>(s)); }

Digest ReadDigest(ByteReader& r) {
    Digest digest{};
    const auto bytes = r.Bytes(digest.size());
    if (bytes.size() == digest.size()) std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

}  // namespace

bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < kFirstClockYear || year > kLastClockYear || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    return date.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
           second < 60;
}

bool IsValidDateTime(const DateTime& t) {
    return IsValidDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string DateTime::Digits() const {
    char text[24];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", unsigned{year}, unsigned{month},
                  unsigned{day}, unsigned{hour}, unsigned{minute}, unsigned{second});
    return text;
}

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

void DateTime::Write(ByteWriter& w) const {
    w.U16(year);
    for (std::uint8_t v : {month, day, hour, minute, second}) w.U8(v);
}
DateTime DateTime::Read(ByteReader& r) {
    DateTime t;
    t.year = r.U16();
    t.month = r.U8();
    t.day = r.U8();
    t.hour = r.U8();
    t.minute = r.U8();
    t.second = r.U8();
    return t;
}

void HelloRequest::Write(ByteWriter& w) const {
    w.U16(version);
    w.U16(max_chunk);
    if (version >= 2) w.U32(capabilities);
}
HelloRequest HelloRequest::Read(ByteReader& r) {
    HelloRequest m;
    m.version = r.U16();
    m.max_chunk = r.U16();
    m.capabilities = m.version >= 2 ? r.U32() : 0;
    return m;
}

void HelloResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.U16(version);
    w.U8(static_cast<std::uint8_t>(kind));
    w.Text(model);
    w.Text(serial_number);
    w.Text(firmware_version);
    w.Text(cradle_name);
    w.U16(cradle_version);
    w.U16(max_chunk);
    if (version >= 2) w.U32(capabilities);
}
HelloResponse HelloResponse::Read(ByteReader& r) {
    HelloResponse m;
    m.status = ReadStatus(r);
    m.version = r.U16();
    m.kind = static_cast<DeviceKind>(r.U8());
    m.model = r.Text();
    m.serial_number = r.Text();
    m.firmware_version = r.Text();
    m.cradle_name = r.Text();
    m.cradle_version = r.U16();
    m.max_chunk = r.U16();
    m.capabilities = m.version >= 2 ? r.U32() : 0;
    return m;
}

void PathRequest::Write(ByteWriter& w) const { w.Text(path); }
PathRequest PathRequest::Read(ByteReader& r) { return {r.Text()}; }

void DriveRequest::Write(ByteWriter& w) const { w.U8(static_cast<std::uint8_t>(drive)); }
DriveRequest DriveRequest::Read(ByteReader& r) { return {static_cast<char>(r.U8())}; }

void GetRequest::Write(ByteWriter& w) const {
    w.Text(path);
    w.U32(count);
    w.U32(index);
    if (from) from->Write(w);
}
GetRequest GetRequest::Read(ByteReader& r) {
    GetRequest m;
    m.path = r.Text();
    m.count = r.U32();
    m.index = r.U32();
    if (!r.AtEnd()) m.from = ResumePoint::Read(r);
    return m;
}

void ResumePoint::Write(ByteWriter& w) const {
    w.U32(place);
    w.U64(size);
    modified.Write(w);
    w.U64(held);
    w.U32(held_crc);
}
ResumePoint ResumePoint::Read(ByteReader& r) {
    ResumePoint m;
    m.place = r.U32();
    m.size = r.U64();
    m.modified = DateTime::Read(r);
    m.held = r.U64();
    m.held_crc = r.U32();
    return m;
}

void ResumeRequest::Write(ByteWriter& w) const {
    w.Text(path);
    source.Write(w);
}
ResumeRequest ResumeRequest::Read(ByteReader& r) {
    ResumeRequest m;
    m.path = r.Text();
    m.source = ResumePoint::Read(r);
    return m;
}

void ResumeResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.U64(held);
    w.U32(held_crc);
}
ResumeResponse ResumeResponse::Read(ByteReader& r) {
    ResumeResponse m;
    m.status = ReadStatus(r);
    m.held = r.U64();
    m.held_crc = r.U32();
    return m;
}

namespace {

std::size_t Shared(std::string_view a, std::string_view b) {
    const auto n = std::min<std::size_t>({a.size(), b.size(), 255});
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first -
                                    a.begin());
}

}  // namespace

void GetFilesRequest::Write(ByteWriter& w) const {
    w.U8(static_cast<std::uint8_t>(paths.size()));
    std::string_view before;
    for (const auto& path : paths) {
        const std::size_t shared = Shared(before, path);
        w.U8(static_cast<std::uint8_t>(shared));
        w.Text(std::string_view(path).substr(shared));
        before = path;
    }
}
GetFilesRequest GetFilesRequest::Read(ByteReader& r) {
    GetFilesRequest m;
    const std::size_t count = r.U8();
    std::string before;
    for (std::size_t i = 0; i < count && r.ok(); ++i) {
        const std::size_t shared = r.U8();
        std::string rest = r.Text();
        if (shared > before.size()) {
            r.Fail();  // more shared than the path before holds
            break;
        }
        before = before.substr(0, shared) + rest;
        m.paths.push_back(before);
    }
    return m;
}
std::size_t GetFilesRequest::SizeWith(std::string_view path) const {
    std::size_t size = 1;
    std::string_view before;
    const auto add = [&](std::string_view p) {
        size += 2 + p.size() - Shared(before, p);
        before = p;
    };
    for (const auto& p : paths) add(p);
    add(path);
    return size;
}

void PutRequest::Write(ByteWriter& w) const {
    w.Text(path);
    w.U64(size);
    w.U32(count);
    w.U32(index);
    if (from) from->Write(w);
    if (from && digest) w.Bytes(*digest);
}
PutRequest PutRequest::Read(ByteReader& r) {
    PutRequest m;
    m.path = r.Text();
    m.size = r.U64();
    m.count = r.U32();
    m.index = r.U32();
    if (!r.AtEnd()) m.from = ResumePoint::Read(r);
    if (!r.AtEnd()) m.digest = ReadDigest(r);
    return m;
}

void SetTimeRequest::Write(ByteWriter& w) const { time.Write(w); }
SetTimeRequest SetTimeRequest::Read(ByteReader& r) { return {DateTime::Read(r)}; }

void StatusResponse::Write(ByteWriter& w) const { WriteStatus(w, status); }
StatusResponse StatusResponse::Read(ByteReader& r) { return {ReadStatus(r)}; }

void ListResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.U32(count);
}
ListResponse ListResponse::Read(ByteReader& r) {
    ListResponse m;
    m.status = ReadStatus(r);
    m.count = r.U32();
    return m;
}

void GetResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.U64(size);
    if (start) {
        w.U64(start->offset);
        start->modified.Write(w);
        if (start->digest) w.Bytes(*start->digest);
    }
}
GetResponse GetResponse::Read(ByteReader& r) {
    GetResponse m;
    m.status = ReadStatus(r);
    m.size = r.U64();
    if (!r.AtEnd()) {
        const std::uint64_t offset = r.U64();
        m.start = GetResponse::Start{offset, DateTime::Read(r)};
        if (!r.AtEnd()) m.start->digest = ReadDigest(r);
    }
    return m;
}

void SerialResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.Text(serial_number);
}
SerialResponse SerialResponse::Read(ByteReader& r) {
    SerialResponse m;
    m.status = ReadStatus(r);
    m.serial_number = r.Text();
    return m;
}

void InfoResponse::Write(ByteWriter& w) const {
    WriteStatus(w, status);
    w.Text(model);
    w.Text(firmware_version);
    w.Text(serial_number);
    clock.Write(w);
    for (std::uint64_t v : {free_c, total_c, free_d, total_d}) w.U64(v);
    w.U8(formatted);
}
InfoResponse InfoResponse::Read(ByteReader& r) {
    InfoResponse m;
    m.status = ReadStatus(r);
    m.model = r.Text();
    m.firmware_version = r.Text();
    m.serial_number = r.Text();
    m.clock = DateTime::Read(r);
    m.free_c = r.U64();
    m.total_c = r.U64();
    m.free_d = r.U64();
    m.total_d = r.U64();
    m.formatted = r.U8();
    return m;
}

void AbortMessage::Write(ByteWriter& w) const { WriteStatus(w, reason); }
AbortMessage AbortMessage::Read(ByteReader& r) { return {ReadStatus(r)}; }

const char* MessageName(std::uint8_t type) {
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
        case MessageType::kData: return response ? "?" : "DATA";
        case MessageType::kDataEnd: return response ? "?" : "DATA_END";
        case MessageType::kDataZ: return response ? "?" : "DATA_Z";
        case MessageType::kDataEndZ: return response ? "?" : "DATA_END_Z";
        case MessageType::kAck: return response ? "?" : "ACK";
        case MessageType::kAbort: return response ? "?" : "ABORT";
        case MessageType::kBusy: return response ? "?" : "BUSY";
    }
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
    return "?";
}

std::string Describe(const Frame& frame) {
    return std::string(MessageName(frame.type)) + " seq " + std::to_string(frame.seq) + " tag " +
           std::to_string(frame.tag) + " len " + std::to_string(frame.payload.size());
}

}  // namespace proto
