/*
 * Stands in for the device-link functions by turning each C call into a log entry and a scripted
 * answer. The extern "C" wrappers hand their arguments to Record, which logs them, takes the next
 * answer and returns it; the wrapper then writes any out-values and returns the result. Scripts,
 * defaults and log live in one process-wide State, while the pdclink functions share a separate,
 * mutex-guarded DefaultLink. Reset has to run between tests, or answers and log entries carry
 * over.
 */
#include "tests/fakes/link_rt_fake.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

#include "link_rt/link_rt.h"
#include "link_rt/pdclink.h"
#include "protocol/dir_entry.h"

namespace linkfake {
namespace {

// Each listed function expands to +1, so a list of three would give 0 +1 +1 +1 = 3. The arrays
// indexed by Fn therefore grow with the list.
#define LINK_RT_FAKE_ONE(name) +1
constexpr std::size_t kFunctions = 0 LINK_RT_FUNCTIONS(LINK_RT_FAKE_ONE);
#undef LINK_RT_FAKE_ONE

struct State {
    std::array<std::deque<Answer>, kFunctions> queues;
    std::array<Answer, kFunctions> defaults;
    std::vector<Call> log;
    // A list never moves its elements when it grows. In a vector, a later name could relocate a
    // short string and invalidate a pointer already returned.
    std::list<std::string> device_names;  // keeps returned names alive
    int last_length = 0;                  // the length the last Req_DirDataLen reported

    State() { ResetDefaults(); }

    void ResetDefaults() {
        // The fill covers every function first; the lines below then overwrite the exceptions, so
        // they must stay after it.
        defaults.fill(Answer{LINK_RT_NOT_OPEN, 0, std::nullopt});
        defaults[static_cast<std::size_t>(Fn::TX_ClosePort)] = Answer{1, 0, std::nullopt};
        defaults[static_cast<std::size_t>(Fn::TX_GetDllVersion)] =
            Answer{1, 0, std::string("link_rt fake")};
        defaults[static_cast<std::size_t>(Fn::USB_GetDeviceName)] = Answer{0, 0, std::nullopt};
        defaults[static_cast<std::size_t>(Fn::USB_GetDeviceVer)] = Answer{0, 0, std::nullopt};
    }
};

// Built on first use and shared by the whole process. No lock is taken here, so scripting, device
// calls and log reads from different threads must not overlap.
State& S() {
    static State state;
    return state;
}

// The default link's cancel and progress callback; the dialog calls them from two threads.
struct DefaultLink {
    std::mutex mutex;
    std::condition_variable cancelled;
    int cancels = 0;
    pdclink_progress_fn progress = nullptr;
};

DefaultLink& Link() {
    static DefaultLink link;
    return link;
}

// Uses up a queued answer, but returns a copy of the default, which stays in place for later
// calls.
Answer Next(Fn fn) {
    auto& queue = S().queues[static_cast<std::size_t>(fn)];
    if (queue.empty()) return S().defaults[static_cast<std::size_t>(fn)];
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

std::optional<std::string> Text(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// The call is logged and its answer taken before run starts. A run function can thus find its own
// call in the log, and a nested call to the same function gets the following answer. Only result
// is replaced by what run returns; out and data keep their values.
Answer Record(Fn fn, std::vector<int> ints, std::vector<std::optional<std::string>> texts = {}) {
    S().log.push_back({fn, std::move(ints), std::move(texts)});
    Answer answer = Next(fn);
    if (answer.run) answer.result = answer.run();
    return answer;
}

// Writes the scripted bytes into a caller's buffer of capacity bytes.
void Fill(char* buffer, std::size_t capacity, const std::optional<std::string>& data) {
    if (!buffer || !data) return;
    std::memcpy(buffer, data->data(), std::min(capacity, data->size()));
    // A zero byte is added only if there is room: 12 characters in 100 bytes get one at index 12,
    // while 20 characters in 20 bytes get none. Bytes after the zero keep their old content.
    if (data->size() < capacity) buffer[data->size()] = '\0';
}

// A call whose one argument is a caller's buffer of size bytes: logged as it was before the
// call, then filled as scripted.
int BufferCall(Fn fn, char* buffer, std::size_t size) {
    std::optional<std::string> before;
    // Reads all size bytes, zeros included, so the caller's whole buffer must be readable and not
    // just its text.
    if (buffer) before = std::string(buffer, size);
    const Answer answer = Record(fn, {}, {before});
    Fill(buffer, size, answer.data);
    return answer.result;
}

}  // namespace

const char* Name(Fn fn) {
#define LINK_RT_FAKE_NAME(name) #name,
    // Names and enumerators come from the same list in the same order, which is what makes the
    // enum value a valid index here.
    static constexpr const char* kNames[kFunctions] = {LINK_RT_FUNCTIONS(LINK_RT_FAKE_NAME)};
#undef LINK_RT_FAKE_NAME
    return kNames[static_cast<std::size_t>(fn)];
}

void Reset() {
    S() = State();
    // The link is reset field by field because its mutex cannot be assigned.
    std::lock_guard lock(Link().mutex);
    Link().cancels = 0;
    Link().progress = nullptr;
}

int Cancels() {
    std::lock_guard lock(Link().mutex);
    return Link().cancels;
}

bool WaitForCancel(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Link().mutex);
    // Only a cancel counted after this point ends the wait: with 2 counted already, it takes the
    // third. Comparing counts also ignores spurious wake-ups.
    const int before = Link().cancels;
    return Link().cancelled.wait_for(lock, timeout, [before] { return Link().cancels > before; });
}

bool HasProgressCallback() {
    std::lock_guard lock(Link().mutex);
    return Link().progress != nullptr;
}

void Push(Fn fn, Answer answer) {
    S().queues[static_cast<std::size_t>(fn)].push_back(std::move(answer));
}

void SetDefault(Fn fn, Answer answer) {
    S().defaults[static_cast<std::size_t>(fn)] = std::move(answer);
}

// Refers to the live log, so later calls show up in it and Reset empties it. The overload below
// returns copies that stay as they are.
const std::vector<Call>& Calls() { return S().log; }

std::vector<Call> Calls(Fn fn) {
    std::vector<Call> calls;
    std::copy_if(S().log.begin(), S().log.end(), std::back_inserter(calls),
                 [fn](const Call& call) { return call.fn == fn; });
    return calls;
}

int Count(Fn fn) { return static_cast<int>(Calls(fn).size()); }

std::vector<Fn> Sequence() {
    std::vector<Fn> sequence;
    for (const Call& call : S().log) sequence.push_back(call.fn);
    return sequence;
}

std::string DirEntry(const std::string& name, const std::string& extension,
                     unsigned char attribute) {
    const auto record = proto::EncodeDirEntry({name, extension, attribute, 0, {}});
    // Built from the iterator range, so the zero bytes inside the record are kept.
    return {record.begin(), record.end()};
}

}  // namespace linkfake

using linkfake::Fn;
using linkfake::Record;
using linkfake::Text;

extern "C" {

int TX_OpenPort(int port_type, int port, int baud_code, int data_bits, int parity, int stop_bits) {
    return Record(Fn::TX_OpenPort, {port_type, port, baud_code, data_bits, parity, stop_bits})
        .result;
}

int TX_ClosePort(void) { return Record(Fn::TX_ClosePort, {}).result; }

const char* USB_GetDeviceName(void) {
    const linkfake::Answer answer = Record(Fn::USB_GetDeviceName, {});
    if (!answer.data) return nullptr;
    // Returns a pointer into the stored copy, since answer is destroyed on return.
    return linkfake::S().device_names.emplace_back(*answer.data).c_str();
}

int USB_GetDeviceVer(void) { return Record(Fn::USB_GetDeviceVer, {}).result; }

int Req_DirDataLen(const char* path, int* length) {
    const linkfake::Answer answer = Record(Fn::Req_DirDataLen, {}, {Text(path)});
    if (length) *length = answer.out;
    // Remembered even when length is null or the scripted result is a failure; the next Req_Dir
    // limits its write by it.
    linkfake::S().last_length = answer.out;
    return answer.result;
}

int Req_Dir(char* buffer, int* count) {
    const linkfake::Answer answer = Record(Fn::Req_Dir, {});
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
    // With no earlier Req_DirDataLen since Reset the room is 0 and nothing is written.
    const std::size_t room = static_cast<std::size_t>(std::max(0, linkfake::S().last_length));
    if (buffer && answer.data)
        std::memcpy(buffer, answer.data->data(), std::min(room, answer.data->size()));
    // The count comes from the script alone and is not checked against the bytes written, so a
    // test can make the two disagree.
    if (count) *count = answer.out;
    return answer.result;
}

int Req_UploadFile(const char* pdc_path, const char* pc_path, int count, int index) {
    return Record(Fn::Req_UploadFile, {count, index}, {Text(pdc_path), Text(pc_path)}).result;
}

int Req_DownloadFile(const char* pc_path, const char* pdc_dir, int count, int index) {
    return Record(Fn::Req_DownloadFile, {count, index}, {Text(pc_path), Text(pdc_dir)}).result;
}

int Req_DeleteFile(const char* pdc_path) {
    return Record(Fn::Req_DeleteFile, {}, {Text(pdc_path)}).result;
}

int Req_FormatDisk(const char* drive) {
    return Record(Fn::Req_FormatDisk, {}, {Text(drive)}).result;
}

int Req_DefragDisk(const char* drive) {
    return Record(Fn::Req_DefragDisk, {}, {Text(drive)}).result;
}

int Req_FirmWare(int reserved1, int reserved2) {
    return Record(Fn::Req_FirmWare, {reserved1, reserved2}).result;
}

int Req_SetDate(int time) { return Record(Fn::Req_SetDate, {time}).result; }

int Req_SerialNumber(char* buffer) {
    return linkfake::BufferCall(Fn::Req_SerialNumber, buffer, 20);
}

int TX_GetDllVersion(char* buffer) {
    return linkfake::BufferCall(Fn::TX_GetDllVersion, buffer, 100);
}

int Req_FileExist(const char* pdc_path) {
    return Record(Fn::Req_FileExist, {}, {Text(pdc_path)}).result;
}

int Req_DirectoryExist(const char* pdc_path) {
    return Record(Fn::Req_DirectoryExist, {}, {Text(pdc_path)}).result;
}

int Req_PDC_Info(int reserved1, int reserved2, int reserved3, int reserved4, int reserved5) {
    return Record(Fn::Req_PDC_Info, {reserved1, reserved2, reserved3, reserved4, reserved5}).result;
}

struct pdclink {};

pdclink* pdclink_default(void) {
    // Every call returns this one address. The functions below ignore the handle they are given
    // and act on the shared DefaultLink.
    static pdclink link;
    return &link;
}

void pdclink_cancel(pdclink*) {
    std::lock_guard lock(linkfake::Link().mutex);
    ++linkfake::Link().cancels;
    linkfake::Link().cancelled.notify_all();
}

int pdclink_set_progress(pdclink*, pdclink_progress_fn fn, void*) {
    std::lock_guard lock(linkfake::Link().mutex);
    // A null fn clears the callback, after which HasProgressCallback is false. The user pointer is
    // not kept.
    linkfake::Link().progress = fn;
    return PDCLINK_OK;
}

}  // extern "C"
