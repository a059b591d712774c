// A fresh temporary folder per test, removed afterwards.
#pragma once

#include "tests/support/file_text.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace caddis_test {

// The constructor makes the folder on disk and the destructor removes it with all it holds, so a
// path built from Path() is good only while the object lives. Copying is deleted because two
// owners would remove the same folder.
class TempRoot {
public:
    TempRoot() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken only when the folder is new.
        std::random_device random;
        for (int tries = 0; path_.empty() && tries < 100; ++tries) {
            auto candidate =
                std::filesystem::temp_directory_path() / ("caddis-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) path_ = candidate;
        }
        if (path_.empty()) std::abort();
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "caddis-test-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so it needs a writable buffer,
        // and pattern then holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
#endif
    }
    ~TempRoot() {
        // With an error code remove_all reports a filesystem error instead of throwing, which
        // would end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace caddis_test
