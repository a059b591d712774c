// The routing table: each row sends one notification of one control to one member handler.
// A dialog class keeps its rows in a static table and hands them to RouteCommand from its
// OnCmdMsg; the first matching row wins, and a command no row takes goes on to the base.
#pragma once

#include <vector>

#include "ui/win_types.h"

namespace ui {

template <class Dialog>
struct CommandRoute {
    UINT notification;  // BN_CLICKED, LBN_SELCHANGE
    int id;             // control id
    void (Dialog::*handler)();
};

template <class Dialog>
using RouteTable = std::vector<CommandRoute<Dialog>>;

template <class Dialog>
bool RouteCommand(Dialog* self, const RouteTable<Dialog>& table, UINT notification, int id) {
    for (const auto& route : table) {
        if (route.notification == notification && route.id == id) {
            (self->*route.handler)();
            return true;
        }
    }
    return false;
}

}  // namespace ui
