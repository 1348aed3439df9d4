// Kept packed bytes that no run will go on with leave once the local check is through: those of a file whose
// local copy is current, and those whose file left the package. Kept bytes that a fetch will go on with stay,
// and so does every file that is not kept bytes, or lies in a folder that no entry uses.
#include "Loader/FileWork.h"

#include "AwaitFileWork.h"
#include "EarlierKeptBytes.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Zelto;

TEST(KeptBytesSweep, KeptBytesThatNoRunCanUseLeaveOnceTheLocalCheckIsThrough)
{
    const std::string content = "the package's content\n";
    const char16_t* entries[] = {u"current.bin", u"changed.bin", u"missing.bin", u"levels\\map.bin"};
    const struct
    {
        const char16_t* name;
        std::string bytes;
        bool stays;
    } files[] = {
        {u"current.bin", content, true},
        {u"current.bin.zelto-part", EarlierKeptBytes(), false},
        {u"changed.bin", "an older content\n", true},
        {u"changed.bin.zelto-part", EarlierKeptBytes(), true}, // its fetch goes on with them
        {u"missing.bin.zelto-part", EarlierKeptBytes(), true},
        {u"left.bin.zelto-part", EarlierKeptBytes(), false},
        {u"levels\\map.bin", content, true},
        {u"levels\\old.bin.zelto-part", EarlierKeptBytes(), false},
        {u"notes.zelto-part", "notes of the user's own", true},
        {u"short.zelto-part", "ZELTO", true},
        {u"other\\left.bin.zelto-part", EarlierKeptBytes(), true}, // no entry lives in "other"
        {u"readme.txt", "read me", true},
    };
    TempDirectory folder;
    std::filesystem::create_directory(folder.Native(u"levels"));
    std::filesystem::create_directory(folder.Native(u"other"));
    for (const auto& file : files)
        folder.WriteBytes(file.name, file.bytes);
    // Entry names are relative to the game folder, the current directory, as the loader gives them.
    const std::filesystem::path start = std::filesystem::current_path();
    ASSERT_TRUE(ChangeCurrentDirectory(folder.Path().Text()));
    LocalDigests work;
    for (uint32_t i = 0; i < sizeof entries / sizeof entries[0]; ++i)
    {
        work.names[i] = entries[i];
        work.expected[i] = Md5(content.data(), uint32_t(content.size()));
    }
    DigestLocalFiles(work);
    std::filesystem::current_path(start);
    for (const auto& file : files)
    {
        SCOPED_TRACE(folder.Native(file.name).string());
        EXPECT_EQ(std::filesystem::exists(folder.Native(file.name)), file.stays);
    }
}
