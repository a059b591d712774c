// One operation's device calls (a batch of files, a format, a firmware upgrade) with the
// progress window. Each call runs on a worker thread while the dialog keeps painting; once the
// operation has run for half a second the window shows over the dialog what it does, fed by the
// library's progress reports for the default link. Its Cancel stops the call in progress
// (pdclink_cancel), which then ends with LINK_RT_CANCELLED; the operation stops there.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace panels {

class OperationProgress {
public:
    // caption: the window's title ("Upload file").
    explicit OperationProgress(std::string caption);
    ~OperationProgress();  // takes the window away
    OperationProgress(const OperationProgress&) = delete;
    OperationProgress& operator=(const OperationProgress&) = delete;

    // Runs call, the window saying step meanwhile, and returns its result: LINK_RT_CANCELLED
    // when the operator cancelled during it. A result other than LINK_RT_OK ends the operation
    // (every handler stops at its first failure): the window goes before the handler's message.
    int Run(const std::string& step, const std::function<int()>& call);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One call that is an operation of its own (a format, a firmware upgrade).
int RunWithProgress(const std::string& caption, const std::string& step,
                    const std::function<int()>& call);

}  // namespace panels
