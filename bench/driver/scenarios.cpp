/*
 * Times library calls over a serial link and reports each scenario as one line of figures.
 * Transfer, Batch and Latency share a pattern: name the port in the environment, open it, run the
 * calls through Timed, close it and print the report. A failed open still gives a printed report
 * and a nonzero return. Handshakes are timed apart from the transfers, so neither figure hides the
 * other.
 */
#include "bench/driver/scenarios.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/driver/report.h"
#include "link_rt/link_rt.h"
#include "pcdrive/pc_drive.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The action returns nothing, so callers pass results out through variables captured by reference.
double Timed(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    return SecondsSince(start);
}

// getrusage's peak keeps what the process that started us held when it called exec, so a large
// parent (a script holding test data) shows through it.
long long MaxRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak of this program's own address space alone.
long long HighWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    return -1;
}

// Gives -1 when the size can't be read, as for a missing file, and 0 when the path maps to no host
// path.
long long PcFileSize(const std::string& pc_path) {
    const auto host = pcdrive::MapPcPath(pc_path);
    std::error_code ec;
    const auto size = host ? std::filesystem::file_size(*host, ec) : 0;
    return ec ? -1 : static_cast<long long>(size);
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count averages the middle
// two: 1, 2, 4, 9 gives 3. No samples gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Opens the link as COM 1 at the line's rate, reporting how long the handshake took.
int Open(const Link& link, Report& report) {
    ::setenv("LINK_RT_COM1", link.port.c_str(), 1);
    int result = 0;
    // The handshake result is written by the lambda, so it is ready only once this statement is
    // done.
    report.Add("open_seconds", Timed([&] { result = TX_OpenPort(0, 1, link.baud_code, 8, 0, 1); }));
    report.Add("open_result", result);
    return result;
}

struct Listing {
    int result = 0;
    std::vector<std::string> files;  // 8.3 names of the files (not the directories)
    long long bytes = 0;             // their sizes together
};

// Asks for the length of the directory data first, then fetches the records into a buffer of that
// size. Req_Dir is given no path, so it has to follow the Req_DirDataLen call for the same
// directory. On failure the listing has no files and carries the failing call's result.
Listing List(const std::string& path) {
    Listing listing;
    int length = 0;
    listing.result = Req_DirDataLen(path.c_str(), &length);
    if (listing.result != LINK_RT_OK) return listing;
    std::vector<char> records(static_cast<std::size_t>(length));
    int count = 0;
    listing.result = Req_Dir(records.data(), &count);
    for (int i = 0; listing.result == LINK_RT_OK && i < count; ++i) {
        // Each record holds the name in bytes 0 to 7, the extension in 8 to 10, the attribute in
        // 11 and the size in 12 to 19.
        const auto* record =
            reinterpret_cast<const unsigned char*>(records.data()) + i * LINK_RT_DIRENTRY_SIZE;
        if (record[11] != 0x20) continue;
        std::string name(reinterpret_cast<const char*>(record), 8);
        // Cuts the zero padding. If the field is all zeros, npos + 1 wraps to 0 and the whole
        // string goes.
        name.erase(name.find_last_not_of('\0') + 1);
        std::string extension(reinterpret_cast<const char*>(record) + 8, 3);
        extension.erase(extension.find_last_not_of('\0') + 1);
        listing.files.push_back(extension.empty() ? name : name + "." + extension);
        std::uint64_t size = 0;
        // The size is stored low byte first, so the loop starts at the high end: bytes 00 10
        // followed by zeros give 0x1000, or 4096.
        for (int b = 7; b >= 0; --b) size = size << 8 | record[12 + b];
        listing.bytes += static_cast<long long>(size);
    }
    return listing;
}

// A drive root already ends in a backslash, so "C:\" and "A.DAT" give "C:\A.DAT" without doubling
// it.
std::string Child(const std::string& dir, const std::string& name) {
    return dir.ends_with('\\') ? dir + name : dir + "\\" + name;
}

}  // namespace

int Transfer(const Link& link, bool upload, const std::string& pdc_path,
             const std::string& pc_path) {
    Report report(upload ? "upload" : "download");
    if (Open(link, report) != LINK_RT_OK) {
        report.Print();
        return 1;
    }
    // Taken before the transfer, as a baseline to compare with hwm_kib afterwards.
    report.Add("hwm_open_kib", HighWaterKiB());
    int result = 0;
    const double seconds = Timed([&] {
        if (upload) {
            result = Req_UploadFile(pdc_path.c_str(), pc_path.c_str(), 1, 0);
        } else {
            // The directory without its trailing "\", but a drive root keeps it: "C:\".
            const std::size_t cut = pdc_path.find_last_of('\\');
            // For "C:\BIG.BIN" the last backslash is at 2, so three characters are kept; for
            // "C:\DATA\A.BIN" it is at 7, which leaves "C:\DATA".
            const std::string dir = pdc_path.substr(0, cut == 2 ? 3 : cut);
            result = Req_DownloadFile(pc_path.c_str(), dir.c_str(), 1, 0);
        }
    });
    TX_ClosePort();
    report.Add("result", result);
    // The PC file is measured in both directions: it is the copy for an upload and the source for
    // a download.
    report.Add("bytes", PcFileSize(pc_path));
    report.Add("seconds", seconds);
    report.Add("hwm_kib", HighWaterKiB());
    report.Add("max_rss_kib", MaxRssKiB());
    report.Print();
    return result == LINK_RT_OK ? 0 : 1;
}

int Batch(const Link& link, const std::string& pdc_dir, const std::string& pc_dir) {
    Report report("batch");
    if (Open(link, report) != LINK_RT_OK) {
        report.Print();
        return 1;
    }
    const Listing listing = List(pdc_dir);
    const int count = static_cast<int>(listing.files.size());
    // A failed listing counts as one failure, so an empty loop below can't pass for success.
    int failed = listing.result == LINK_RT_OK ? 0 : 1;
    int last_failure = listing.result;
    const double seconds = Timed([&] {
        for (int i = 0; i < count; ++i) {
            const int result = Req_UploadFile(Child(pdc_dir, listing.files[i]).c_str(),
                                              Child(pc_dir, listing.files[i]).c_str(), count, i);
            // A failed file doesn't stop the batch; the last failing code is the one reported.
            if (result != LINK_RT_OK) {
                ++failed;
                last_failure = result;
            }
        }
    });
    TX_ClosePort();
    report.Add("result", failed ? last_failure : LINK_RT_OK);
    report.Add("files", count);
    report.Add("failed", failed);
    // This is the total from the listing, so files that failed to copy are included.
    report.Add("bytes", listing.bytes);
    report.Add("seconds", seconds);
    report.Print();
    return failed ? 1 : 0;
}

int Latency(const Link& link, int repeats, const std::string& exists_path,
            const std::string& list_path) {
    Report report("latency");
    ::setenv("LINK_RT_COM1", link.port.c_str(), 1);
    std::vector<double> opens, exists, lists;
    int failures = 0;
    // Every round closes the port again, so each sample covers a full open; the close itself is
    // not timed.
    for (int i = 0; i < repeats; ++i) {
        int result = 0;
        opens.push_back(Timed([&] { result = TX_OpenPort(0, 1, link.baud_code, 8, 0, 1); }));
        failures += result != LINK_RT_OK;
        TX_ClosePort();
    }
    long long listed = 0;
    // The remaining samples share one open link, which keeps the handshake out of their times.
    if (TX_OpenPort(0, 1, link.baud_code, 8, 0, 1) == LINK_RT_OK) {
        for (int i = 0; i < repeats; ++i) {
            int result = 0;
            exists.push_back(Timed([&] { result = Req_FileExist(exists_path.c_str()); }));
            failures += result != LINK_RT_OK;
        }
        for (int i = 0; i < repeats; ++i) {
            Listing listing;
            // A listing sample covers both library calls and the decoding of the records.
            lists.push_back(Timed([&] { listing = List(list_path); }));
            failures += listing.result != LINK_RT_OK;
            listed = static_cast<long long>(listing.files.size());
        }
        TX_ClosePort();
    } else {
        // With no link the exists and list samples stay empty, and their medians print as 0.
        ++failures;
    }
    report.Add("result", failures ? 0 : LINK_RT_OK);
    report.Add("repeats", repeats);
    report.Add("failures", failures);
    report.Add("open_median_seconds", Median(opens));
    report.Add("exists_median_seconds", Median(exists));
    report.Add("list_median_seconds", Median(lists));
    report.Add("list_entries", listed);
    report.Print();
    return failures ? 1 : 0;
}

}  // namespace bench
