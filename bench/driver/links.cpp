// The scenarios of pdclink.h: a whole batch in one call, and several links at once.
#include "bench/driver/scenarios.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/driver/report.h"
#include "link_rt/pdclink.h"
#include "protocol/baud.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Opens port at the rate baud_code stands for, or at kDefaultBaud if it stands for none. The
// status goes to result, and the returned handle stays null unless pdclink_open sets it. Both
// callers pass it to pdclink_close whatever the result.
pdclink* OpenLink(const std::string& port, int baud_code, int& result) {
    pdclink_options options{};
    options.baud = proto::BaudForCode(baud_code).value_or(proto::kDefaultBaud);
    pdclink* link = nullptr;
    result = pdclink_open(port.c_str(), &options, &link);
    return link;
}

}  // namespace

// Lists pdc_dir and fetches its files, leaving out subdirectories, in a single pdclink_get_files
// call; only that call is timed. A failed open or listing skips the transfer, but the clean-up and
// the report still run.
int BatchCall(const Link& link, const std::string& pdc_dir, const std::string& pc_dir) {
    Report report("batch-call");
    int result = 0;
    pdclink* handle = OpenLink(link.port, link.baud_code, result);
    report.Add("open_result", result);
    pdclink_entry* entries = nullptr;
    size_t count = 0;
    if (result == PDCLINK_OK) result = pdclink_list(handle, pdc_dir.c_str(), &entries, &count);
    std::vector<std::string> from, to;
    long long bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].is_directory) continue;
        from.push_back(pdc_dir + "\\" + entries[i].name);
        to.push_back((fs::path(pc_dir) / entries[i].name).string());
        bytes += static_cast<long long>(entries[i].size);
    }
    // The names were copied into from and to, so the list can go before the transfer starts.
    pdclink_free_list(entries);
    std::vector<pdclink_transfer> files;
    // Made only once from and to are complete: files holds bare pointers into their strings, which
    // a later push_back could move.
    for (std::size_t i = 0; i < from.size(); ++i) files.push_back({from[i].c_str(), to[i].c_str()});
    size_t done = 0;
    const auto start = Clock::now();
    if (result == PDCLINK_OK) result = pdclink_get_files(handle, files.data(), files.size(), &done);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The error text belongs to the handle, so it is fetched before the handle is closed.
    if (result != PDCLINK_OK) report.Add("error", pdclink_error(handle));
    pdclink_close(handle);
    report.Add("result", result);
    report.Add("files", static_cast<long long>(files.size()));
    report.Add("failed", static_cast<long long>(files.size() - done));
    report.Add("bytes", bytes);
    report.Add("seconds", seconds);
    report.Print();
    return result == PDCLINK_OK ? 0 : 1;
}

// Opens every port in turn, then fetches the same pdc_file over all links at once, each into its
// own file: 0.BIN, 1.BIN and so on. If a port fails to open, no transfer starts.
int Links(const std::vector<std::string>& ports, int baud_code, const std::string& pdc_file,
          const std::string& pc_dir) {
    Report report("links");
    std::vector<pdclink*> links;
    int result = PDCLINK_OK;
    for (const auto& port : ports) {
        int opened = 0;
        links.push_back(OpenLink(port, baud_code, opened));
        if (opened != PDCLINK_OK) result = opened;
    }
    // Sized before the threads start: each writes only its own element and the vector never moves,
    // so no lock is needed.
    std::vector<int> results(links.size(), PDCLINK_OK);
    const auto start = Clock::now();
    if (result == PDCLINK_OK) {
        std::vector<std::thread> threads;
        // i is captured by value because the loop changes it; the rest is captured by reference
        // and outlives the threads, which are joined in this block.
        for (std::size_t i = 0; i < links.size(); ++i)
            threads.emplace_back([&, i] {
                const std::string to = (fs::path(pc_dir) / (std::to_string(i) + ".BIN")).string();
                results[i] = pdclink_get(links[i], pdc_file.c_str(), to.c_str());
            });
        for (auto& t : threads) t.join();
    }
    // Read after the joins, so it covers the slowest link.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long long failed = 0, bytes = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (results[i] != PDCLINK_OK) {
            ++failed;
            result = results[i];
        }
        std::error_code ec;
        // With ec a file that is not there adds nothing instead of throwing.
        const auto size = fs::file_size(fs::path(pc_dir) / (std::to_string(i) + ".BIN"), ec);
        if (!ec) bytes += static_cast<long long>(size);
        pdclink_close(links[i]);
    }
    report.Add("result", result);
    report.Add("links", static_cast<long long>(links.size()));
    report.Add("failed", failed);
    report.Add("bytes", bytes);
    report.Add("seconds", seconds);
    report.Print();
    return result == PDCLINK_OK ? 0 : 1;
}

}  // namespace bench
