// The eighteen functions of link_rt.h: a layer over the default link of pdclink.h. Each checks
// and converts its arguments the way link_rt.h describes (PC paths are "C:\..." texts of the
// PC drive), calls the link's session and returns its code. Nothing is thrown across.
#include "link_rt/link_rt.h"

#include "linkrt/link.h"
#include "linkrt/port_map.h"
#include "pcdrive/pc_drive.h"
#include "protocol/baud.h"
#include "protocol/pdc_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using linkrt::DefaultLink;
using linkrt::Quoted;
using linkrt::Result;
using linkrt::RunCall;
using linkrt::Session;

// The listing Req_DirDataLen keeps for Req_Dir.
struct KeptListing {
    // Unset means no listing is kept. A set but empty vector is the listing of a directory with no
    // entries, which Req_Dir answers with a count of 0 rather than LINK_RT_NO_LISTING.
    std::optional<std::vector<std::uint8_t>> records;
    // Set only when the last listing failed with either drive's unformatted code. It lets Req_Dir
    // say why there are no records.
    bool unformatted = false;
};
// One listing for the whole process, matching the one default link. It is built at first use.
KeptListing& Kept() {
    static KeptListing kept;
    return kept;
}

// Trace text only, in the argument order of the C functions: count 3 with index 0 reads "3, 0".
std::string Place(int count, int index) {
    return std::to_string(count) + ", " + std::to_string(index);
}

// Index counts from 0, so a count of 3 admits 0, 1 and 2. Callers check this before casting both
// to std::size_t, where a negative value would turn into a huge one.
bool IsBatchPlace(int count, int index) { return count >= 1 && index >= 0 && index < count; }

// The drive a drive root "C:\" or "D:\" names (either case).
std::optional<char> DriveOf(const char* text) {
    // A path with any component after the root is no drive: "C:\" gives its letter, "C:\DATA"
    // gives nothing. Null is caught first, so the parser is never handed it.
    const auto root = text ? proto::ParsePdcPath(text) : std::nullopt;
    if (!root || !root->components.empty()) return std::nullopt;
    return root->drive;
}

// Runs call on the default link; a call that needs the device fails at once without a link.
template <class Call>
int OnDefault(const char* name, const std::string& args, Call&& call) {
    // The open check runs inside RunCall, so the link's one-call guard is already held when the
    // session is looked at, and a busy link answers PDCLINK_BUSY first. Capturing by reference
    // works because RunCall finishes the lambda before it returns.
    return RunCall(&DefaultLink(), name, args, [&](Session& session) -> Result<> {
        if (!session.IsOpen()) return session.NotOpen();
        return call(session);
    });
}

// The name is passed in because __func__ here would put DriveCommand in the trace instead of the
// exported function.
int DriveCommand(const char* name, const char* drive_text, Result<> (Session::*command)(char)) {
    return OnDefault(name, Quoted(drive_text), [&](Session& session) -> Result<> {
        const auto drive = DriveOf(drive_text);
        if (!drive) return session.Fail(LINK_RT_INVALID_PATH, "not a drive: " + Quoted(drive_text));
        return (session.*command)(*drive);
    });
}

}  // namespace

extern "C" {

int TX_OpenPort(int port_type, int port, int baud_code, int data_bits, int parity, int stop_bits) {
    // Six ints of at most 11 characters and five separators of 2 make 76 characters, so 96 bytes
    // hold any arguments.
    char args[96];
    std::snprintf(args, sizeof args, "%d, %d, %d, %d, %d, %d", port_type, port, baud_code,
                  data_bits, parity, stop_bits);
    const linkrt::Settings settings = linkrt::SettingsForOpen();
    // A kept listing belongs to the connection it was read over, so it goes even when the open
    // then fails.
    Kept() = {};
    // This uses RunCall, not OnDefault, since no link need be open yet. __func__ is taken outside
    // the lambda, where it still names the exported function.
    return RunCall(&DefaultLink(), __func__, args, [&](Session& session) -> Result<> {
        // The old connection ends before the arguments are looked at, so a call refused for a bad
        // setting leaves the link closed.
        session.Close();
        linkrt::PortRequest request;
        if (port_type == 0) {
            // This interface's ports are COM 1-9 on every system.
            const auto path = port <= 9 ? linkrt::ComPortPath(port) : std::nullopt;
            // The argument is a code, not a rate. An unknown code gives no value and is refused
            // below with the other settings.
            const auto baud = proto::BaudForCode(baud_code);
            // The protocol is binary: a line of 7 data bits cannot carry it.
            if (!path || !baud || data_bits != 8 || parity < 0 || parity > 2 || stop_bits < 1 ||
                stop_bits > 2)
                return session.Fail(LINK_RT_BAD_ARGUMENT, "a port setting out of range");
            request = {false, *path, *baud, parity, stop_bits};
        } else if (port_type == 1) {
            const auto path = linkrt::UsbPortPath();
            if (!path) return session.Fail(LINK_RT_PORT_FAIL, "no USB serial port found");
            // For this port type the caller's port, baud code, data bits, parity and stop bits are
            // all ignored in favour of these fixed values.
            request = {true, *path, proto::kDefaultBaud, 0, 1};
        } else {
            return session.Fail(LINK_RT_BAD_ARGUMENT, "no such port type");
        }
        return session.Open(request, settings);
    });
}

int TX_ClosePort(void) {
    Kept() = {};
    // OnDefault would refuse a link that is not open; going straight to RunCall lets a second
    // close through to the session.
    return RunCall(&DefaultLink(), __func__, "", [](Session& session) -> Result<> {
        session.Close();
        return {};
    });
}

const char* USB_GetDeviceName(void) {
    // This does not go through RunCall, so it leaves no trace line and keeps the last call's error
    // text. The returned pointer leads into the session's own device data: the caller must not
    // free it, and should copy the text before opening or closing the link.
    const auto* device = DefaultLink().session.Device();
    return device && device->kind == proto::DeviceKind::kCradle ? device->cradle_name.c_str()
                                                                : nullptr;
}

int USB_GetDeviceVer(void) {
    const auto* device = DefaultLink().session.Device();
    // 0 stands for no device known as well as for a device that is not a cradle.
    return device && device->kind == proto::DeviceKind::kCradle ? device->cradle_version : 0;
}

int Req_DirDataLen(const char* path, int* length) {
    return OnDefault(__func__, Quoted(path), [&](Session& session) -> Result<> {
        // Checked before the kept listing is dropped, so a call with a null length leaves the
        // earlier listing usable.
        if (!length) return session.Fail(LINK_RT_BAD_ARGUMENT, "length is null");
        // Dropped before asking, so that after a failure Req_Dir cannot hand out the records of an
        // earlier directory.
        Kept() = {};
        auto records = session.List(path ? path : "");
        if (!records) {
            const int code = records.Error().code;
            // The two drives' codes fold into one flag, since Req_Dir has a single code for both.
            // The code was copied out above because the error is moved away on return.
            Kept().unformatted =
                code == LINK_RT_DISK_C_UNFORMATTED || code == LINK_RT_DISK_D_UNFORMATTED;
            return std::move(records).Error();
        }
        *length = static_cast<int>(records->size());
        // The move empties the local vector, so the length has to be taken from it first.
        Kept().records = std::move(*records);
        return {};
    });
}

int Req_Dir(char* buffer, int* count) {
    return OnDefault(__func__, "", [&](Session& session) -> Result<> {
        if (!buffer || !count) return session.Fail(LINK_RT_BAD_ARGUMENT, "buffer or count is null");
        // A reference, not a copy, and nothing is cleared afterwards: Req_Dir can be called again
        // for the same listing.
        const auto& records = Kept().records;
        if (!records)
            return Kept().unformatted
                       ? session.Fail(LINK_RT_DISK_UNFORMATTED, "the listed drive is unformatted")
                       : session.Fail(LINK_RT_NO_LISTING, "no listing is kept");
        // The caller's buffer must hold the length Req_DirDataLen reported, as no size is passed
        // here. An empty vector may have a null data pointer, which memcpy must not be given,
        // hence the test. The count set next is in entries, not bytes.
        if (!records->empty()) std::memcpy(buffer, records->data(), records->size());
        *count = static_cast<int>(records->size() / proto::kDirEntrySize);
        return {};
    });
}

int Req_UploadFile(const char* pdc_path, const char* pc_path, int count, int index) {
    return OnDefault(
        __func__, Quoted(pdc_path) + ", " + Quoted(pc_path) + ", " + Place(count, index),
        [&](Session& session) -> Result<> {
            if (!IsBatchPlace(count, index))
                return session.Fail(LINK_RT_BAD_ARGUMENT, "count or index out of range");
            // Parsed only to check it: a bare root such as "C:\" has no components and so names no
            // file. The session gets the original text.
            const auto pdc = pdc_path ? proto::ParsePdcPath(pdc_path) : std::nullopt;
            if (!pdc || pdc->components.empty())
                return session.Fail(LINK_RT_INVALID_PATH,
                                    "not a PDC file path: " + Quoted(pdc_path));
            const auto target = pc_path ? pcdrive::PcFileTarget(pc_path) : std::nullopt;
            if (!target)
                return session.Fail(LINK_RT_INVALID_PATH,
                                    "not a PC file path inside the PC drive: " + Quoted(pc_path));
            // Opened before the session is asked for anything, so a folder that cannot be opened
            // fails without starting the transfer.
            auto folder = pcdrive::OpenFolder(target->folder);
            if (!folder)
                return session.Fail(LINK_RT_PC_IO_FAIL,
                                    "cannot open the folder " + target->folder.string());
            linkrt::PcTarget file{std::move(*folder), target->name,
                                  (target->folder / target->name).string()};
            // The place goes on as index, then count, the reverse of the C arguments: count 3 with
            // index 0 becomes {0, 3}.
            return session.Get(pdc_path, std::move(file),
                               {static_cast<std::size_t>(index), static_cast<std::size_t>(count)});
        });
}

int Req_DownloadFile(const char* pc_path, const char* pdc_dir, int count, int index) {
    return OnDefault(
        __func__, Quoted(pc_path) + ", " + Quoted(pdc_dir) + ", " + Place(count, index),
        [&](Session& session) -> Result<> {
            if (!IsBatchPlace(count, index))
                return session.Fail(LINK_RT_BAD_ARGUMENT, "count or index out of range");
            // A trailing backslash names a folder, so "C:\DATA\" is refused. Null is tested first
            // because a string_view cannot be built from it.
            const bool is_file = pc_path && !std::string_view(pc_path).ends_with('\\');
            const auto mapped = is_file ? pcdrive::MapPcPath(pc_path) : std::nullopt;
            // Each stage runs only if the one before gave a value, so one test of source covers a
            // null, a folder, an unmapped path and an unresolved one.
            const auto source = mapped ? pcdrive::ResolveInside(*mapped) : std::nullopt;
            if (!source || !pdc_dir)
                return session.Fail(LINK_RT_INVALID_PATH,
                                    "not a PC file path inside the PC drive: " + Quoted(pc_path));
            return session.Put(*source, pdc_dir,
                               {static_cast<std::size_t>(index), static_cast<std::size_t>(count)});
        });
}

int Req_DeleteFile(const char* pdc_path) {
    return OnDefault(__func__, Quoted(pdc_path), [&](Session& session) -> Result<> {
        // Null goes on as empty text, leaving the session to judge it like any other path.
        return session.Delete(pdc_path ? pdc_path : "");
    });
}

int Req_FormatDisk(const char* drive) { return DriveCommand(__func__, drive, &Session::Format); }

int Req_DefragDisk(const char* drive) { return DriveCommand(__func__, drive, &Session::Defrag); }

int Req_FirmWare(int reserved1, int reserved2) {
    return OnDefault(__func__, std::to_string(reserved1) + ", " + std::to_string(reserved2),
                     [&](Session& session) -> Result<> {
                         // Refused before the session's firmware call is made.
                         if (reserved1 != 0 || reserved2 != 0)
                             return session.Fail(LINK_RT_BAD_ARGUMENT, "a reserved value not 0");
                         return session.Firmware();
                     });
}

int Req_SetDate(int time) {
    return OnDefault(__func__, std::to_string(time), [&](Session& session) -> Result<> {
        if (time < 0) return session.Fail(LINK_RT_BAD_ARGUMENT, "a negative time");
        // 0 means the PC's present time, so the first second of 1970 UTC cannot itself be asked
        // for.
        const std::time_t when = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
        std::tm local{};
#ifdef _WIN32
        // The two systems differ in argument order and in result: localtime_s returns 0 for
        // success, localtime_r returns null for failure. Both fill the caller's tm instead of a
        // shared one.
        if (::localtime_s(&local, &when) != 0)
#else
        if (!::localtime_r(&when, &local))
#endif
            return session.Fail(LINK_RT_BAD_ARGUMENT, "no local time for it");
        proto::DateTime t;
        // tm counts years from 1900 and months from 0: 124 and 0 become January 2024.
        t.year = static_cast<std::uint16_t>(local.tm_year + 1900);
        t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
        t.day = static_cast<std::uint8_t>(local.tm_mday);
        t.hour = static_cast<std::uint8_t>(local.tm_hour);
        t.minute = static_cast<std::uint8_t>(local.tm_min);
        // tm_sec may be 60, which is sent as 59.
        t.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));  // a leap second
        return session.SetClock(t);
    });
}

int Req_SerialNumber(char* buffer) {
    return OnDefault(__func__, "", [&](Session& session) -> Result<> {
        if (!buffer) return session.Fail(LINK_RT_BAD_ARGUMENT, "buffer is null");
        auto serial = session.SerialNumber();
        if (!serial) return std::move(serial).Error();
        // A longer serial number is cut: of 24 characters the first 19 are copied and the end mark
        // goes to buffer[19].
        const std::size_t n = std::min<std::size_t>(serial->size(), 19);  // of 20 bytes
        std::memcpy(buffer, serial->data(), n);
        buffer[n] = '\0';
        return {};
    });
}

int TX_GetDllVersion(char* buffer) {
    // Needs no link and leaves no trace line. A null buffer is accepted and still returns
    // LINK_RT_OK.
    if (buffer) {
        const std::string_view version = pdclink_version();
        const std::size_t length = std::min<std::size_t>(version.size(), 99);  // of 100 bytes
        std::memcpy(buffer, version.data(), length);
        buffer[length] = '\0';
    }
    return LINK_RT_OK;
}

int Req_FileExist(const char* pdc_path) {
    return OnDefault(__func__, Quoted(pdc_path), [&](Session& session) -> Result<> {
        // The answer travels in the return code alone: LINK_RT_OK when the session's check
        // succeeds, otherwise the code of its failure.
        return session.FileExists(pdc_path ? pdc_path : "");
    });
}

int Req_DirectoryExist(const char* pdc_path) {
    return OnDefault(__func__, Quoted(pdc_path), [&](Session& session) -> Result<> {
        return session.DirectoryExists(pdc_path ? pdc_path : "");
    });
}

int Req_PDC_Info(int reserved1, int reserved2, int reserved3, int reserved4, int reserved5) {
    return OnDefault(__func__, "", [&](Session& session) -> Result<> {
        if (reserved1 || reserved2 || reserved3 || reserved4 || reserved5)
            return session.Fail(LINK_RT_BAD_ARGUMENT, "a reserved value not 0");
        // The caller gets only the code. The values fetched here go nowhere but the trace.
        auto got = session.Info();
        if (!got) return std::move(got).Error();
        const proto::InfoResponse& info = *got;
        // Tested here so that the long text is not built when nobody will read it.
        if (linkrt::TraceEnabled()) {
            char clock[32];
            // A four-digit year makes 19 characters and the end mark; snprintf would cut a longer
            // text at the array's size.
            std::snprintf(clock, sizeof clock, "%04u-%02u-%02u %02u:%02u:%02u", info.clock.year,
                          info.clock.month, info.clock.day, info.clock.hour, info.clock.minute,
                          info.clock.second);
            linkrt::Trace("info: model " + info.model + ", firmware " + info.firmware_version +
                          ", serial " + info.serial_number + ", clock " + clock + ", C: " +
                          std::to_string(info.free_c) + " of " + std::to_string(info.total_c) +
                          " bytes free, D: " + std::to_string(info.free_d) + " of " +
                          std::to_string(info.total_d) + " bytes free, formatted " +
                          std::to_string(info.formatted));
        }
        return {};
    });
}

}  // extern "C"
