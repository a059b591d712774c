/*
 * Runs the name and path parsers over tables of input and expected canonical text, where a null
 * expectation means that the input must be refused. A path is held to the same 8.3 rule for each
 * component, and needs a drive letter and backslashes besides.
 */
#include "name83.h"
#include "pdc_path.h"

#include <gtest/gtest.h>

namespace pdc {
namespace {

// Shared by the name table and the path table.
struct NameCase {
    const char* text;
    const char* canonical;  // nullptr: not an 8.3 name
};

TEST(Name83, CanonicalFormIsUpperCaseOrNothing) {
    const NameCase cases[] = {
        {"test.dat", "TEST.DAT"}, {"CONFIG.INI", "CONFIG.INI"}, {"data", "DATA"},
        {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"}, {"a", "A"}, {"x_1-2~$.a", "X_1-2~$.A"},
        {"", nullptr}, {".", nullptr}, {"..", nullptr}, {"ABCDEFGHI", nullptr},
        {"A.ABCD", nullptr}, {"A.", nullptr}, {".DAT", nullptr}, {"A.B.C", nullptr},
        {"A B", nullptr}, {"A\\B", nullptr}, {"A/B", nullptr}, {"A*", nullptr},
        {"A\x01", nullptr}, {"\xC4" "A", nullptr}, {"A:", nullptr},
    };
    for (const auto& c : cases) {
        const auto canonical = CanonicalName83(c.text);
        if (c.canonical) {
            ASSERT_TRUE(canonical) << c.text;
            EXPECT_EQ(*canonical, c.canonical) << c.text;
        } else {
            // The message is evaluated only when the expectation fails, so an empty result is not
            // dereferenced here.
            EXPECT_FALSE(canonical) << c.text << " gave " << *canonical;
        }
    }
}

// The dot belongs to neither part, and a name without one has an empty extension.
TEST(Name83, SplitsBaseAndExtension) {
    EXPECT_EQ(SplitName83("CONFIG.INI").base, "CONFIG");
    EXPECT_EQ(SplitName83("CONFIG.INI").extension, "INI");
    EXPECT_EQ(SplitName83("DATA").extension, "");
}

// The root keeps its final backslash and "c:" gains one, but a folder loses it: "D:\LOG\" becomes
// "D:\LOG". A doubled backslash is refused, even at the end.
TEST(PdcPath, ParsesDrivesAndComponentsInEitherCase) {
    const NameCase cases[] = {
        {"C:\\", "C:\\"}, {"d:\\", "D:\\"}, {"c:", "C:\\"}, {"C:\\DATA", "C:\\DATA"},
        {"c:\\data\\test.dat", "C:\\DATA\\TEST.DAT"}, {"D:\\LOG\\", "D:\\LOG"},
        {"", nullptr}, {"E:\\", nullptr}, {"C", nullptr}, {"CONFIG.INI", nullptr},
        {"C:DATA", nullptr}, {"C:/DATA", nullptr}, {"C:\\..", nullptr},
        {"C:\\DATA\\..\\..\\ETC", nullptr}, {"C:\\.\\DATA", nullptr}, {"C:\\\\DATA", nullptr},
        {"C:\\DATA\\\\", nullptr}, {"C:\\DATA/../X", nullptr}, {"C:\\TOOLONGNAME", nullptr},
    };
    for (const auto& c : cases) {
        const auto path = ParsePdcPath(c.text);
        if (c.canonical) {
            ASSERT_TRUE(path) << c.text;
            EXPECT_EQ(path->Text(), c.canonical) << c.text;
        } else {
            EXPECT_FALSE(path) << c.text << " gave " << path->Text();
        }
    }
}

}  // namespace
}  // namespace pdc
