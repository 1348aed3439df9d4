// Names that another process of the user placed in a folder the plug-in works in: a link to a file outside
// it, a link to nothing, a FIFO, a second name of an outside file. Files open only as regular files under the
// name itself and never block on one; what a name leads to outside the folder stays as it was, read-only
// included, and nothing is made where a link to nothing points.
#include "Source/Platform/File.h"
#include "Source/Platform/FileAccess.h"
#include "Source/Platform/FolderFiles.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using namespace Zelto;
namespace fs = std::filesystem;

namespace
{

enum class Kind
{
    Link,
    LinkToNothing,
    Fifo,
    SecondName, // a hard link
};

const struct
{
    const char* what;
    Kind kind;
} Planted[] = {
    {"a link", Kind::Link},
    {"a link to nothing", Kind::LinkToNothing},
    {"a FIFO", Kind::Fifo},
    {"a second name of an outside file", Kind::SecondName},
};

const std::string OutsideContent = "outside the folder";

// "folder/name" planted as `kind`; links lead to "outside.txt" beside the folder, read-only, or to
// "nothing.txt", which does not exist.
void Plant(const TempDirectory& temp, Kind kind)
{
    fs::create_directory(temp.Native(u"folder"));
    temp.WriteBytes(u"outside.txt", OutsideContent);
    fs::permissions(temp.Native(u"outside.txt"), fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    const fs::path name = temp.Native(u"folder/name");
    switch (kind)
    {
    case Kind::Link:
        fs::create_symlink(temp.Native(u"outside.txt"), name);
        break;
    case Kind::LinkToNothing:
        fs::create_symlink(temp.Native(u"nothing.txt"), name);
        break;
    case Kind::Fifo:
        ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        break;
    case Kind::SecondName:
        fs::create_hard_link(temp.Native(u"outside.txt"), name);
        break;
    }
}

void ExpectOutsideUntouched(const TempDirectory& temp)
{
    EXPECT_EQ(temp.ReadBytes(u"outside.txt"), OutsideContent);
    EXPECT_EQ(fs::status(temp.Native(u"outside.txt")).permissions() & fs::perms::owner_write, fs::perms::none)
        << "still read-only";
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.Native(u"nothing.txt"))));
}

bool IsOwnRegularFile(const fs::path& path)
{
    return fs::is_regular_file(fs::symlink_status(path)) && fs::hard_link_count(path) == 1;
}

} // namespace

// A second name of a file is a regular file, and reading it harms nothing; the others are no file at all.
TEST(HostileNames, OnlyARegularFileOpensForReading)
{
    for (const auto& planted : Planted)
    {
        SCOPED_TRACE(planted.what);
        TempDirectory temp;
        Plant(temp, planted.kind);
        const String name = temp.Path(u"folder/name");
        const bool regular = planted.kind == Kind::SecondName;
        File file;
        EXPECT_EQ(file.OpenRead(name.Text()), regular);
        file.Close();
        EXPECT_EQ(file.OpenReadOnce(name.Text()), regular);
        file.Close();
        DataBuffer buffer;
        EXPECT_EQ(LoadFile(buffer, name.Text()), regular);
        EXPECT_EQ(FileMd5(name.Text()) != Md5State{}, regular);
        ExpectOutsideUntouched(temp);
    }
}

TEST(HostileNames, WritesNeverReachWhatTheNameLeadsTo)
{
    enum class After
    {
        Planted, // the name is as it was planted
        OwnFile, // the name is a regular file of its own holding "new"
        Gone,
    };
    const struct
    {
        const char* what;
        std::function<bool(const char16_t*)> run;
        bool succeeds;
        After after;
    } operations[] = {
        {"open to write",
         [](const char16_t* path)
         {
             File file;
             bool opened = file.OpenReadWrite(path);
             file.Close();
             return opened;
         },
         false, After::Planted},
        {"create",
         [](const char16_t* path)
         {
             File file;
             bool written = file.Create(path) && file.Write("new", 3);
             file.Close();
             return written;
         },
         true, After::OwnFile},
        {"save", [](const char16_t* path) { return SaveFile(path, "new", 3); }, true, After::OwnFile},
        {"restrict to its owner", RestrictToOwner, false, After::Planted},
        {"delete", DeleteFileAt, true, After::Gone},
    };
    for (const auto& operation : operations)
    {
        for (const auto& planted : Planted)
        {
            SCOPED_TRACE(std::string(operation.what) + " " + planted.what);
            TempDirectory temp;
            Plant(temp, planted.kind);
            const fs::path name = temp.Native(u"folder/name");
            EXPECT_EQ(operation.run(temp.Path(u"folder/name").Text()), operation.succeeds);
            ExpectOutsideUntouched(temp);
            if (operation.after == After::OwnFile)
            {
                EXPECT_TRUE(IsOwnRegularFile(name));
                EXPECT_EQ(temp.ReadBytes(u"folder/name"), "new");
            }
            EXPECT_EQ(fs::exists(fs::symlink_status(name)), operation.after != After::Gone);
        }
    }
}

TEST(HostileNames, AListingShowsRegularFilesOnly)
{
    TempDirectory temp;
    Plant(temp, Kind::Fifo);
    temp.WriteBytes(u"folder/file.txt", "a file");
    fs::create_symlink(temp.Native(u"outside.txt"), temp.Native(u"folder/link"));
    fs::create_symlink(temp.Native(u"nothing.txt"), temp.Native(u"folder/link to nothing"));
    fs::create_directory(temp.Native(u"folder/sub"));
    fs::create_directory_symlink(temp.Native(u"folder/sub"), temp.Native(u"folder/folder link"));
    Array<String> names;
    ASSERT_TRUE(ListFolderFiles(temp.Path(u"folder").Text(), names));
    ASSERT_EQ(names.Length(), 1u);
    EXPECT_TRUE(names[0].Equals(u"file.txt"));
    EXPECT_FALSE(ListFolderFiles(temp.Path(u"missing").Text(), names));
}
