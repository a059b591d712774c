// The messages of the protocol and their payloads (docs/protocol.md is the reference). The
// host sends requests; the device answers each with the response whose type is the request's
// with bit 7 set, carrying the request's seq. File data and listings travel as streams
// (stream.h) right after the request or response that opens them.
//
// Each message names its fields once, in the order they go on the wire (Fields, which fields.h
// writes and reads); the fields at the end that only a version or the link's capabilities
// bring stay with the message's own Write and Read.
#pragma once

#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/wire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace proto {

// The version this end speaks, and the oldest one it still speaks with a peer that knows no
// later one. Version 2 adds the capabilities to HELLO and HELLO_R.
inline constexpr std::uint16_t kProtocolVersion = 2;
inline constexpr std::uint16_t kOldestProtocolVersion = 1;
// What an end of version 2 or later can do beyond version 1, one bit each, in HELLO; HELLO_R
// answers with those both ends can do, and the link uses those.
enum Capability : std::uint32_t {
    kCapCompression = 1u << 0,  // stream data may travel in DATA_Z and DATA_END_Z (zstd)
    kCapResume = 1u << 1,       // a GET or PUT may continue a file a cut transfer left
    kCapDigest = 1u << 2,       // a continued GET or PUT is checked whole by the sender's Digest
    kCapRecordIndex = 1u << 3,  // each GET_FILES record names its file (file_records.h)
    kCapFec = 1u << 4,          // frames may be coded for repair; ACKs report repairs (fec_link.h)
    kCapPutFiles = 1u << 5,     // PUT_FILES: a batch of files toward the device in one stream
    kCapBatchResume = 1u << 6,  // GET_FILES and PUT_FILES name resume points per file
    kCapLongFrames = 1u << 7,   // a compressed frame may stand for up to kMaxLongChunk bytes
    kCapFramePieces = 1u << 8,  // a stream frame sent again may go in pieces (DATA_PART)
    kCapFecMarks = 1u << 9,     // coded frames may carry marks to find their place after a slip
    kCapProbe = 1u << 10,       // a stream's sender whose timer runs out asks by PROBE first
    kCapSlipSearch = 1u << 11,  // a coded frame may be marked at its end alone (coded_frame.h)
};
inline constexpr std::uint32_t kOurCapabilities =
    kCapCompression | kCapResume | kCapDigest | kCapRecordIndex | kCapFec | kCapPutFiles |
    kCapBatchResume | kCapLongFrames | kCapFramePieces | kCapFecMarks | kCapProbe | kCapSlipSearch;
inline constexpr std::uint8_t kResponseBit = 0x80;
// A listing holds at most this many 28-byte records.
inline constexpr std::uint32_t kMaxListEntries = 65535;
inline constexpr std::size_t kDirEntrySize = 28;

enum class MessageType : std::uint8_t {
    kHello = 0x01,
    kList = 0x02,
    kGet = 0x03,  // device file to host
    kPut = 0x04,  // host file to device
    kDelete = 0x05,
    kFormat = 0x06,
    kDefrag = 0x07,
    kFirmware = 0x08,
    kSetTime = 0x09,
    kSerial = 0x0A,
    kFileExists = 0x0B,
    kDirExists = 0x0C,
    kInfo = 0x0D,
    kBye = 0x0E,
    kGetFiles = 0x0F,  // device files to host, several in one stream
    kResume = 0x10,    // how much of a PUT's file the device holds from a cut transfer
    kPutFiles = 0x11,  // host files to device, several in one stream
    kData = 0x40,
    kDataEnd = 0x41,
    kDataZ = 0x44,     // DATA compressed: bit 2 of the type marks compressed data
    kDataEndZ = 0x45,  // DATA_END compressed
    kDataPart = 0x48,  // a piece of a stream frame sent again in pieces
    kAck = 0x42,
    kProbe = 0x43,     // a stream's sender asks for the receiver's acknowledgement
    kAbort = 0x70,
    kBusy = 0x7E,
};

constexpr std::uint8_t RequestCode(MessageType t) { return static_cast<std::uint8_t>(t); }
constexpr std::uint8_t ResponseCode(MessageType t) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(t) | kResponseBit);
}
// DATA, DATA_END and their compressed forms: the frames of a stream.
constexpr bool IsStreamFrameType(std::uint8_t type) {
    return type == RequestCode(MessageType::kData) || type == RequestCode(MessageType::kDataEnd) ||
           type == RequestCode(MessageType::kDataZ) || type == RequestCode(MessageType::kDataEndZ);
}
// Those and the pieces of one: what carries a stream's data.
constexpr bool IsStreamData(std::uint8_t type) {
    return IsStreamFrameType(type) || type == RequestCode(MessageType::kDataPart);
}
constexpr bool IsStreamEnd(std::uint8_t type) {
    return type == RequestCode(MessageType::kDataEnd) ||
           type == RequestCode(MessageType::kDataEndZ);
}
constexpr bool IsCompressed(std::uint8_t type) {
    return type == RequestCode(MessageType::kDataZ) || type == RequestCode(MessageType::kDataEndZ);
}
// The stream tag of the stream a request opens: the low byte of its seq.
constexpr std::uint8_t StreamTag(std::uint32_t request_seq) {
    return static_cast<std::uint8_t>(request_seq & 0xFF);
}

enum class Status : std::uint8_t {
    kOk = 0,
    kInvalidPath = 1,
    kNotFound = 2,
    kUnformattedC = 3,
    kUnformattedD = 4,
    kNoFirmware = 5,
    kBadFirmware = 6,
    kDeviceFail = 7,
    kDiskFull = 8,
    kBadCrc = 9,
    kBadRequest = 10,
    kUnsupported = 11,
    kAborted = 12,
};

enum class DeviceKind : std::uint8_t { kPdc = 0, kCradle = 1 };

// The years a device clock holds. Every time Req_SetDate can be given (seconds since 1970 up to
// 2038, as local time anywhere on earth, so from the last hours of 1969 on) lies inside.
inline constexpr std::uint16_t kFirstClockYear = 1900;
inline constexpr std::uint16_t kLastClockYear = 2099;

struct DateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
    // YYYYMMDDhhmmss, and back (nothing for a text of another form).
    std::string Digits() const;
    static std::optional<DateTime> FromDigits(std::string_view digits);
    static constexpr auto Fields(auto& m) {
        return std::tie(m.year, m.month, m.day, m.hour, m.minute, m.second);
    }
};

// The one rule for a date and time a device clock holds, on both ends and in every program: a
// calendar date (no 31 February, 29 February only in a leap year) in the clock's years, hours
// 0-23, minutes and seconds 0-59.
bool IsValidDateTime(int year, int month, int day, int hour, int minute, int second);
bool IsValidDateTime(const DateTime& t);

// From version 2 on HELLO and HELLO_R end with the capabilities; a version-1 payload has none.
struct HelloRequest {
    std::uint16_t version = kProtocolVersion;
    std::uint16_t max_chunk = kMaxChunk;
    std::uint32_t capabilities = kOurCapabilities;
    bool operator==(const HelloRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.version, m.max_chunk); }
    void Write(ByteWriter& w) const;
    static HelloRequest Read(ByteReader& r);
};

struct HelloResponse {
    Status status = Status::kOk;
    std::uint16_t version = kProtocolVersion;
    DeviceKind kind = DeviceKind::kPdc;
    std::string model;
    std::string serial_number;
    std::string firmware_version;
    std::string cradle_name;           // empty unless kind is kCradle
    std::uint16_t cradle_version = 0;  // tenths: 23 is 2.3
    std::uint16_t max_chunk = kMaxChunk;
    std::uint32_t capabilities = 0;  // those of the request the device has too
    bool operator==(const HelloResponse&) const = default;
    static constexpr auto Fields(auto& m) {
        return std::tie(m.status, m.version, m.kind, m.model, m.serial_number, m.firmware_version,
                        m.cradle_name, m.cradle_version, m.max_chunk);
    }
    void Write(ByteWriter& w) const;
    static HelloResponse Read(ByteReader& r);
};

// FIRMWARE, SERIAL, INFO and BYE: nothing.
struct NoPayload {
    bool operator==(const NoPayload&) const = default;
    static constexpr auto Fields(auto&) { return std::tie(); }
};

// LIST, DELETE, FILE_EXISTS and DIR_EXISTS: a PDC path.
struct PathRequest {
    std::string path;
    bool operator==(const PathRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.path); }
};

// FORMAT and DEFRAG: the drive letter, 'C' or 'D'.
struct DriveRequest {
    char drive = 'C';
    bool operator==(const DriveRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.drive); }
};

// What a transfer that may continue a cut one says about the file: where its source is, its
// size and time, and how much of it the receiving end holds, with the CRC-32 of that part.
// The sending end continues only when its file is that file: the same size and time, and the
// same CRC-32 of those first bytes.
struct ResumePoint {
    std::uint32_t place = 0;  // CRC-32 of the source's path on its side
    std::uint64_t size = 0;   // the whole file
    DateTime modified;
    std::uint64_t held = 0;
    std::uint32_t held_crc = 0;
    bool operator==(const ResumePoint&) const = default;
    static constexpr auto Fields(auto& m) {
        return std::tie(m.place, m.size, m.modified, m.held, m.held_crc);
    }
};
// The sending end's digest of its whole file (XXH3-128, xxHash's canonical 16 bytes), which a
// continued transfer's receiving end compares with the file it assembled (kCapDigest).
using Digest = std::array<std::uint8_t, 16>;

// On a link that agreed on resuming, GET and PUT end with a ResumePoint (held 0: from the start),
// and GET_R with where the stream starts in the file and the file's time.
struct GetRequest {
    std::string path;
    std::uint32_t count = 1;  // files in the caller's batch
    std::uint32_t index = 0;  // this file's 0-based place in it
    std::optional<ResumePoint> from = std::nullopt;
    bool operator==(const GetRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.path, m.count, m.index); }
    void Write(ByteWriter& w) const;
    static GetRequest Read(ByteReader& r);
};

// GET_FILES: the files of a batch, in order, in one stream (file_records.h). The paths are
// front-coded (each says how many characters it shares with the one before, then the rest), so
// that a request for a folder's files is short and soon on its way; at most kMaxGetFiles of
// them, as many as fit a frame. On a link that resumes batches (kCapBatchResume) each path is
// followed by a mark, 1 when a resume point for the file follows (the host holds a part of it)
// and 0 otherwise.
inline constexpr std::size_t kMaxGetFiles = 255;
struct GetFilesRequest {
    std::vector<std::string> paths;
    // With kCapBatchResume: one per path (nothing: the host holds nothing of that file).
    std::optional<std::vector<std::optional<ResumePoint>>> from = std::nullopt;
    bool operator==(const GetFilesRequest&) const = default;
    void Write(ByteWriter& w) const;
    // resumable: the link agreed on kCapBatchResume, so each path has its mark.
    static GetFilesRequest Read(ByteReader& r, bool resumable = false);
    // The payload's size with path added (and, on a resuming link, its resume point when held).
    std::size_t SizeWith(std::string_view path, bool held = false) const;
};

// PUT_FILES: files toward the device in one stream of records (file_records.h), as GET_FILES
// is the other way. Each file: its device path, front-coded as GET_FILES's, and the bytes its
// record carries (a Varint: a small file's size takes a byte or two, not eight); on a link
// that resumes batches a mark follows, 0 alone, 1 a resume point (the device keeps what a cut
// stream left of the file), 2 a resume point and the whole file's digest (the record carries
// the file from held on).
struct PutFile {
    std::string path;
    std::uint64_t size = 0;  // in the stream: the file's from from->held on
    std::optional<ResumePoint> from = std::nullopt;
    std::optional<Digest> digest = std::nullopt;  // with from->held above 0
    bool operator==(const PutFile&) const = default;
};
struct PutFilesRequest {
    std::vector<PutFile> files;
    bool resumable = false;  // the link agreed on kCapBatchResume: each file has its mark
    bool operator==(const PutFilesRequest&) const = default;
    void Write(ByteWriter& w) const;
    static PutFilesRequest Read(ByteReader& r, bool resumable = false);
};
// PUT_FILES_R: the status, and how many of the files, from the first, are in place under
// their names (with OK, all of them).
struct PutFilesResponse {
    Status status = Status::kOk;
    std::uint8_t done = 0;
    bool operator==(const PutFilesResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status, m.done); }
};

struct PutRequest {
    std::string path;        // the PDC file to write, directory and 8.3 name
    std::uint64_t size = 0;  // the stream's bytes: the file's from from->held on
    std::uint32_t count = 1;
    std::uint32_t index = 0;
    std::optional<ResumePoint> from = std::nullopt;
    std::optional<Digest> digest = std::nullopt;  // after from: a continued PUT's whole file
    bool operator==(const PutRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.path, m.size, m.count, m.index); }
    void Write(ByteWriter& w) const;
    static PutRequest Read(ByteReader& r);
};

struct SetTimeRequest {
    DateTime time;  // the device's new local time
    bool operator==(const SetTimeRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.time); }
};

// The answer of every request without more to say.
struct StatusResponse {
    Status status = Status::kOk;
    bool operator==(const StatusResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status); }
};

// LIST_R: on kOk a stream of count * 28 bytes follows.
struct ListResponse {
    Status status = Status::kOk;
    std::uint32_t count = 0;
    bool operator==(const ListResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status, m.count); }
};

// GET_R and GET_FILES_R: on kOk a stream of size bytes follows (for GET_FILES_R one record
// per file asked for).
struct GetResponse {
    Status status = Status::kOk;
    std::uint64_t size = 0;  // the stream's
    struct Start {
        std::uint64_t offset = 0;  // the stream is the file from here on
        DateTime modified;
        std::optional<Digest> digest = std::nullopt;  // the whole file's, when offset is not 0
        bool operator==(const Start&) const = default;
        static constexpr auto Fields(auto& m) { return std::tie(m.offset, m.modified); }
    };
    std::optional<Start> start = std::nullopt;  // GET_R on a link that agreed on resuming
    bool operator==(const GetResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status, m.size); }
    void Write(ByteWriter& w) const;
    static GetResponse Read(ByteReader& r);
};

// RESUME: the PUT's device file and its source (held and held_crc 0); RESUME_R: how much of it
// a cut PUT of that source left on the device, and the CRC-32 of that part (0 and 0 for none).
struct ResumeRequest {
    std::string path;
    ResumePoint source;
    bool operator==(const ResumeRequest&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.path, m.source); }
};
struct ResumeResponse {
    Status status = Status::kOk;
    std::uint64_t held = 0;
    std::uint32_t held_crc = 0;
    bool operator==(const ResumeResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status, m.held, m.held_crc); }
};

struct SerialResponse {
    Status status = Status::kOk;
    std::string serial_number;
    bool operator==(const SerialResponse&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.status, m.serial_number); }
};

struct InfoResponse {
    Status status = Status::kOk;
    std::string model;
    std::string firmware_version;
    std::string serial_number;
    DateTime clock;
    std::uint64_t free_c = 0, total_c = 0, free_d = 0, total_d = 0;
    std::uint8_t formatted = 0;  // bit 0 drive C, bit 1 drive D
    bool operator==(const InfoResponse&) const = default;
    static constexpr auto Fields(auto& m) {
        return std::tie(m.status, m.model, m.firmware_version, m.serial_number, m.clock, m.free_c,
                        m.total_c, m.free_d, m.total_d, m.formatted);
    }
};

// ABORT (either side; seq the request id, tag its stream tag): gives up the request.
struct AbortMessage {
    Status reason = Status::kAborted;
    bool operator==(const AbortMessage&) const = default;
    static constexpr auto Fields(auto& m) { return std::tie(m.reason); }
};

// A frame of the given type and seq carrying message.
template <class Message>
Frame MakeFrame(std::uint8_t type, std::uint32_t seq, const Message& message,
                std::uint8_t tag = 0) {
    Frame frame{type, tag, seq, {}};
    ByteWriter w(frame.payload);
    WriteMessage(w, message);
    return frame;
}

// The message a payload holds; nothing when it is short, long or malformed.
template <class Message>
std::optional<Message> Parse(const Frame& frame) {
    ByteReader r(frame.payload);
    Message message = ReadMessage<Message>(r);
    if (!r.Finished()) return std::nullopt;
    return message;
}
// A batch request as the link's capabilities shape it (kCapBatchResume adds the marks).
template <class Message>
std::optional<Message> ParseBatch(const Frame& frame, bool resumable) {
    ByteReader r(frame.payload);
    Message message = Message::Read(r, resumable);
    if (!r.Finished()) return std::nullopt;
    return message;
}

const char* MessageName(std::uint8_t type);
// A frame as both ends' traces show it: "GET seq 7 tag 3 len 24".
std::string Describe(const Frame& frame);
const char* StatusName(Status status);

}  // namespace proto
