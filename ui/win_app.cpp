#include "win_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <filesystem>
#include <map>

#include "display_check.h"
#include "icon.h"
#include "platform.h"
#include "screenshot.h"
#include "version_info.h"

namespace {

CWinApp* g_app = nullptr;

std::string ExecutableBaseName() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("caddis") : exe.stem().string();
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
    // Icons are loaded once and shared for the life of the program.
    static std::map<UINT, QIcon> loaded;
    if (auto found = loaded.find(id); found != loaded.end()) return &found->second;
    const std::vector<std::string> images = res::IconImagePaths(static_cast<int>(id));
    if (images.empty()) return nullptr;
    QIcon icon;
    for (const std::string& path : images) icon.addFile(QString::fromStdString(path));
    return &loaded.emplace(id, icon).first->second;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

std::string AfxGetAppName() { return g_app ? g_app->GetAppName() : ExecutableBaseName(); }

void AfxEnableControlContainer() {}

BOOL Enable3dControlsStatic() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return TRUE;
}

int AfxWinMain(int argc, char** argv) {
    if (const std::string missing = ui::MissingDisplay(argc, argv); !missing.empty()) {
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName().c_str(), missing.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromStdString(res::FileVersionText()));
    QGuiApplication::setDesktopFileName(QStringLiteral("caddis"));

    QCommandLineParser options;
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the dialog's picture and close it."),
                                        QStringLiteral("FILE"));
    options.addOption(screenshot);
    options.process(application);
    bool screenshot_written = false;
    if (options.isSet(screenshot))
        ui::ScreenshotWhenShown(options.value(screenshot), &screenshot_written);

    int status = 0;
    if (CWinApp* app = AfxGetApp(); app && app->InitInstance()) status = QApplication::exec();
    if (options.isSet(screenshot) && !screenshot_written) {
        std::fprintf(stderr, "%s: the dialog's picture was not saved\n", AfxGetAppName().c_str());
        return 1;
    }
    return status;
}
