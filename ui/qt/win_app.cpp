// The application object's start-up on Qt: the command line, the display check, the
// QApplication and its loop; icons as QIcons.
#include "ui/win_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "res/icon.h"
#include "res/version_info.h"
#include "ui/backend.h"
#include "ui/qt/display_check.h"
#include "ui/qt/screenshot.h"

namespace {

// The command line's options; the parser gives -h, --help and -v, --version.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save the dialog's picture and close it."),
                                  QStringLiteral("FILE")};
    Options() { parser.addOption(screenshot); }
};

void SetApplicationVersion() {
    QCoreApplication::setApplicationVersion(QString::fromStdString(res::FileVersionText()));
}

// True when the command line asks for --help or --version, which need no window.
bool AsksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

// Prints the help or the version on standard output, as Qt's parser would with a window.
int AnswerWithText(int argc, char** argv) {
    QCoreApplication core(argc, argv);  // no window platform: no display needed
    SetApplicationVersion();
    Options options;
    // Qt's own options (-platform, ...) are unknown to a core application: they do not matter.
    options.parser.parse(QCoreApplication::arguments());
    const std::string text =
        options.parser.isSet(options.version)
            ? QStringLiteral("%1 %2\n")
                  .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                  .toStdString()
            : options.parser.helpText().toStdString();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

std::string ui::backend::ExecutableBaseName() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("caddis") : exe.stem().string();
}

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

BOOL Enable3dControlsStatic() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return TRUE;
}

int AfxWinMain(int argc, char** argv) {
    if (AsksForText(argc, argv)) return AnswerWithText(argc, argv);
    ui::DisplayCheck display(argc, argv);
    if (!display.Missing().empty()) {
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName().c_str(), display.Missing().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    display.Release();  // Qt holds its own connection now
    SetApplicationVersion();
    QGuiApplication::setDesktopFileName(QStringLiteral("caddis"));

    Options options;
    options.parser.process(application);
    bool screenshot_written = false;
    if (options.parser.isSet(options.screenshot))
        ui::ScreenshotWhenShown(options.parser.value(options.screenshot), &screenshot_written);

    int status = 0;
    if (CWinApp* app = AfxGetApp(); app && app->InitInstance()) status = QApplication::exec();
    if (options.parser.isSet(options.screenshot) && !screenshot_written) {
        std::fprintf(stderr, "%s: the dialog's picture was not saved\n", AfxGetAppName().c_str());
        return 1;
    }
    return status;
}
