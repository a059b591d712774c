/*
 * Checks the rules for paths on the device and the table of baud rates. ParsePdcPath turns text
 * into a path of upper-case components or refuses it, Text writes the path back, and Child joins
 * one more name under the same rules. The drive helpers are tested with a single letter and with
 * whole paths. Refusals show as an empty optional.
 */
#include "protocol/baud.h"
#include "protocol/pdc_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PdcPathTest, ValidPathsAreParsedToUpperCase) {
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"C:\\", "C:\\"},
        {"d:\\", "D:\\"},
        {"c:\\data\\test.dat", "C:\\DATA\\TEST.DAT"},
        {"D:\\LOG", "D:\\LOG"},
        {"C:\\ABCDEFGH.XYZ", "C:\\ABCDEFGH.XYZ"},
        {"C:\\A_1~$\\{X}-@.!#", "C:\\A_1~$\\{X}-@.!#"},
    };
    for (const auto& c : cases) {
        const auto path = proto::ParsePdcPath(c.text);
        ASSERT_TRUE(path.has_value()) << c.text;
        EXPECT_EQ(path->Text(), c.canonical);
    }
    // An extension stays in its component: "B.C" is one name, not two.
    EXPECT_EQ(proto::ParsePdcPath("d:\\a\\b.c")->components,
              (std::vector<std::string>{"A", "B.C"}));
}

// A name has at most eight characters and an extension three, with at most one dot and something
// on both sides of it. Relative parts, doubled or trailing backslashes, blanks and wildcards are
// refused too.
TEST(PdcPathTest, InvalidPathsAreRefused) {
    const char* cases[] = {
        "",           "C:",       "C:DATA",          "E:\\",
        "1:\\",       "C:/DATA",  "C:\\DATA\\",      "C:\\\\DATA",
        "C:\\..",     "C:\\.",    "C:\\DATA\\..\\X", "C:\\ABCDEFGHI",
        "C:\\A.ABCD", "C:\\A.",   "C:\\.A",          "C:\\A.B.C",
        "C:\\A B",    "C:\\A*",   "C:\\A/B",         "C:\\A:B",
        "CONFIG.INI", "C:\\A\tB",
    };
    for (const char* text : cases) EXPECT_FALSE(proto::ParsePdcPath(text).has_value()) << text;
    // The length is given because a plain C string would end at the zero byte and leave "C:\A",
    // which is valid.
    EXPECT_FALSE(proto::ParsePdcPath(std::string_view("C:\\A\0B", 6)).has_value());
    EXPECT_FALSE(proto::ParsePdcPath("C:\\\xC4").has_value());
}

TEST(PdcPathTest, OverLongPathsAreRefused) {
    std::string path = "C:";
    while (path.size() + 9 <= proto::kMaxPdcPath) path += "\\ABCDEFGH";
    // Each step adds nine characters to the two of "C:", so the loop stops at 74, within the limit
    // of 79; one more step makes 83.
    EXPECT_TRUE(proto::ParsePdcPath(path).has_value()) << path.size();
    path += "\\ABCDEFGH";
    EXPECT_FALSE(proto::ParsePdcPath(path).has_value());
}

TEST(PdcPathTest, TheDrivesAreCAndDInEitherCase) {
    // '#' has the same low five bits as 'C', so folding case by masking bits alone would wrongly
    // take it for a drive.
    const struct {
        char letter;
        std::optional<char> drive;
    } cases[] = {{'C', 'C'},
                 {'c', 'C'},
                 {'D', 'D'},
                 {'d', 'D'},
                 {'E', std::nullopt},
                 {'A', std::nullopt},
                 {'\0', std::nullopt},
                 // C and d with the high bit set
                 {'\xC3', std::nullopt},
                 {'\xE4', std::nullopt},
                 {'#', std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(proto::PdcDrive(c.letter), c.drive) << int(static_cast<unsigned char>(c.letter));
    EXPECT_EQ(proto::PdcDriveOf("d:\\log"), 'D');
    EXPECT_EQ(proto::PdcDriveOf("c:\\"), 'C');
    EXPECT_EQ(proto::PdcDriveOf("X:\\LOG"), std::nullopt);
    // The drive is good, but the rest of the path isn't: the whole text must be valid before it
    // has a drive.
    EXPECT_EQ(proto::PdcDriveOf("D:\\A B"), std::nullopt);
}

TEST(PdcPathTest, AChildIsANameJoinedOnceToItsDirectory) {
    const struct {
        const char* dir;
        const char* name;
        std::optional<std::string> child;
    } cases[] = {
        {"C:\\", "a.dat", "C:\\A.DAT"},
        {"d:\\data", "Log", "D:\\DATA\\LOG"},
        {"C:\\A\\B", "C.TXT", "C:\\A\\B\\C.TXT"},
        {"C:\\DATA", "", std::nullopt},
        {"C:\\DATA", "TOOLONGNAME.DAT", std::nullopt},
        {"C:\\DATA", "A\\B", std::nullopt},
        {"C:\\DATA", "..", std::nullopt},
    };
    for (const auto& c : cases) {
        // The result is used without a check, so each dir in the table must itself be a valid
        // path.
        const auto child = proto::ParsePdcPath(c.dir)->Child(c.name);
        EXPECT_EQ(child ? std::optional(child->Text()) : std::nullopt, c.child)
            << c.dir << " + " << c.name;
    }
    // A child may be as long as a path may be, and no longer.
    std::string dir = "C:";
    // Six names make 2 + 6 * 9 = 56 characters, and "\ABCDEFGH.X" brings them to 67. The child
    // "\ABCDEFGH.EX" adds 12 and lands on the limit of 79; one more letter would be 80.
    for (int i = 0; i < 6; ++i) dir += "\\ABCDEFGH";
    dir += "\\ABCDEFGH.X";
    const auto parent = proto::ParsePdcPath(dir);
    ASSERT_TRUE(parent) << dir;
    const auto longest = parent->Child("ABCDEFGH.EX");
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->Text().size(), proto::kMaxPdcPath);
    EXPECT_FALSE(parent->Child("ABCDEFGH.EXT"));
}

// The codes run from 0 to 16. A rate must be in the table itself: 14400 and 128000 lie within its
// range but are refused.
TEST(BaudTest, CodeThirteenIs115200AndOutsideTheTableIsNothing) {
    EXPECT_EQ(proto::BaudForCode(13), 115200u);
    EXPECT_EQ(proto::BaudForCode(0), 110u);
    EXPECT_EQ(proto::BaudForCode(16), 921600u);
    EXPECT_FALSE(proto::BaudForCode(-1).has_value());
    EXPECT_FALSE(proto::BaudForCode(17).has_value());
    for (const unsigned rate : {110u, 1800u, 115200u, 921600u})
        EXPECT_TRUE(proto::IsBaudRate(rate));
    for (const unsigned rate : {0u, 100u, 14400u, 128000u, 1000000u})
        EXPECT_FALSE(proto::IsBaudRate(rate)) << rate;
}

}  // namespace
