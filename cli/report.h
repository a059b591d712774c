// What one command did on one device: its lines for a person, its result for --json, and
// each failure with the status code that decides the exit code.
#pragma once

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json.h"
#include "link_rt/pdclink.h"

namespace cli {

struct Failure {
    int status;        // a pdclink status code
    std::string what;  // the path, file or step it concerns ("" for the run as a whole)
    std::string why;   // the tool's own words, or pdclink_error's text
    // why is pdclink_error's text, which names the call and what it concerned itself: a person
    // is shown it alone, not after what again.
    bool why_names_it = false;
    // Already told as it happened (the dock logs each failure at once): not printed again at
    // the end, though --json still lists it.
    bool told = false;
};

class Report {
public:
    // A line of the human-readable output.
    void Line(std::string text) { lines_.push_back(std::move(text)); }
    // The --json result (an object unless the command makes it something else).
    json::Value& Result() { return result_; }

    void Fail(int status, std::string what, std::string why) {
        failures_.push_back({status, std::move(what), std::move(why)});
    }
    void Fail(Failure failure) { failures_.push_back(std::move(failure)); }
    // A failed call of the link: its code, and its text of why.
    void FailCall(const pdclink* link, int status, std::string what) {
        failures_.push_back({status, std::move(what), pdclink_error(link), true});
    }
    // An exit code that is the command's answer rather than a failure (exists: not found).
    void Answer(int exit_code) { answer_ = Worst(answer_, exit_code); }

    bool Failed() const { return !failures_.empty(); }
    // The failures not told yet, now marked told.
    std::vector<Failure> TakeUntold() {
        std::vector<Failure> untold;
        for (auto& f : failures_)
            if (!f.told) {
                f.told = true;
                untold.push_back(f);
            }
        return untold;
    }
    // The link can do nothing more for this command: the line or the port failed, or Ctrl+C.
    bool LinkLost() const {
        for (const auto& f : failures_) {
            const int e = ExitFor(f.status);
            if (e == kExitNoDevice || e == kExitLineFailed || e == kExitCancelled) return true;
        }
        return false;
    }
    int Exit() const {
        int exit_code = answer_;
        for (const auto& f : failures_) exit_code = Worst(exit_code, ExitFor(f.status));
        return exit_code;
    }

    const std::vector<std::string>& Lines() const { return lines_; }
    const json::Value& Result() const { return result_; }
    const std::vector<Failure>& Failures() const { return failures_; }

private:
    std::vector<std::string> lines_;
    json::Value result_;
    std::vector<Failure> failures_;
    int answer_ = kExitOk;
};

}  // namespace cli
