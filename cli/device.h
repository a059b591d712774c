// One device a command runs on: its port, its open link and who answered there.
#pragma once

#include <string>

#include "link_rt/pdclink.h"

namespace cli {

struct Device {
    std::string port;
    pdclink* link = nullptr;
    std::string model;
    std::string serial_number;
    std::string firmware_version;
    bool is_cradle = false;
    std::string cradle_name;
    int cradle_version = 0;
    // One of several ports: get and sync then write under PC-DIR/<serial number>/.
    bool one_of_many = false;
};

}  // namespace cli
