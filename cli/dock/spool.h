// Where the dock keeps what it collects and what it remembers when the profile does not say:
// the spool, $CADDIS_SPOOL (the systemd unit sets it to its state folder), else
// $XDG_DATA_HOME/caddis/dock (~/.local/share/caddis/dock).
#pragma once

#include <filesystem>
#include <string>

namespace cli::dock {

std::filesystem::path Spool();

// The PC folder a device's collected files go to: into with each "{serial}" replaced by
// serial_folder (the serial number as a folder name), or <spool>/<serial_folder> when into is
// empty.
std::filesystem::path CollectFolder(const std::string& into, const std::string& serial_folder);

// The file in which the dock remembers what it pushed to that device (push_ledger.h).
std::filesystem::path LedgerFile(const std::string& serial_folder);

}  // namespace cli::dock
