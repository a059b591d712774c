// liblink_rt.so exports exactly the eighteen functions of link_rt.h and those of pdclink.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "link_rt/link_rt_functions.h"
#include "tests/support/build_paths.h"

namespace {

// Compares the library's defined dynamic symbols, as nm lists them, with the names of both
// interfaces as sets, so a missing export fails as much as an extra one.
TEST(ExportsTest, TheDynamicSymbolTableHoldsTheFunctionsOfBothInterfacesOnly) {
    const std::string command = "nm -D --defined-only " + caddis_test::BuildPath("LINK_RT_LIBRARY");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
    }
    // popen succeeds even if the shell cannot run nm, so a missing tool or library is caught by
    // this exit status.
    ASSERT_EQ(pclose(pipe), 0);
#define LINK_RT_NAME(name) #name,
    std::set<std::string> expected = {LINK_RT_FUNCTIONS(LINK_RT_NAME)};
#undef LINK_RT_NAME
    // The set drops duplicates, so a name listed twice counts once towards the 18.
    EXPECT_EQ(expected.size(), 18u);
    std::istringstream pdclink_names(PDCLINK_NAMES);
    for (std::string name; pdclink_names >> name;) expected.insert(name);
    EXPECT_TRUE(expected.contains("pdclink_open") && expected.contains("pdclink_cancel"));
    EXPECT_EQ(names, expected);
}

}  // namespace
