// PC paths on the command line are UTF-8 text on every platform (program_args.h): these turn
// them into paths and back without a narrow code page in between, and find the files a PC
// operand's wildcard names where no shell expanded it (platform.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The path the text names, with the platform's separators ("C:/scans" is C:\scans on Windows).
std::filesystem::path PcPath(std::string_view text);

// The path as UTF-8 text.
std::string PcText(const std::filesystem::path& path);

// The regular files in folder whose names match pattern (glob.h: without regard to case), as
// paths in that folder, in the order of their names.
std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& folder,
                                                 std::string_view pattern);

// The PC files an operand names: the operand itself; or, where the program expands wildcards,
// when no file has its name and its last name holds a wildcard, every regular file that
// matches it (none: an empty list).
std::vector<std::string> PcFilesNamed(const std::string& operand);

}  // namespace cli
