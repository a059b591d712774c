// The functions of pdclink.h: each checks its arguments, runs on its link's session through
// RunCall and converts what the session gives into the caller's structures.
#include "link_rt/pdclink.h"

#include "link_rt/link_rt.h"
#include "linkrt/link.h"
#include "linkrt/port_map.h"
#include "linkrt/settings.h"
#include "protocol/baud.h"
#include "protocol/dir_entry.h"
#include "protocol/pdc_path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace linkrt {

// Both interfaces give the same codes.
constexpr bool Same(int a, int b) { return a == b; }
// A code that differs between the two headers stops the build here, so a value can pass from one
// interface to the other without translation. A code added to both needs its own line.
static_assert(Same(PDCLINK_OK, LINK_RT_OK));
static_assert(Same(PDCLINK_INVALID_PATH, LINK_RT_INVALID_PATH));
static_assert(Same(PDCLINK_DISK_C_UNFORMATTED, LINK_RT_DISK_C_UNFORMATTED));
static_assert(Same(PDCLINK_DISK_D_UNFORMATTED, LINK_RT_DISK_D_UNFORMATTED));
static_assert(Same(PDCLINK_CONNECTION_FAIL, LINK_RT_CONNECTION_FAIL));
static_assert(Same(PDCLINK_NOT_OPEN, LINK_RT_NOT_OPEN));
static_assert(Same(PDCLINK_PORT_FAIL, LINK_RT_PORT_FAIL));
static_assert(Same(PDCLINK_NO_DEVICE, LINK_RT_NO_DEVICE));
static_assert(Same(PDCLINK_NOT_FOUND, LINK_RT_NOT_FOUND));
static_assert(Same(PDCLINK_BAD_ARGUMENT, LINK_RT_BAD_ARGUMENT));
static_assert(Same(PDCLINK_PC_IO_FAIL, LINK_RT_PC_IO_FAIL));
static_assert(Same(PDCLINK_DEVICE_FAIL, LINK_RT_DEVICE_FAIL));
static_assert(Same(PDCLINK_PROTOCOL_FAIL, LINK_RT_PROTOCOL_FAIL));
static_assert(Same(PDCLINK_NO_FIRMWARE, LINK_RT_NO_FIRMWARE));
static_assert(Same(PDCLINK_BAD_FIRMWARE, LINK_RT_BAD_FIRMWARE));
static_assert(Same(PDCLINK_CANCELLED, LINK_RT_CANCELLED));
static_assert(Same(PDCLINK_BUSY, LINK_RT_BUSY));
static_assert(Same(PDCLINK_INTERNAL_FAIL, LINK_RT_INTERNAL_FAIL));

// Built on the first call and kept until the program ends. It is not heap memory, so pdclink_close
// must never delete it.
pdclink& DefaultLink() {
    static pdclink link;
    return link;
}

Session& TheSession() { return DefaultLink().session; }

// Reads the settings afresh for each open and switches tracing to match before the session opens,
// so the opening itself already follows the setting.
Settings SettingsForOpen() {
    const Settings settings = ReadSettings();
    SetTraceEnabled(settings.trace);
    return settings;
}

// A null pointer gives the bare word null, while the text "null" comes out in quotes, so the two
// stay distinct in messages. The test must come first, as append cannot take a null pointer.
std::string Quoted(const char* text) {
    if (!text) return "null";
    return std::string(1, '"').append(text).append(1, '"');
}

namespace {

pdclink_time ToC(const proto::DateTime& t) {
    return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The port a name gives: a COM port (port_map.h) and "USB" (any case) as link_rt.h maps them,
// else a device path as it stands.
std::optional<std::string> PortPath(std::string_view name) {
    if (Upper(name) == "USB") return UsbPortPath();
    // A COM name whose number is refused does not fail here but falls through to be taken as a
    // device path: "COM0" comes back as "COM0". Only an empty name, or USB with no port to be
    // found, gives nothing.
    if (const auto port = ComPortNumber(name)) return ComPortPath(*port);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// Fills in defaults, checks each option, resolves the port and only then reads the settings and
// opens the session. The first check that fails decides the message, and nothing has been opened
// by then.
Result<> OpenLink(Session& session, const char* port, const pdclink_options* options) {
    // Works on a copy, so the defaults never reach the caller's structure. Null options act as all
    // zeros: the default rate, no parity, one stop bit and the timeout from the settings.
    pdclink_options o = options ? *options : pdclink_options{};
    if (!o.baud) o.baud = proto::kDefaultBaud;
    if (!o.stop_bits) o.stop_bits = 1;
    const bool known_rate = proto::IsBaudRate(o.baud);
    // Each option that is out of range is named, with what it may be.
    if (!port) return session.Fail(PDCLINK_BAD_ARGUMENT, "no port named (null)");
    if (!known_rate) {
        std::string rates;
        for (const unsigned rate : proto::kBaudRates)
            rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        return session.Fail(
            PDCLINK_BAD_ARGUMENT,
            "baud " + std::to_string(o.baud) + " is not a line rate; the rates are " + rates);
    }
    if (o.parity < 0 || o.parity > 2)
        return session.Fail(PDCLINK_BAD_ARGUMENT, "parity " + std::to_string(o.parity) +
                                                      " is not 0 (none), 1 (odd) or 2 (even)");
    if (o.stop_bits < 1 || o.stop_bits > 2)
        return session.Fail(PDCLINK_BAD_ARGUMENT,
                            "stop bits " + std::to_string(o.stop_bits) + " is not 1 or 2");
    if (o.timeout_ms < 0 || o.timeout_ms > 600000)
        return session.Fail(PDCLINK_BAD_ARGUMENT, "timeout_ms " + std::to_string(o.timeout_ms) +
                                                      " is not 1 to 600000 (or 0: the setting)");
    // The null check above must stay ahead of this line, because a string_view cannot be made from
    // a null pointer.
    const auto path = PortPath(port);
#if defined(_WIN32)
    constexpr const char* kPortExample = "\\\\.\\COM5";
#else
    constexpr const char* kPortExample = "/dev/ttyACM0";
#endif
    if (!path && Upper(port) == "USB")
        return session.Fail(PDCLINK_PORT_FAIL,
                            std::string("no USB serial port was found: connect the cradle, or "
                                        "name its port, such as ") +
                                kPortExample + ", in the setting LINK_RT_USB or in place of USB");
    // USB was answered above and each number ComPortNumber accepts has a path, so what arrives
    // here is the empty name.
    if (!path) return session.Fail(PDCLINK_PORT_FAIL, "no such port: " + Quoted(port));
    Settings settings = SettingsForOpen();
    // Changes this open's copy only; zero keeps the silence limit from the settings.
    if (o.timeout_ms) settings.silence = std::chrono::milliseconds(o.timeout_ms);
    // The first value tells whether the caller asked for "USB" by name. A USB port given by its
    // device path counts as an ordinary port here.
    return session.Open({Upper(port) == "USB", *path, o.baud, o.parity, o.stop_bits}, settings);
}

// Shared by pdclink_open and pdclink_connect; name is the exported function's own, so RunCall is
// told which of them the caller used.
int Connect(pdclink* link, const char* name, const char* port, const pdclink_options* options) {
    return RunCall(link, name, Quoted(port),
                   [&](Session& session) -> Result<> { return OpenLink(session, port, options); });
}

// The (from, to) pairs of a batch; nothing when a text is null.
std::optional<std::vector<Session::Pair>> Pairs(const pdclink_transfer* files, std::size_t count) {
    std::vector<Session::Pair> pairs;
    for (std::size_t i = 0; i < count; ++i) {
        // One null text refuses the whole batch before a single file has moved.
        if (!files[i].from || !files[i].to) return std::nullopt;
        pairs.emplace_back(files[i].from, files[i].to);
    }
    return pairs;
}

// Runs GetFiles or PutFiles, handed in as a member pointer, so both batches treat null arguments
// and the done count alike.
template <class Batch>
int RunBatch(pdclink* link, const char* name, const pdclink_transfer* files, std::size_t count,
             std::size_t* done, Batch batch) {
    // Cleared before RunCall, so done holds 0 even when the call ends before the batch starts.
    if (done) *done = 0;
    return RunCall(link, name, std::to_string(count) + " files", [&](Session& session) -> Result<> {
        // A null array is accepted with a count of 0, since Pairs then reads no element; with any
        // other count it is refused like a null text.
        const auto pairs = files || count == 0 ? Pairs(files, count) : std::nullopt;
        if (!pairs) return session.Fail(PDCLINK_BAD_ARGUMENT, "a null file in the batch");
        std::size_t copied = 0;
        auto copy = (session.*batch)(*pairs, copied);
        // Written before the result is looked at, so a batch that fails midway still hands over
        // the count the session reached. The local counter lets done be null.
        if (done) *done = copied;
        return copy;
    });
}

}  // namespace
}  // namespace linkrt

using linkrt::Quoted;
using linkrt::Result;
using linkrt::RunCall;
using linkrt::Session;

extern "C" {

const char* pdclink_version(void) {
    // Static because the caller keeps the pointer: the text has to outlive the call, and stays
    // valid until the program ends.
    static const std::string version = "Caddis link_rt " CADDIS_VERSION " (wire protocol " +
                                       std::to_string(proto::kProtocolVersion) + ")";
    return version.c_str();
}

// Creates a link and connects it. When connecting fails, *link stays set and is not freed here, so
// the caller can still read pdclink_error from it and has to release it with pdclink_close.
int pdclink_open(const char* port, const pdclink_options* options, pdclink** link) {
    const int made = pdclink_create(link);
    if (made != PDCLINK_OK) return made;
    return linkrt::Connect(*link, __func__, port, options);
}

// Without memory, nothrow makes *link null instead of letting an exception out through the C
// interface. The new link has no port yet; pdclink_connect opens one.
int pdclink_create(pdclink** link) {
    if (!link) return PDCLINK_BAD_ARGUMENT;
    *link = new (std::nothrow) pdclink;
    return *link ? PDCLINK_OK : PDCLINK_INTERNAL_FAIL;
}

int pdclink_connect(pdclink* link, const char* port, const pdclink_options* options) {
    return linkrt::Connect(link, __func__, port, options);
}

// Closing a null link succeeds, so cleanup code need not test for it.
int pdclink_close(pdclink* link) {
    if (!link) return PDCLINK_OK;
    // The guard of every call: a link in a call is neither closed nor freed under it.
    const int code = RunCall(link, __func__, "", [](Session& session) -> Result<> {
        session.Close();
        return {};
    });
    // The link is freed only after RunCall succeeded. On any other code it still exists and still
    // belongs to the caller. The default link is closed but not deleted, because it is a static
    // object.
    if (code == PDCLINK_OK && link != &linkrt::DefaultLink()) delete link;
    return code;
}

pdclink* pdclink_default(void) { return &linkrt::DefaultLink(); }

// Goes straight to the session instead of through RunCall, whose guard would keep it off a link
// that is in a call, which is just when a cancel is wanted.
void pdclink_cancel(pdclink* link) {
    if (link) link->session.Cancel();
}

// Sets the callback, or removes it when fn is null. The user pointer is kept and handed back as it
// is, so what it points to must live as long as the callback is set.
int pdclink_set_progress(pdclink* link, pdclink_progress_fn fn, void* user) {
    return RunCall(link, __func__, "", [&](Session& session) -> Result<> {
        if (!fn) {
            session.SetProgress(nullptr);
        } else {
            // Captures fn and user by value, since the session calls this after
            // pdclink_set_progress has returned and its parameters are gone.
            session.SetProgress([fn, user](const linkrt::Progress& p) {
                const pdclink_progress c{p.bytes_done,       p.bytes_total,     p.file_bytes_done,
                                         p.file_bytes_total, p.file_index,      p.file_count,
                                         p.file.c_str(),     p.bytes_per_second};
                // The C callback returns 0 to go on, whereas the session expects true, hence the
                // comparison. The structure and its file name are valid only during the callback,
                // so a caller who needs them later must copy them.
                return fn(&c, user) == 0;
            });
        }
        return {};
    });
}

// The pointer leads into the link's own text, so it must not be used once the link is freed or its
// message has changed.
const char* pdclink_error(const pdclink* link) { return link ? link->why.c_str() : "no link"; }

// Fills device with pointers into the session's record of the device instead of copies. The caller
// must not free them, and must copy what has to outlast that record.
int pdclink_handshake(pdclink* link, pdclink_identity* device) {
    return RunCall(link, __func__, "", [&](Session& session) -> Result<> {
        if (!device) return session.Fail(PDCLINK_BAD_ARGUMENT, "device is null");
        const auto* hello = session.Device();
        if (!hello) return session.NotOpen();
        const bool cradle = hello->kind == proto::DeviceKind::kCradle;
        *device = {hello->model.c_str(),
                   hello->serial_number.c_str(),
                   hello->firmware_version.c_str(),
                   cradle,
                   hello->cradle_name.c_str(),
                   hello->cradle_version};
        return {};
    });
}

int pdclink_list(pdclink* link, const char* pdc_dir, pdclink_entry** entries, size_t* count) {
    // Cleared ahead of every check, so after a failure the caller sees null and 0 and can still
    // call pdclink_free_list.
    if (entries) *entries = nullptr;
    if (count) *count = 0;
    return RunCall(link, __func__, Quoted(pdc_dir), [&](Session& session) -> Result<> {
        if (!pdc_dir || !entries || !count)
            return session.Fail(PDCLINK_BAD_ARGUMENT, "a null argument");
        auto listed = session.List(pdc_dir);
        if (!listed) return std::move(listed).Error();
        const auto& records = *listed;
        // Whole records only: bytes left over at the end that do not fill a record are ignored. An
        // empty directory succeeds with null and 0.
        const std::size_t n = records.size() / proto::kDirEntrySize;
        if (n == 0) return {};
        // calloc, because pdclink_free_list releases with free, and because its zeros end each
        // name: the copy below never touches a name's last byte.
        auto* out = static_cast<pdclink_entry*>(std::calloc(n, sizeof(pdclink_entry)));
        if (!out) return session.Fail(PDCLINK_INTERNAL_FAIL, "out of memory");
        for (std::size_t i = 0; i < n; ++i) {
            const auto e = proto::DecodeDirEntry(
                std::span(records).subspan(i * proto::kDirEntrySize).first<proto::kDirEntrySize>());
            // The dot appears only with an extension: "README" and "TXT" give "README.TXT", while
            // "README" alone stays as it is.
            const std::string name = e.extension.empty() ? e.name : e.name + "." + e.extension;
            std::memcpy(out[i].name, name.data(), std::min(name.size(), sizeof out[i].name - 1));
            out[i].is_directory = e.attribute == LINK_RT_ATTRIBUTE_DIRECTORY;
            out[i].size = e.size;
            out[i].modified = linkrt::ToC(e.modified);
        }
        *entries = out;
        *count = n;
        return {};
    });
}

// Releases an array from pdclink_list in one piece, since its names lie inside the entries; null
// is allowed.
void pdclink_free_list(pdclink_entry* entries) { std::free(entries); }

int pdclink_get(pdclink* link, const char* pdc_file, const char* pc_file) {
    return RunCall(link, __func__, Quoted(pdc_file) + ", " + Quoted(pc_file),
                   [&](Session& session) -> Result<> {
                       if (!pdc_file || !pc_file)
                           return session.Fail(PDCLINK_BAD_ARGUMENT, "a null path");
                       // Asked before the PC path is resolved, so a closed link is reported as not
                       // open rather than as trouble with the path.
                       if (!session.IsOpen()) return session.NotOpen();
                       auto target = linkrt::HostTarget(pc_file);
                       // HostTarget knows no session, so its error is passed through session.Fail;
                       // errors from the session's own calls are returned as they are.
                       if (!target) return session.Fail(std::move(target).Error());
                       return session.Get(pdc_file, std::move(*target));
                   });
}

int pdclink_put(pdclink* link, const char* pc_file, const char* pdc_dir) {
    return RunCall(link, __func__, Quoted(pc_file) + ", " + Quoted(pdc_dir),
                   [&](Session& session) -> Result<> {
                       if (!pc_file || !pdc_dir)
                           return session.Fail(PDCLINK_BAD_ARGUMENT, "a null path");
                       return session.Put(pc_file, pdc_dir);
                   });
}

int pdclink_get_files(pdclink* link, const pdclink_transfer* files, size_t count, size_t* done) {
    return linkrt::RunBatch(link, __func__, files, count, done, &Session::GetFiles);
}

int pdclink_put_files(pdclink* link, const pdclink_transfer* files, size_t count, size_t* done) {
    return linkrt::RunBatch(link, __func__, files, count, done, &Session::PutFiles);
}

// Answers 1 for a valid name and 0 for an invalid or null one. This is a truth value, not a
// PDCLINK code, where 0 would mean success.
int pdclink_valid_name(const char* name) { return name && proto::IsValid83Name(name); }

int pdclink_delete(pdclink* link, const char* pdc_file) {
    return RunCall(link, __func__, Quoted(pdc_file), [&](Session& session) -> Result<> {
        // A null path goes on as an empty one, leaving the session to judge it; the existence
        // checks below do the same.
        return session.Delete(pdc_file ? pdc_file : "");
    });
}

// The session's result carries no value, so the answer reaches the caller as the returned code.
int pdclink_file_exists(pdclink* link, const char* pdc_file) {
    return RunCall(link, __func__, Quoted(pdc_file), [&](Session& session) -> Result<> {
        return session.FileExists(pdc_file ? pdc_file : "");
    });
}

int pdclink_dir_exists(pdclink* link, const char* pdc_dir) {
    return RunCall(link, __func__, Quoted(pdc_dir), [&](Session& session) -> Result<> {
        return session.DirectoryExists(pdc_dir ? pdc_dir : "");
    });
}

int pdclink_format(pdclink* link, char drive) {
    return RunCall(link, __func__, std::string(1, drive),
                   [&](Session& session) -> Result<> { return session.Format(drive); });
}

int pdclink_defrag(pdclink* link, char drive) {
    return RunCall(link, __func__, std::string(1, drive),
                   [&](Session& session) -> Result<> { return session.Defrag(drive); });
}

int pdclink_firmware(pdclink* link) {
    return RunCall(link, __func__, "",
                   [](Session& session) -> Result<> { return session.Firmware(); });
}

int pdclink_set_clock(pdclink* link, const pdclink_time* local) {
    return RunCall(link, __func__, "", [&](Session& session) -> Result<> {
        const auto in = [](int v, int low, int high) { return v >= low && v <= high; };
        // Checks only that each value fits its narrower field, so the casts below cannot wrap:
        // month 257 would otherwise turn into 1. Month 13 passes here and is left to SetClock.
        if (!local || !in(local->year, 0, 65535) || !in(local->month, 0, 255) ||
            !in(local->day, 0, 255) || !in(local->hour, 0, 255) || !in(local->minute, 0, 255) ||
            !in(local->second, 0, 255))
            return session.Fail(PDCLINK_BAD_ARGUMENT, "not a valid date and time");
        proto::DateTime t;
        t.year = static_cast<std::uint16_t>(local->year);
        t.month = static_cast<std::uint8_t>(local->month);
        t.day = static_cast<std::uint8_t>(local->day);
        t.hour = static_cast<std::uint8_t>(local->hour);
        t.minute = static_cast<std::uint8_t>(local->minute);
        t.second = static_cast<std::uint8_t>(local->second);
        return session.SetClock(t);
    });
}

int pdclink_serial_number(pdclink* link, char* buffer, size_t size) {
    return RunCall(link, __func__, "", [&](Session& session) -> Result<> {
        if (!buffer || size == 0) return session.Fail(PDCLINK_BAD_ARGUMENT, "no buffer");
        auto serial = session.SerialNumber();
        if (!serial) return std::move(serial).Error();
        // A longer serial number is cut and the call still succeeds: with size 5, "12345678"
        // becomes "1234" and its end mark. Size 0 was refused above, as size - 1 would wrap to a
        // huge number.
        const std::size_t n = std::min(serial->size(), size - 1);
        std::memcpy(buffer, serial->data(), n);
        buffer[n] = '\0';
        return {};
    });
}

int pdclink_info(pdclink* link, pdclink_device_info* info) {
    return RunCall(link, __func__, "", [&](Session& session) -> Result<> {
        if (!info) return session.Fail(PDCLINK_BAD_ARGUMENT, "info is null");
        auto got = session.Info();
        if (!got) return std::move(got).Error();
        // The link keeps the answer because the strings in *info point into it; they hold until
        // the next successful pdclink_info on this link or until it is freed. The error check
        // comes first, so a failed call leaves earlier strings intact.
        link->info = std::move(*got);
        const auto& i = link->info;
        *info = {i.model.c_str(),
                 i.firmware_version.c_str(),
                 i.serial_number.c_str(),
                 linkrt::ToC(i.clock),
                 i.free_c,
                 i.total_c,
                 i.free_d,
                 i.total_d,
                 (i.formatted & 1) != 0,
                 (i.formatted & 2) != 0};
        return {};
    });
}

}  // extern "C"
