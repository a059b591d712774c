// One operation's device calls (a batch of files, a format, a firmware upgrade) with the
// progress window. Each call runs on a worker thread while the dialog keeps painting; once the
// operation has run for half a second the window shows over the dialog what it does, fed by the
// library's progress reports for the default link. The window lives as long as the object: a
// handler ends the object's scope with its last device call, before it refreshes a list or
// says how the operation went.
//
// A batch can be stopped: the window's Cancel stops the call in progress (pdclink_cancel), which
// then ends with LINK_RT_CANCELLED, and a Cancel that comes while no call runs stops the batch
// before its next call. A request the device carries out once it has it (a format, a firmware
// upgrade) cannot be: its window has no Cancel, and it runs to its end.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace panels {

enum class Stoppable { kYes, kNo };

class OperationProgress {
public:
    // caption: the window's title ("Upload files").
    explicit OperationProgress(std::string caption, Stoppable stoppable = Stoppable::kYes);
    ~OperationProgress();  // takes the window away
    OperationProgress(const OperationProgress&) = delete;
    OperationProgress& operator=(const OperationProgress&) = delete;

    // Runs call, the window saying step meanwhile, and returns its result. After the operator's
    // Cancel, call is not made and the result is LINK_RT_CANCELLED; a call that ended before
    // the Cancel reached it keeps its own result. A result other than LINK_RT_OK ends the
    // operation (every handler stops at its first failure): the window goes before the
    // handler's message.
    int Run(const std::string& step, const std::function<int()>& call);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One call that is an operation of its own and runs to its end once the device has it (a
// format, a firmware upgrade); its window is gone when this returns.
int RunToTheEnd(const std::string& caption, const std::string& step,
                const std::function<int()>& call);

}  // namespace panels
