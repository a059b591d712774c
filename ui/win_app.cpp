// The application object and its globals, the same on every backend.
#include "ui/win_app.h"

#include "ui/backend.h"

namespace {

// Not owned; null until a CWinApp is constructed.
CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(const char* app_name)
    : m_appName(app_name ? app_name : ui::backend::ExecutableBaseName()) {
    g_app = this;
}

CWinApp::~CWinApp() {
    // If a second object was constructed later, g_app points to that one, and destroying the first
    // must not clear it.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnCmdMsg(UINT) { return FALSE; }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

// Also works with no application object, giving the same executable name the constructor falls
// back to.
std::string AfxGetAppName() {
    return g_app ? g_app->GetAppName() : ui::backend::ExecutableBaseName();
}

void AfxEnableControlContainer() {}
