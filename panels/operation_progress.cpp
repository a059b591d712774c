#include "panels/operation_progress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/progress_dlg.h"
#include "link_rt/link_rt.h"
#include "link_rt/pdclink.h"
#include "ui/background_call.h"
#include "ui/win_app.h"

namespace panels {
namespace {

// A call shorter than this never shows the window.
constexpr std::chrono::milliseconds kQuietTime{500};

struct Bytes {
    std::uint64_t done = 0, total = 0;
    double bytes_per_second = 0;
};

}  // namespace

struct OperationProgress::State {
    std::string caption;
    Stoppable stoppable = Stoppable::kYes;
    ui::BackgroundCall::Clock::time_point shows_at;
    ui::BackgroundCall call;
    std::optional<CProgressDlg> window;
    std::string step;
    std::atomic<bool> cancelled{false};

    // The library's reports come on the worker thread; the newest waits here for the GUI
    // thread, one post at a time however fast they come.
    std::mutex mutex;
    Bytes latest;
    bool posted = false;

    void Show() {
        if (window) return;
        window.emplace(AfxGetMainWnd());
        if (stoppable == Stoppable::kYes) {
            window->m_onCancel = [this] {
                cancelled = true;
                pdclink_cancel(pdclink_default());
            };
        }
        window->CreateAppModal();
        window->SetWindowText(caption);
        window->ShowStep(step);
    }

    void Close() { window.reset(); }

    static int OnProgress(const pdclink_progress* progress, void* user) {
        auto& self = *static_cast<State*>(user);
        std::lock_guard lock(self.mutex);
        self.latest = {progress->file_bytes_done, progress->file_bytes_total,
                       progress->bytes_per_second};
        if (!self.posted) {
            self.posted = true;
            self.call.Post([&self] { self.ShowLatest(); });
        }
        return self.cancelled ? 1 : 0;
    }

    void ShowLatest() {
        Bytes bytes;
        {
            std::lock_guard lock(mutex);
            bytes = latest;
            posted = false;
        }
        if (window) window->ShowBytes(bytes.done, bytes.total, bytes.bytes_per_second);
    }
};

OperationProgress::OperationProgress(std::string caption, Stoppable stoppable)
    : m_state(std::make_unique<State>()) {
    m_state->caption = std::move(caption);
    m_state->stoppable = stoppable;
    m_state->shows_at = ui::BackgroundCall::Clock::now() + kQuietTime;
}

OperationProgress::~OperationProgress() = default;

int OperationProgress::Run(const std::string& step, const std::function<int()>& call) {
    State& state = *m_state;
    // A Cancel that came while no call ran (between two files) stops the next one before it
    // starts; the worker looks again, for a Cancel that comes while it sets out.
    if (state.cancelled) {
        state.Close();
        return LINK_RT_CANCELLED;
    }
    state.step = step;
    state.latest = {};
    if (state.window) state.window->ShowStep(step);

    pdclink_set_progress(pdclink_default(), &State::OnProgress, &state);
    const int result =
        state.call.Run([&state, &call] { return state.cancelled ? LINK_RT_CANCELLED : call(); },
                       state.shows_at, [&state] { state.Show(); });
    pdclink_set_progress(pdclink_default(), nullptr, nullptr);

    // A call that ended before the Cancel reached it keeps its result: what it did is done.
    if (result != LINK_RT_OK) state.Close();
    return result;
}

int RunToTheEnd(const std::string& caption, const std::string& step,
                const std::function<int()>& call) {
    return OperationProgress(caption, Stoppable::kNo).Run(step, call);
}

}  // namespace panels
