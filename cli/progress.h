// The progress line on standard error, when it is a terminal: file i of n, its name, bytes,
// rate and time left, redrawn in place. With several devices, one line each in a block that
// is redrawn as a whole. Cleared at the end so that only the results stay on the screen.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_rt/pdclink.h"

namespace cli {

class ProgressBoard {
public:
    // rows: one per device; labels name them when there are several. Draws nothing when
    // enabled is false.
    ProgressBoard(bool enabled, std::FILE* out, const std::vector<std::string>& labels);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    bool Enabled() const { return enabled_; }
    // Gives the link a progress callback that draws into this row.
    void Attach(pdclink* link, std::size_t row);
    // Clears what was drawn.
    void Finish();

    // The text of one row for a report (for the tests of its shape too).
    static std::string Describe(const pdclink_progress& p);

private:
    struct Row {
        ProgressBoard* board;
        std::size_t index;
        std::string label;
        std::string text;
    };
    static int OnProgress(const pdclink_progress* progress, void* user);
    void Update(Row& row, const pdclink_progress& progress);
    void Draw();  // with mutex_ held

    const bool enabled_;
    std::FILE* const out_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::mutex mutex_;
    bool drawn_ = false;
    std::size_t last_file_ = static_cast<std::size_t>(-1);
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace cli
