// The application object on Win32: the program's name from its own file, icons from its
// resources, the common controls started, and InitInstance run; the main dialog's modal loop is
// the system's own.
#include "ui/win_app.h"

#include <cstdio>
#include <map>

#include "ui/win32/text.h"
#include "ui/win32/win32_api.h"

namespace {

CWinApp* g_app = nullptr;

std::string ExecutableBaseName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "caddis";
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
    return ui::win32::Narrow(name);
}

}  // namespace

CWinApp::CWinApp(const char* app_name) : m_appName(app_name ? app_name : ExecutableBaseName()) {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnCmdMsg(UINT) { return FALSE; }

HICON CWinApp::LoadIcon(UINT id) const {
    // Shared: the system keeps the icon for the life of the program.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

std::string AfxGetAppName() { return g_app ? g_app->GetAppName() : ExecutableBaseName(); }

void AfxEnableControlContainer() {}

// The system draws the 3D look itself; the progress bar is a common control, started here.
BOOL Enable3dControlsStatic() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&controls);
}

int AfxWinMain(int, char**) {
    Enable3dControlsStatic();
    if (CWinApp* app = AfxGetApp()) app->InitInstance();
    return 0;
}
