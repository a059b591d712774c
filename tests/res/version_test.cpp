// Version information: the project's version (res/caddis_version.h, made by CMake) in the
// program's metadata and its desktop entry, in each one's form.
#include "res/version_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "res/caddis_version.h"
#include "tests/support/build_paths.h"

namespace {

// A missing file reads as empty text. The desktop entry test still catches that, because its
// searches for whole lines then find nothing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "2.3.0.0" with each point replaced: "2, 3, 0, 0" for separator ", ".
std::string FileVersionWith(const std::string& separator) {
    std::string text;
    for (const char c : std::string(kCaddisFileVersion))
        text += c == '.' ? separator : std::string(1, c);
    return text;
}

TEST(VersionInfo, TheGeneratedHeaderSpellsOneVersion) {
    const std::string major = std::to_string(kCaddisVersionMajor);
    const std::string minor = std::to_string(kCaddisVersionMinor);
    EXPECT_EQ(kCaddisVersion, major + "." + minor);
    EXPECT_EQ(kCaddisFileVersion,
              major + "." + minor + "." + std::to_string(kCaddisVersionPatch) + ".0");
}

TEST(VersionInfo, FixedPartIsTheProjectVersionWithNoFlags) {
    const res::VersionInfo& v = res::ProgramVersion();
    // The braces refuse a narrowing conversion, so a version constant too large for 16 bits does
    // not compile.
    const std::array<std::uint16_t, 4> expected{kCaddisVersionMajor, kCaddisVersionMinor,
                                                kCaddisVersionPatch, 0};
    EXPECT_EQ(v.file_version, expected);
    EXPECT_EQ(v.product_version, expected);
    // The mask tells which flag bits are meaningful: the low six are, and none of them is set.
    EXPECT_EQ(v.flags_mask, 0x3Fu);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.language, 0x0404);
    EXPECT_EQ(v.code_page, 1200);
    EXPECT_EQ(res::FileVersionText(), kCaddisFileVersion);
}

TEST(VersionInfo, StringBlockCarriesTheVersionsAndTheEmptyFields) {
    const std::map<std::string, std::string> block(res::ProgramVersion().strings.begin(),
                                                   res::ProgramVersion().strings.end());
    // The map would merge repeated names, so 12 means twelve different ones. The checks below name
    // 2 + 4 + 6 = 12, which accounts for the whole block. Since at() throws for an absent name, a
    // missing field cannot pass as an empty one.
    EXPECT_EQ(block.size(), 12u);
    EXPECT_EQ(block.at("FileVersion"), FileVersionWith(", "));
    EXPECT_EQ(block.at("ProductVersion"), FileVersionWith(", "));
    for (const char* empty : {"Comments", "LegalTrademarks", "PrivateBuild", "SpecialBuild"})
        EXPECT_EQ(block.at(empty), "") << empty;
    for (const char* named : {"CompanyName", "FileDescription", "InternalName", "LegalCopyright",
                              "OriginalFilename", "ProductName"})
        EXPECT_FALSE(block.at(named).empty()) << named;
}

// Made by CMake in the build tree; every placeholder of its source is filled in.
TEST(VersionInfo, DesktopEntryCarriesTheVersion) {
    const std::string desktop =
        ReadFile(caddis_test::BuildPath("CADDIS_BUILD_DIR") + "/res/caddis.desktop");
    // The line breaks on both sides make the match a whole line, so "Exec=caddis" followed by
    // arguments would fail.
    EXPECT_NE(desktop.find("\nExec=caddis\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nX-Caddis-FileVersion=" + std::string(kCaddisFileVersion) + "\n"),
              std::string::npos);
    // The product version has the same four-part text as the file version, with points here and
    // not the ", " of the string block.
    EXPECT_NE(desktop.find("\nX-Caddis-ProductVersion=" + std::string(kCaddisFileVersion) + "\n"),
              std::string::npos);
    // Placeholders are written between @ signs, so one left over shows that CMake did not fill it
    // in.
    EXPECT_EQ(desktop.find('@'), std::string::npos) << desktop;
}

}  // namespace
