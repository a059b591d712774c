// Version information: 2.3.0.0 in the program's metadata, its desktop entry and the Windows
// resource script.
#include "res/version_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VersionInfo, FixedPartIs2300WithNoFlags) {
    const res::VersionInfo& v = res::ProgramVersion();
    EXPECT_EQ(v.file_version, (std::array<std::uint16_t, 4>{2, 3, 0, 0}));
    EXPECT_EQ(v.product_version, (std::array<std::uint16_t, 4>{2, 3, 0, 0}));
    EXPECT_EQ(v.flags_mask, 0x3Fu);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.language, 0x0404);
    EXPECT_EQ(v.code_page, 1200);
    EXPECT_EQ(res::FileVersionText(), "2.3.0.0");
}

TEST(VersionInfo, StringBlockCarriesTheVersionsAndTheEmptyFields) {
    const std::map<std::string, std::string> block(res::ProgramVersion().strings.begin(),
                                                   res::ProgramVersion().strings.end());
    EXPECT_EQ(block.size(), 12u);
    EXPECT_EQ(block.at("FileVersion"), "2, 3, 0, 0");
    EXPECT_EQ(block.at("ProductVersion"), "2, 3, 0, 0");
    for (const char* empty : {"Comments", "LegalTrademarks", "PrivateBuild", "SpecialBuild"})
        EXPECT_EQ(block.at(empty), "") << empty;
    for (const char* named : {"CompanyName", "FileDescription", "InternalName", "LegalCopyright",
                              "OriginalFilename", "ProductName"})
        EXPECT_FALSE(block.at(named).empty()) << named;
}

TEST(VersionInfo, DesktopEntryAndResourceScriptAgree) {
    const std::string desktop = ReadFile(RES_SOURCE_DIR "/caddis.desktop");
    EXPECT_NE(desktop.find("\nExec=caddis\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nX-Caddis-FileVersion=2.3.0.0\n"), std::string::npos);
    const std::string rc = ReadFile(RES_SOURCE_DIR "/caddis.rc");
    EXPECT_NE(rc.find("FILEVERSION 2,3,0,0"), std::string::npos);
    EXPECT_NE(rc.find("\"ProductVersion\", \"2, 3, 0, 0\\0\""), std::string::npos);
}

}  // namespace
