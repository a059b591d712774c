// A device call that shows no window of its own (a listing, a defragmentation) made off the GUI
// thread: the dialog keeps painting while it runs, and the operator's input waits until it has
// ended. Reads as the call itself: OffGuiThread(Req_DefragDisk, "D:\\").
#pragma once

#include <utility>

#include "ui/background_call.h"

namespace panels {

template <class Call, class... Args>
int OffGuiThread(Call call, Args&&... args) {
    return ui::RunInBackground([&] { return call(std::forward<Args>(args)...); });
}

}  // namespace panels
