// Platform services the handlers call, each through a replaceable stand-in so that tests can
// see and steer them:
//   AfxMessageBox  -> the message presenter (real: a modal warning box with one OK button,
//                     captioned with the application's display name, owned by the main
//                     dialog whatever other window is up)
//   Sleep          -> the sleep function (real: pauses the calling thread)
//   FindFirstFile  -> the directory lister (real: "C:\X\*.*" maps through pcdrive::MapPcPath
//                     and lists that host folder)
//   AfxLoadString  -> the string loader (real: res/'s string table)
//   CWinApp::OnHelp -> the help viewer (real: shows nothing; the tool has no help of its own)
// Each Set... call installs a replacement and returns the one it replaced; an empty function
// puts the real one back. ui::Replace<> does that for a scope.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/win_types.h"

// Shows text (8-bit, shown as UTF-8) and returns the button that closed the box (IDOK).
int AfxMessageBox(const std::string& text, UINT type = MB_OK, UINT help_id = 0);

// Pauses the calling thread.
void Sleep(UINT milliseconds);

// Directory search. An entry's attributes carry FILE_ATTRIBUTE_DIRECTORY for folders; the
// name is the entry's own name, exactly as the file system spells it.
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;

struct FindData {
    std::uint32_t dwFileAttributes = 0;
    std::string cFileName;
};

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// Starts a search and fills data with the first entry; INVALID_HANDLE_VALUE when the pattern
// names no readable folder or nothing matches.
HANDLE FindFirstFile(const std::string& pattern, FindData* data);
// Fills data with the next entry; FALSE when there is none.
BOOL FindNextFile(HANDLE search, FindData* data);
BOOL FindClose(HANDLE search);

namespace ui {

using MessagePresenter = std::function<int(const std::string& text, UINT type, UINT help_id)>;
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

using SleepFunction = std::function<void(UINT milliseconds)>;
SleepFunction SetSleepFunction(SleepFunction sleep);

// All entries the pattern matches, in the order a search yields them; nothing when the search
// cannot start.
using DirectoryLister =
    std::function<std::optional<std::vector<FindData>>(const std::string& pattern)>;
DirectoryLister SetDirectoryLister(DirectoryLister lister);
// The real lister: only the match-everything pattern "<folder>*.*" is understood.
std::optional<std::vector<FindData>> ListPcFolder(const std::string& pattern);

using StringLoader = std::function<std::optional<std::string>(UINT id)>;
StringLoader SetStringLoader(StringLoader loader);

using HelpViewer = std::function<void()>;
HelpViewer SetHelpViewer(HelpViewer viewer);

// Installs a replacement for the life of the object.
template <auto Setter, class Function>
class Replace {
public:
    explicit Replace(Function replacement) : m_previous(Setter(std::move(replacement))) {}
    ~Replace() { Setter(std::move(m_previous)); }
    Replace(const Replace&) = delete;
    Replace& operator=(const Replace&) = delete;

private:
    Function m_previous;
};

using ReplaceMessagePresenter = Replace<&SetMessagePresenter, MessagePresenter>;
using ReplaceSleep = Replace<&SetSleepFunction, SleepFunction>;
using ReplaceDirectoryLister = Replace<&SetDirectoryLister, DirectoryLister>;
using ReplaceStringLoader = Replace<&SetStringLoader, StringLoader>;
using ReplaceHelpViewer = Replace<&SetHelpViewer, HelpViewer>;

}  // namespace ui
