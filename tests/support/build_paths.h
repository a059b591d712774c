// Where the build put what a test runs or reads. ctest hands each path to the test in an
// environment variable (caddis_add_test); none is compiled in, so that a test compiles the same
// in every clone and another clone's build finds it in the compiler cache.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace caddis_test {

// The path in the environment variable name; a test started without it (not through ctest)
// stops at once and says which.
inline std::string BuildPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run the test through ctest, which sets it\n", name);
        std::exit(2);
    }
    return value;
}

}  // namespace caddis_test
