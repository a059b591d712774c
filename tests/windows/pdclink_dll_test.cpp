// The library's own interface in LINK_RT.dll under Wine: a port Windows does not have. What
// the Linux library's tests share with these is tests/integration/pdclink_calls_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "link_rt/pdclink.h"
#include "tests/windows/wine_setup.h"

namespace {

using namespace wine_test;

struct Link {
    pdclink* link = nullptr;
    ~Link() { pdclink_close(link); }
};

TEST(PdclinkDll, AnUnknownPortIsAPortFailureWithAReason) {
    Link l;
    EXPECT_EQ(pdclink_open("COM8", nullptr, &l.link), PDCLINK_PORT_FAIL);
    EXPECT_STRNE(pdclink_error(l.link), "");
}

}  // namespace
