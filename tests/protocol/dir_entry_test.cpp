/*
 * Checks the directory record first byte by byte, then through a round trip. The expected bytes
 * are spelled out by hand, so an encoder and a decoder that agree on a wrong layout still fail.
 * Names too long for their fields are cut, and short ones come back without their padding.
 */
#include "protocol/dir_entry.h"

#include <gtest/gtest.h>

namespace {

using proto::DirEntry;

TEST(DirEntry, LaysOutEveryFieldAtItsOffset) {
    const DirEntry entry{"TEST", "DAT", LINK_RT_ATTRIBUTE_FILE, 0x0102030405060708ull,
                         proto::DateTime{2026, 12, 16, 8, 14, 3}};
    const auto record = proto::EncodeDirEntry(entry);
    const std::string bytes(record.begin(), record.end());
    // The length 12 is given because the zero padding would end a plain literal after TEST.
    EXPECT_EQ(bytes.substr(0, 12), std::string("TEST\0\0\0\0DAT\x20", 12));
    EXPECT_EQ(bytes.substr(12, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
    // 2026 is 0x07EA, low byte first; month, day, hour, minute and second take a byte each.
    EXPECT_EQ(bytes.substr(20, 7), "\xEA\x07\x0C\x10\x08\x0E\x03");
    EXPECT_EQ(record[LINK_RT_DIRENTRY_RESERVED], 0);
    EXPECT_EQ(proto::DecodeDirEntry(record), entry);
}

TEST(DirEntry, FieldsAreCutToTheirSizeAndReadToTheirEnd) {
    const struct {
        DirEntry written;
        std::string name, extension;
    } cases[] = {
        {DirEntry::Named("LONGNAME9.TXTX", LINK_RT_ATTRIBUTE_FILE), "LONGNAME", "TXT"},
        {DirEntry::Named("DATA", LINK_RT_ATTRIBUTE_DIRECTORY), "DATA", ""},
        {DirEntry::Named("A.B", LINK_RT_ATTRIBUTE_FILE), "A", "B"},
        {DirEntry::Named("", 0), "", ""},
    };
    for (const auto& c : cases) {
        const DirEntry read = proto::DecodeDirEntry(proto::EncodeDirEntry(c.written));
        EXPECT_EQ(read.name, c.name) << c.written.name;
        EXPECT_EQ(read.extension, c.extension) << c.written.name;
        EXPECT_EQ(read.attribute, c.written.attribute) << c.written.name;
    }
}

}  // namespace
