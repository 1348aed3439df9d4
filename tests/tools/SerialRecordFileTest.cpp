// The serial record's file: read as editors and earlier loaders leave it, the highest serial per key (and per
// cache name for the lines of earlier loaders), raised with every other line kept, and never written over
// when it cannot be read whole.
#include "Loader/SerialRecordFile.h"

#include "Source/Platform/File.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zelto;

namespace
{

struct Keys
{
    PublicKey first;
    PublicKey second;
    std::string firstText;
    std::string secondText;
    Keys()
    {
        uint8_t secret[SecretKeySize];
        MakeKeyPair(first, secret);
        MakeKeyPair(second, secret);
        firstText = Base64(first.bytes, PublicKeySize);
        secondText = Base64(second.bytes, PublicKeySize);
    }
};

} // namespace

TEST(SerialRecordFile, ReadsTolerantlyAndKeepsWhatItDoesNotUnderstand)
{
    const Keys keys;
    const std::string f = "key:" + keys.firstText;
    const std::string s = "key:" + keys.secondText;
    struct Case
    {
        const char* name;
        std::string before; // empty: no file
        uint64_t highest;   // for the first key and the cache name "demo"
        std::string after;  // once the first key is raised to 6
    };
    const Case cases[] = {
        {"no record", "", 0, "6 " + f + "\n"},
        {"an earlier loader's line, CRLF", "5 demo\r\n", 5, "5 demo\n6 " + f + "\n"},
        {"another name", "9 other\n", 0, "9 other\n6 " + f + "\n"},
        {"byte-order mark, blanks, empty lines", "\xEF\xBB\xBF 7 \t" + f + "  \r\n\n \n# note\n", 7,
         "# note\n7 " + f + "\n"},
        {"every line of the key becomes one", "9 " + s + "\n4 " + f + "\n3 " + f + "\n", 4,
         "9 " + s + "\n6 " + f + "\n"},
        {"a key without its padding", "8 key:" + keys.firstText.substr(0, keys.firstText.size() - 1) + "\n",
         8, "8 " + f + "\n"},
        {"lines not understood", "18446744073709551616 demo\n5demo\nkey: 7\n-3 demo\n", 0,
         "18446744073709551616 demo\n5demo\nkey: 7\n-3 demo\n6 " + f + "\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        if (!c.before.empty())
            folder.WriteBytes(u"zelto-serials.txt", c.before);
        SerialRecordFile record;
        EXPECT_EQ(record.Read(folder.Path(u"zelto-serials.txt").Text()),
                  c.before.empty() ? SerialRecordFile::Reading::Missing : SerialRecordFile::Reading::Whole);
        EXPECT_EQ(record.Highest(keys.first, u"demo"), c.highest);
        ASSERT_TRUE(record.Raise(keys.first, 6));
        EXPECT_EQ(folder.ReadBytes(u"zelto-serials.txt"), c.after);
        EXPECT_FALSE(FileExists(folder.Path(u"zelto-serials.txt.zelto-new").Text()));
    }
}

// A record that is there but cannot be read whole is refused, not rewritten with its lines dropped; a folder
// in the way holds no serial and takes none.
TEST(SerialRecordFile, WhatCannotBeReadWholeIsNeverWrittenOver)
{
    const Keys keys;
    TempDirectory folder;
    const std::string oversized = "9 key:" + keys.firstText + "\n" + std::string(SerialRecordLimit, '#');
    folder.WriteBytes(u"large.txt", oversized);
    SerialRecordFile record;
    EXPECT_EQ(record.Read(folder.Path(u"large.txt").Text()), SerialRecordFile::Reading::Unreadable);
    EXPECT_FALSE(record.Raise(keys.first, 10));
    EXPECT_EQ(folder.ReadBytes(u"large.txt"), oversized);

    ASSERT_TRUE(MakeDirectories(folder.Path(u"folder.txt").Text()));
    EXPECT_EQ(record.Read(folder.Path(u"folder.txt").Text()), SerialRecordFile::Reading::Missing);
    EXPECT_FALSE(record.Raise(keys.first, 10));
    EXPECT_TRUE(DirectoryExists(folder.Path(u"folder.txt").Text()));
    EXPECT_FALSE(FileExists(folder.Path(u"folder.txt.zelto-new").Text()));
}
