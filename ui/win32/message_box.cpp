// What the common part asks of the system on Win32 (ui/backend.h): the real message box and the
// program's name.
#include "ui/backend.h"

#include "res/resource.h"
#include "ui/win_app.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace ui::backend {

int ShowMessageBox(const std::string& text, UINT, UINT) {
    // Owned by the main dialog, whatever window is active: never by a window of the operation
    // that the message reports on, such as its progress window.
    HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    if (!owner) owner = GetActiveWindow();
    MessageBoxW(owner, win32::Widen(text).c_str(), win32::Widen(AfxGetAppName()).c_str(),
                MB_OK | MB_ICONWARNING);
    return IDOK;
}

std::string ExecutableBaseName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "caddis";
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
    return win32::Narrow(name);
}

}  // namespace ui::backend
