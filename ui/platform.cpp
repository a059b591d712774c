/*
 * Sends each platform call to its installed replacement or, while that slot is empty, to the real
 * service. The directory search is built on a lister that returns the whole listing at once:
 * FindFirstFile keeps that listing on the heap, FindNextFile steps through it and FindClose frees
 * it. The slots and the set of open searches are shared without a lock, so changing them must not
 * overlap with other uses.
 */
#include "ui/platform.h"

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "res/string_table.h"
#include "ui/backend.h"
#include "ui/win_app.h"

namespace ui {
namespace {

// The stand-ins in use; empty means the real service.
MessagePresenter g_presenter;
SleepFunction g_sleep;
DirectoryLister g_lister;
StringLoader g_strings;
HelpViewer g_help;

template <class Function>
Function Exchange(Function& slot, Function replacement) {
    Function previous = std::move(slot);
    slot = std::move(replacement);
    return previous;
}

}  // namespace

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    return Exchange(g_presenter, std::move(presenter));
}
SleepFunction SetSleepFunction(SleepFunction sleep) { return Exchange(g_sleep, std::move(sleep)); }
DirectoryLister SetDirectoryLister(DirectoryLister lister) {
    return Exchange(g_lister, std::move(lister));
}
StringLoader SetStringLoader(StringLoader loader) { return Exchange(g_strings, std::move(loader)); }
HelpViewer SetHelpViewer(HelpViewer viewer) { return Exchange(g_help, std::move(viewer)); }

}  // namespace ui

int AfxMessageBox(const std::string& text, UINT type, UINT help_id) {
    if (ui::g_presenter) return ui::g_presenter(text, type, help_id);
    return ui::backend::ShowMessageBox(text, type, help_id);
}

void Sleep(UINT milliseconds) {
    if (ui::g_sleep) return ui::g_sleep(milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL AfxLoadString(UINT id, std::string& text) {
    const std::optional<std::string> found =
        ui::g_strings ? ui::g_strings(id) : res::FindString(id);
    // An unknown id clears text and returns FALSE; a string that exists but is empty returns TRUE.
    text = found.value_or(std::string());
    return found ? TRUE : FALSE;
}

void CWinApp::OnHelp() {
    if (ui::g_help) ui::g_help();
}

// ---- directory search

namespace {

struct Search {
    std::vector<FindData> entries;
    // FindFirstFile hands out entry 0 itself. With three entries, next runs 1, 2, 3, and the third
    // FindNextFile returns FALSE.
    std::size_t next = 1;
};

std::set<Search*>& OpenSearches() {
    static std::set<Search*> searches;
    return searches;
}

// The handle is compared as a pointer and not read, so null or INVALID_HANDLE_VALUE simply gives
// null.
Search* Lookup(HANDLE handle) {
    auto* search = static_cast<Search*>(handle);
    return OpenSearches().count(search) ? search : nullptr;
}

}  // namespace

HANDLE FindFirstFile(const std::string& pattern, FindData* data) {
    std::optional<std::vector<FindData>> entries =
        ui::g_lister ? ui::g_lister(pattern) : ui::ListPcFolder(pattern);
    // An empty listing fails like a missing one, which also keeps front() valid below.
    if (!entries || entries->empty()) return INVALID_HANDLE_VALUE;
    auto search = std::make_unique<Search>();
    search->entries = std::move(*entries);
    *data = search->entries.front();
    OpenSearches().insert(search.get());
    // The handle now owns the search, so FindClose is needed even after FindNextFile has returned
    // FALSE.
    return search.release();
}

BOOL FindNextFile(HANDLE handle, FindData* data) {
    Search* search = Lookup(handle);
    if (!search || search->next >= search->entries.size()) return FALSE;
    *data = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    Search* search = Lookup(handle);
    if (!search) return FALSE;
    OpenSearches().erase(search);
    delete search;
    return TRUE;
}
