// liblink_rt.so exports exactly the eighteen functions of link_rt.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(ExportsTest, TheDynamicSymbolTableHoldsTheEighteenFunctionsOnly) {
    const std::string command = std::string("nm -D --defined-only ") + LINK_RT_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    const std::set<std::string> expected = {
        "TX_OpenPort",     "TX_ClosePort",     "USB_GetDeviceName", "USB_GetDeviceVer",
        "Req_DirDataLen",  "Req_Dir",          "Req_UploadFile",    "Req_DownloadFile",
        "Req_DeleteFile",  "Req_FormatDisk",   "Req_DefragDisk",    "Req_FirmWare",
        "Req_SetDate",     "Req_SerialNumber", "TX_GetDllVersion",  "Req_FileExist",
        "Req_DirectoryExist", "Req_PDC_Info"};
    EXPECT_EQ(names, expected);
}

}  // namespace
