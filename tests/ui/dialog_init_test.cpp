// Template initialisation data: entries up to the 16-bit zero; data that runs short is cut
// where it ends and reported incomplete.
#include "ui/dialog_init.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds initialisation data byte by byte and checks which entries ui::ParseInitData takes from it
// and whether it calls the data complete. Entry lays out one record: 16-bit id, 16-bit message,
// 32-bit length, then the text with its closing zero, numbers low byte first. Join puts records
// and raw bytes such as the end mark {0, 0} one after another. The end mark stands where the next
// record's id would be.
std::vector<std::uint8_t> Entry(std::uint16_t id, std::uint16_t message, const std::string& text) {
    // The closing zero counts, so "COM 1" has length 6 and its whole entry takes 2+2+4+6 = 14
    // bytes.
    const auto length = static_cast<std::uint32_t>(text.size() + 1);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t field : {std::uint32_t{id}, std::uint32_t{message}}) {
        for (int shift : {0, 8}) bytes.push_back(static_cast<std::uint8_t>(field >> shift));
    }
    for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
    return bytes;
}

// Adds no padding between the parts: the entry for "AB" is 11 bytes long, so whatever follows it
// begins at an odd offset.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(InitData, EntriesUpToTheEndMark) {
    // The entry behind the end mark is well formed, so nothing but the mark can keep it out of the
    // result.
    const auto data = Join({Entry(1014, 0x0403, "COM 1"),
                            Entry(77, 0x0401, "x"),
                            {0, 0},
                            Entry(5, 0x0403, "after the end")});
    const ui::ParsedInitData parsed = ui::ParseInitData(data);
    EXPECT_TRUE(parsed.complete);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].control_id, 1014);
    EXPECT_EQ(parsed.entries[0].message, ui::kInitComboAddString);
    EXPECT_EQ(parsed.entries[0].text, "COM 1");
    EXPECT_EQ(parsed.entries[1].control_id, 77);
    EXPECT_EQ(parsed.entries[1].message, ui::kInitListAddString);
}

TEST(InitData, ShortDataIsCutAndReportedIncomplete) {
    const auto good = Entry(1014, 0x0403, "COM 1");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::size_t entries;
    };
    std::vector<std::uint8_t> overlong = Entry(1014, 0x0403, "COM 2");
    // Offset 4 is the low byte of the length, after id and message. It was 6, and 6 bytes are all
    // that follow the header.
    overlong[4] = 200;  // claims 200 bytes of data
    const Case cases[] = {
        {"empty", {}, 0},
        {"no end mark", good, 1},
        {"half a header", Join({good, {0xF6, 0x03, 0x03}}), 1},
        {"data past the end", Join({good, overlong}), 1},
        {"one byte of the end mark", Join({good, {0}}), 1},
    };
    // Where the data opens with the good entry, that entry must survive: a break further on does
    // not discard what was read before it.
    for (const Case& c : cases) {
        const ui::ParsedInitData parsed = ui::ParseInitData(c.data);
        EXPECT_FALSE(parsed.complete) << c.what;
        EXPECT_EQ(parsed.entries.size(), c.entries) << c.what;
    }
}

TEST(InitData, TextEndsAtItsFirstZeroByte) {
    auto data = Join({Entry(3, 0x0403, "AB"), {0, 0}});
    // Offset 9 is the "B", after 8 header bytes and the "A". The length still says 3, so the text
    // ends before the entry does.
    data[9] = 0;  // "A\0\0"
    const ui::ParsedInitData parsed = ui::ParseInitData(data);
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].text, "A");
}

}  // namespace
