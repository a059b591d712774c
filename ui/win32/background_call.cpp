// Work off the GUI thread on Win32: a worker thread runs the work while this thread pumps its
// message queue, so the windows keep painting. Until the operator's input is let through, only
// the queue's posted, sent and paint messages are taken: input messages wait in the queue, in
// their order, until the work has ended (or input_from has come). What the worker posts goes
// through a message-only window of this thread, so that a modal loop (a message box) serves it
// too.
#include "ui/background_call.h"

#include <deque>
#include <mutex>
#include <thread>

#include "ui/win32/win32_api.h"

namespace ui {
namespace {

constexpr wchar_t kInboxClass[] = L"CaddisBackgroundInbox";
constexpr UINT kPosted = WM_APP + 1;

void RegisterInboxClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSW cls{};
        cls.lpfnWndProc = procedure;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kInboxClass;
        return RegisterClassW(&cls) != 0;
    }();
    (void)registered;
}

// A dialog of this thread handles its keyboard (Tab, Esc, Enter) before the message goes on.
bool IsDialogKeyboard(MSG& msg) {
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (!root) return false;
    wchar_t name[8] = {};
    GetClassNameW(root, name, 8);
    return lstrcmpW(name, L"#32770") == 0 && IsDialogMessageW(root, &msg);
}

}  // namespace

struct BackgroundCall::State {
    HWND inbox = nullptr;
    HANDLE ended = nullptr;  // set by the worker when the work has ended
    std::mutex mutex;
    std::deque<std::function<void()>> posted;

    void RunPosted() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex);
                if (posted.empty()) return;
                fn = std::move(posted.front());
                posted.pop_front();
            }
            fn();
        }
    }

    static LRESULT CALLBACK Inbox(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kPosted) {
            if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                state->RunPosted();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // Handles what the queue holds (input too, or not), then waits for more or for the end of
    // the work, at most timeout_ms (INFINITE). True when the work has ended.
    bool Pump(bool with_input, DWORD timeout_ms) {
        const UINT remove = with_input ? PM_REMOVE
                                       : PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_PAINT |
                                             PM_QS_SENDMESSAGE;
        const DWORD wake = with_input ? QS_ALLINPUT : QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_TIMER;
        const DWORD started = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, remove)) {
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
                    break;
                }
                if (IsDialogKeyboard(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (WaitForSingleObject(ended, 0) == WAIT_OBJECT_0) return true;
            DWORD left = INFINITE;
            if (timeout_ms != INFINITE) {
                const DWORD spent = GetTickCount() - started;
                if (spent >= timeout_ms) return false;
                left = timeout_ms - spent;
            }
            const DWORD woke = MsgWaitForMultipleObjectsEx(1, &ended, left, wake, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) return true;
            if (woke == WAIT_TIMEOUT) return false;
        }
    }
};


BackgroundCall::BackgroundCall() : m_state(std::make_unique<State>()) {
    RegisterInboxClass(&State::Inbox);
    m_state->inbox = CreateWindowExW(0, kInboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_state->inbox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state.get()));
    m_state->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

BackgroundCall::~BackgroundCall() {
    DestroyWindow(m_state->inbox);
    CloseHandle(m_state->ended);
}

void BackgroundCall::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->posted.push_back(std::move(fn));
    }
    PostMessageW(m_state->inbox, kPosted, 0, 0);
}

int BackgroundCall::Run(const std::function<int()>& work, Clock::time_point input_from,
                        const std::function<void()>& at_input_from) {
    State& state = *m_state;
    const bool input_now = at_input_from && Clock::now() >= input_from;
    if (input_now) at_input_from();
    ResetEvent(state.ended);
    // What came while no work ran (the operator's click between two calls) is handled before
    // this work starts.
    if (input_now) {
        state.Pump(true, 0);
    } else {
        state.Pump(false, 0);
    }

    int result = 0;
    std::thread worker([&] {
        result = work();
        SetEvent(state.ended);
    });
    if (input_now) {
        state.Pump(true, INFINITE);
    } else if (at_input_from) {
        // First without the operator's input, up to input_from; then with it.
        const auto quiet = std::chrono::ceil<std::chrono::milliseconds>(input_from - Clock::now());
        const bool ended = quiet.count() > 0 && state.Pump(false, static_cast<DWORD>(quiet.count()));
        if (!ended && WaitForSingleObject(state.ended, 0) != WAIT_OBJECT_0) {
            at_input_from();
            state.Pump(true, INFINITE);
        }
    } else {
        state.Pump(false, INFINITE);
    }
    worker.join();
    // What was posted meanwhile (the worker's last reports too) is handled before the caller
    // goes on.
    state.RunPosted();
    return result;
}

int BackgroundCall::Run(const std::function<int()>& work) { return Run(work, {}, {}); }

int RunInBackground(const std::function<int()>& work) { return BackgroundCall().Run(work); }

}  // namespace ui
