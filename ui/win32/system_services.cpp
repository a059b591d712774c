#include "ui/win32/system_services.h"

#include "res/resource.h"
#include "ui/win_app.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace ui::win32 {

int ShowWarningBox(const std::string& text) {
    // Owned by the main dialog, whatever window is active: never by a window of the operation
    // that the message reports on, such as its progress window.
    HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    if (!owner) owner = GetActiveWindow();
    MessageBoxW(owner, Widen(text).c_str(), Widen(AfxGetAppName()).c_str(),
                MB_OK | MB_ICONWARNING);
    return IDOK;
}

void Pause(unsigned milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

std::optional<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) {
    const std::wstring pattern = (folder / L"*").wstring();
    WIN32_FIND_DATAW found;
    ::HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == reinterpret_cast<::HANDLE>(~std::uintptr_t{0})) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        entries.push_back({found.dwFileAttributes, Narrow(found.cFileName)});
    } while (FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

}  // namespace ui::win32
