// What run_under_wine set up before this program started: emulated PDCs on pseudo-terminals
// that Wine maps as COM ports, their drives' folders and the PC's folder, named by settings in
// the environment as Windows paths (Wine's Z: is the Linux root).
//   COM1  a PDC (serial number SN-12345), folders CADDIS_TEST_PDC\C and \D
//   COM2  a PDC behind a line that is cut once 64 KiB have crossed it, for
//         CADDIS_TEST_CUT_FOR_MS; folders CADDIS_TEST_CUT_PDC
//   COM3  the USB cradle ("Test Cradle", version 31); LINK_RT_USB names it; folders
//         CADDIS_TEST_CRADLE_PDC
//   COM4  a PDC whose drives are not formatted, folders CADDIS_TEST_BLANK_PDC
//   COM5  a PDC whose every command takes CADDIS_TEST_SLOW_MS (it says BUSY meanwhile),
//         folders CADDIS_TEST_SLOW_PDC
//   COM12 COM1's PDC again, under a number above 9
//   CADDIS_DRIVE_C  the PC's "C:\"; LINK_RT_TIMEOUT_MS 1500
// Names beginning with a point are not hidden by Wine for that alone: only by their attribute.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace wine_test {

namespace fs = std::filesystem;

inline fs::path Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

inline fs::path Pdc(const std::string& relative) { return Setting("CADDIS_TEST_PDC") / relative; }
inline fs::path Pc(const std::string& relative) { return Setting("CADDIS_DRIVE_C") / relative; }

using Bytes = std::vector<std::uint8_t>;

inline Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

inline void WriteBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, Bytes(text.begin(), text.end()));
}

inline Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in folder, hidden ones too.
inline std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A folder under base nested past MAX_PATH (260 characters), made. Wine itself takes such
// paths in any form; Windows only in the extended form the library gives its calls.
inline fs::path DeepFolder(const fs::path& base) {
    fs::path deep = base;
    while (deep.native().size() <= 300) deep /= "a-folder-nested-deeper";
    fs::create_directories(deep);
    return deep;
}

// Whether the entry at path carries the hidden attribute (false when it is missing).
inline bool IsHidden(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace wine_test
