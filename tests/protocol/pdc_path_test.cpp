#include "protocol/baud.h"
#include "protocol/pdc_path.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(proto::ParsePdcPath("d:\\a\\b.c")->components,
              (std::vector<std::string>{"A", "B.C"}));
}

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
    EXPECT_FALSE(proto::ParsePdcPath(std::string_view("C:\\A\0B", 6)).has_value());
    EXPECT_FALSE(proto::ParsePdcPath("C:\\\xC4").has_value());
}

TEST(PdcPathTest, OverLongPathsAreRefused) {
    std::string path = "C:";
    while (path.size() + 9 <= proto::kMaxPdcPath) path += "\\ABCDEFGH";
    EXPECT_TRUE(proto::ParsePdcPath(path).has_value()) << path.size();
    path += "\\ABCDEFGH";
    EXPECT_FALSE(proto::ParsePdcPath(path).has_value());
}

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
