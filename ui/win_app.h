// The application object: one per program, made before start-up. AfxWinMain starts the
// toolkit, calls InitInstance and ends the program when it returns FALSE.
#pragma once

#include <string>

#include "ui/cwnd.h"
#include "ui/win_types.h"

class CWinApp {
public:
    // Without a name the application's display name is the executable's file name without
    // its extension.
    explicit CWinApp(const char* app_name = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The application's command table. TRUE when a row took the command; the base has none.
    virtual BOOL OnCmdMsg(UINT id);
    // The standard help handler: hands over to the help viewer (ui::SetHelpViewer).
    void OnHelp();

    HICON LoadIcon(UINT id) const;
    const std::string& GetAppName() const { return m_appName; }

    CWnd* m_pMainWnd = nullptr;

private:
    std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application's display name: the caption of every message box.
std::string AfxGetAppName();

// Start-up services. Embedded-control support needs nothing here; the 3D look of dialogs and
// controls is the toolkit's bevelled style.
void AfxEnableControlContainer();
BOOL Enable3dControlsStatic();

// Loads string id into text (UTF-8). FALSE, and text empty, when the table has no such string.
BOOL AfxLoadString(UINT id, std::string& text);

// Makes the toolkit's application, calls InitInstance of the one CWinApp and returns the
// process's exit status: 0, or 1 when there is no display to show a window on or it cannot be
// reached (said on one line on stderr) or a picture asked for with --screenshot FILE was not
// saved. --help and --version are answered on stdout before any display is looked for.
int AfxWinMain(int argc, char** argv);
