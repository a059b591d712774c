// A variable of the test program's own environment set or cleared, on POSIX and on Windows
// (whose C library has no setenv).
#pragma once

#include <cstdlib>
#include <string>

namespace caddis_test {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void ClearEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

}  // namespace caddis_test
