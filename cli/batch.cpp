/*
 * Hands lists of file copies to the library's batch calls, prepares the PC folder that fetched
 * files land in, and turns finished copies into JSON records. GetFiles and PutFiles make at most
 * one library call, through RunBatch; GetEach and PutEach repeat RunBatch through RunEach,
 * starting again behind the file that failed. Failures go into the caller's Report, whose
 * lost-link state also ends that loop. A count returned here stands for the first files of the
 * list, so CopyRecords can take it as it is.
 */
#include "cli/batch.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "cli/interrupt.h"
#include "cli/pc_paths.h"

namespace cli {
namespace {

using BatchCall = int (*)(pdclink*, const pdclink_transfer*, size_t, size_t*);

std::size_t RunBatch(BatchCall call, Device& device, const std::vector<FileCopy>& files,
                     Report& report) {
    if (files.empty()) return 0;
    if (interrupt::Requested()) {
        report.Fail(PDCLINK_CANCELLED, files.front().from, "interrupted");
        return 0;
    }
    std::vector<pdclink_transfer> batch;
    batch.reserve(files.size());
    // The entries borrow the strings' buffers, so files must stay alive and unchanged until the
    // call returns.
    for (const auto& f : files) batch.push_back({f.from.c_str(), f.to.c_str()});
    size_t done = 0;
    const int status = call(device.link, batch.data(), batch.size(), &done);
    // The commands index their copies by it: never more than the batch, whatever comes back.
    done = std::min(done, files.size());
    // The count doubles as the index of the file that stopped the batch: with 5 files and done 2,
    // files[2] is named. A failure with all files done has no such file.
    if (status != PDCLINK_OK)
        report.FailCall(device.link, status, done < files.size() ? files[done].from : "batch");
    return done;
}

std::vector<std::size_t> RunEach(BatchCall call, Device& device, const std::vector<FileCopy>& files,
                                 Report& report) {
    std::vector<std::size_t> copied;
    std::size_t next = 0;
    while (next < files.size() && !report.LinkLost()) {
        const std::vector<FileCopy> rest(files.begin() + static_cast<std::ptrdiff_t>(next),
                                         files.end());
        const std::size_t done = RunBatch(call, device, rest, report);
        for (std::size_t i = 0; i < done; ++i) copied.push_back(next + i);
        // With 5 files and index 1 failing, the first batch gives done 1: index 0 is recorded and
        // next becomes 2. The second batch, of 3, records 2, 3 and 4, and next becomes 6, which
        // ends the loop.
        next += done + 1;  // past the one that failed
    }
    return copied;
}

}  // namespace

std::vector<std::size_t> GetEach(Device& device, const std::vector<FileCopy>& files,
                                 Report& report) {
    return RunEach(&pdclink_get_files, device, files, report);
}

std::vector<std::size_t> PutEach(Device& device, const std::vector<FileCopy>& files,
                                 Report& report) {
    return RunEach(&pdclink_put_files, device, files, report);
}

// A serial number as a folder name: no separators, nothing hidden, never empty, and nothing
// a Windows name may not hold (a ":" there would name a stream of the file before it).
std::string SerialFolderName(const Device& device) {
    std::string name =
        device.serial_number.empty() ? "device-" + device.port : device.serial_number;
    // Without the cast, a signed char above 0x7F would be negative and pass for a control
    // character.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos)
            c = '_';
    if (name.front() == '.') name.front() = '_';
    return name;
}

std::size_t GetFiles(Device& device, const std::vector<FileCopy>& files, Report& report) {
    return RunBatch(&pdclink_get_files, device, files, report);
}

std::size_t PutFiles(Device& device, const std::vector<FileCopy>& files, Report& report) {
    return RunBatch(&pdclink_put_files, device, files, report);
}

std::optional<std::filesystem::path> DeviceFolder(
    const std::string& pc_dir, const Device& device, bool make_it, Report& report,
    const std::vector<std::filesystem::path>& subfolders) {
    namespace fs = std::filesystem;
    fs::path folder = PcPath(pc_dir);
    std::error_code error;
    if (device.one_of_many) {
        folder /= SerialFolderName(device);
        make_it = true;
    }
    if (make_it) fs::create_directories(folder, error);
    // The || keeps a create_directories error: is_directory would overwrite it.
    if (error || !fs::is_directory(folder, error)) {
        report.Fail(PDCLINK_PC_IO_FAIL, PcText(folder),
                    error ? error.message() : "no such folder");
        return std::nullopt;
    }
    for (const auto& below : subfolders) {
        fs::create_directories(folder / below, error);
        if (error) {
            report.Fail(PDCLINK_PC_IO_FAIL, PcText(folder / below), error.message());
            return std::nullopt;
        }
    }
    return folder;
}

json::Value CopyRecords(const std::vector<FileCopy>& files, std::size_t count) {
    auto records = json::Value::Array();
    for (std::size_t i = 0; i < count && i < files.size(); ++i)
        records.Push(json::Value::Object().Set("from", files[i].from).Set("to", files[i].to));
    return records;
}

}  // namespace cli
