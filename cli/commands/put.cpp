// put: PC files into a PDC directory, under their own names. A name that cannot be an 8.3 name
// is told and not sent (nothing is renamed behind the user's back); the others still go. On
// Windows a wildcard in a PC file's name is expanded here (pc_paths.h).
#include <filesystem>

#include "cli/batch.h"
#include "cli/commands/commands.h"
#include "cli/pc_paths.h"
#include "cli/pdc_names.h"

namespace cli {

void RunPut(const Args& args, Device& device, Report& report) {
    namespace fs = std::filesystem;
    const std::string pdc_dir = NormalPdcPath(args.operands.back());
    std::vector<FileCopy> copies;
    std::size_t named = 0;  // the PC files the operands name
    auto refused = json::Value::Array();
    for (auto it = args.operands.begin(); it != args.operands.end() - 1; ++it) {
        const std::vector<std::string> files = PcFilesNamed(*it);
        if (files.empty()) report.Fail(PDCLINK_PC_IO_FAIL, *it, "no file matches");
        named += files.size();
        for (const std::string& text : files) {
            const fs::path file = PcPath(text);
            std::error_code error;
            const auto status = fs::status(file, error);
            if (!fs::exists(status)) {
                report.Fail(PDCLINK_PC_IO_FAIL, text, "no such file");
            } else if (!fs::is_regular_file(status)) {
                report.Fail(PDCLINK_PC_IO_FAIL, text, "not a file");
            } else if (!pdclink_valid_name(PcText(file.filename()).c_str())) {
                report.Fail(PDCLINK_INVALID_PATH, text, "not an 8.3 name; not sent");
                refused.Push(text);
            } else {
                copies.push_back({text, pdc_dir});
            }
        }
    }
    const std::size_t done = PutFiles(device, copies, report);
    report.Result()
        .Set("folder", pdc_dir)
        .Set("sent", CopyRecords(copies, done))
        .Set("refused", std::move(refused));
    report.Line(std::to_string(done) + " of " + std::to_string(named) +
                " files sent to " + pdc_dir);
}

}  // namespace cli
