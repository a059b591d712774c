// The platform calls of native_file.h on Windows. A name is the held directory's path joined
// with it; the directory's handle keeps that path meaning the same folder. Reparse points
// (links, junctions) at a name are opened, moved and removed as themselves, never followed.
#include "hostfs/native_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "hostfs/win_file_time.h"
#include "hostfs/win_long_path.h"
#include "hostfs/win_text.h"

namespace hostfs::native {
namespace {

using win::FromFileTime;
using win::kTicksFrom1601To1970;
using win::Ticks;

// The failure the system's error code tells of.
Failure SystemFailure(DWORD code) {
    wchar_t text[512];
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, text, sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
    if (n == 0) return {static_cast<int>(code), "error " + std::to_string(code)};
    return {static_cast<int>(code), win::Utf8({text, n})};
}

// The failure the last failed call left.
Failure LastFailure() { return SystemFailure(::GetLastError()); }

// A call's result from the system call's own: success or its last error.
Result<> Checked(bool ok) {
    if (ok) return {};
    return LastFailure();
}

// The full path of name in dir, in the extended form that any length takes, unless name is
// not one plain name: a separator or a drive/stream colon would reach outside dir.
Result<std::wstring> In(const Directory& dir, const std::string& name) {
    const auto wide = win::Wide(name);
    if (!wide || wide->empty() || wide->find_first_of(L"\\/:") != std::wstring::npos)
        return SystemFailure(ERROR_INVALID_NAME);
    return win::ExtendedPath(dir.Path() / *wide);
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File() {
    if (handle_) ::CloseHandle(handle_);
}

bool File::IsOpen() const { return handle_ != nullptr; }

Result<> File::Write(const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(handle_, bytes + done, piece, &n, nullptr)) return LastFailure();
        if (n == 0) return SystemFailure(ERROR_DISK_FULL);
        done += n;
    }
    return {};
}

Result<std::size_t> File::ReadAt(std::uint64_t at, std::uint8_t* into, std::size_t size) {
    // A read at an offset moves the file's place; writing goes on where it was.
    LARGE_INTEGER place{};
    if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, &place, FILE_CURRENT)) return LastFailure();
    OVERLAPPED offset{};
    offset.Offset = static_cast<DWORD>(at);
    offset.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    const bool read = ::ReadFile(handle_, into, piece, &n, &offset);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    if (!::SetFilePointerEx(handle_, place, nullptr, FILE_BEGIN)) return LastFailure();
    if (read) return std::size_t{n};
    if (error == ERROR_HANDLE_EOF) return std::size_t{0};
    return SystemFailure(error);
}

Result<> File::Empty() {
    return Checked(::SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
                   ::SetEndOfFile(handle_));
}

Result<> File::Stamp(std::chrono::system_clock::time_point modified) {
    const long long ticks =
        std::chrono::floor<Ticks>(modified.time_since_epoch()).count() + kTicksFrom1601To1970;
    if (ticks < 0) return SystemFailure(ERROR_INVALID_PARAMETER);
    ULARGE_INTEGER value{};
    value.QuadPart = static_cast<unsigned long long>(ticks);
    const FILETIME stamp{value.LowPart, value.HighPart};
    return Checked(::SetFileTime(handle_, nullptr, &stamp, &stamp));
}

Result<> File::Reveal() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_, &info)) return LastFailure();
    // Times of zero stay as they are; attributes of zero would leave the hidden one set.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return Checked(::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic));
}

Result<> File::Flush() { return Checked(::FlushFileBuffers(handle_)); }

Result<> File::Close() { return Checked(::CloseHandle(std::exchange(handle_, nullptr))); }

Result<File> CreateNew(const Directory& dir, const std::string& name) {
    auto path = In(dir, name);
    if (!path) return std::move(path).Error();
    // CREATE_NEW fails on anything already there, a link included: nothing is written through.
    // Hidden from the start, as a temporary (and the part it may become) is kept out of sight.
    HANDLE handle =
        ::CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    return File(handle);
}

bool NameTaken(const Failure& failure) {
    return failure.code == ERROR_FILE_EXISTS || failure.code == ERROR_ALREADY_EXISTS;
}

Result<Continuing> OpenToContinue(const Directory& dir, const std::string& name) {
    auto path = In(dir, name);
    if (!path) return std::move(path).Error();
    HANDLE handle = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    File file(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return LastFailure();
    // Asked of the open handle: a second name would carry what is written into a file
    // elsewhere. The owner is not asked: a file an elevated program of the user's wrote is
    // owned by the Administrators group, not by the user, and who may change the folder's
    // files is its ACL's to say.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        info.nNumberOfLinks != 1 || ::GetFileType(handle) != FILE_TYPE_DISK)
        return SystemFailure(ERROR_INVALID_FUNCTION);
    const std::uint64_t length = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_END)) return LastFailure();
    if (static_cast<std::uint64_t>(end.QuadPart) != length)
        return SystemFailure(ERROR_INVALID_FUNCTION);
    return Continuing{std::move(file), length};
}

Result<> TakeModeOf(const Directory&, const std::string&, File&) {
    // Windows has no permission bits to carry over: the new file takes the folder's ACL.
    return {};
}

namespace {

Result<> Move(const Directory& dir, const std::string& from, const std::string& to, DWORD flags) {
    auto source = In(dir, from);
    if (!source) return std::move(source).Error();
    auto target = In(dir, to);
    if (!target) return std::move(target).Error();
    return Checked(::MoveFileExW(source->c_str(), target->c_str(), flags));
}

}  // namespace

Result<> RenameReplacing(const Directory& dir, const std::string& from, const std::string& to) {
    return Move(dir, from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

Result<> RenameNotReplacing(const Directory& dir, const std::string& from, const std::string& to) {
    return Move(dir, from, to, MOVEFILE_WRITE_THROUGH);
}

Result<> Remove(const Directory& dir, const std::string& name) {
    // DeleteFileW removes a link itself and refuses a directory.
    auto path = In(dir, name);
    if (!path) return std::move(path).Error();
    return Checked(::DeleteFileW(path->c_str()));
}

Result<> FlushNames(const Directory&) {
    // MOVEFILE_WRITE_THROUGH has already waited for the rename to reach the disk.
    return {};
}

std::optional<Status> StatusOf(const Directory& dir, const std::string& name) {
    const auto path = In(dir, name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Of a link, these are the link's own, as FindFirstFileW would report them.
    if (!path || !::GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    const DWORD attributes = data.dwFileAttributes;
    const Kind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::Other
                      : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? Kind::Directory
                                                                  : Kind::File;
    return Status{kind,
                  std::chrono::floor<std::chrono::seconds>(FromFileTime(data.ftLastWriteTime))};
}

std::vector<std::string> Names(const Directory& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(win::ExtendedPath(dir.Path() / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(win::Utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

long CurrentProcess() { return static_cast<long>(::GetCurrentProcessId()); }

bool ProcessHasEnded(long pid) {
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // No such process; one we may not look at (access denied) is running.
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

}  // namespace hostfs::native
