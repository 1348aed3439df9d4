// A disk that fills while the files come is told as such, the file is fetched again after a pause that grows
// but stays bounded, and nothing torn is left under a real name. The process's file-size limit stands in for
// the full disk, and the kernel's refusal of renames for a disk with no room for a file's new name.
#include "LoaderRoadFixture.h"

#include "Source/Platform/System.h"
#include "support/FileSizeLimit.h"
#include "support/RenameRefusal.h"

#include <cerrno>
#include <filesystem>

using namespace Zelto;

namespace
{

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(LoaderRoad, AFullDiskIsReportedAndRetriedUntilThereIsRoom)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    {
        FileSizeLimit limit(300000); // below the sample engine's module
        ASSERT_TRUE(limit.active);
        Create();
        Setup(u"zoaurl", server.Url("/game.zoa"));
        ASSERT_TRUE(TickUntil([&] { return Count(ErrorLog(), "the disk is full") >= 2; })) << ErrorLog();
        std::string errors = ErrorLog();
        EXPECT_EQ(Count(errors,
                        "[Loader] zelto3d.zob cannot be written: the disk is full (failure 1): fetched "
                        "again in "),
                  1u)
            << errors;
        EXPECT_EQ(Count(errors, "does not match its digest"), 0u) << errors;
        EXPECT_FALSE(std::filesystem::exists(folder.Native(u"game\\zelto3d.zob")));
        EXPECT_FALSE(Running());
    }
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << ErrorLog();
    EXPECT_FALSE(std::filesystem::exists(folder.Native(u"game\\zelto3d.zob.zelto-new")));
}

// A checked file whose rename finds no room meets the same full disk: it is never taken for a file another
// process holds, so no copy under a name of this process is left behind, and the old file stays until the
// new one can take its place.
TEST_F(LoaderRoad, ARenameWithoutRoomIsAFullDiskNotAHeldFile)
{
    const std::vector<PackageFile> files = DemoFiles();
    server.Serve("/game.zoa", BuildPackage(files));
    folder.WriteBytes(u"game\\data.txt", "an older data.txt\n");
    const std::string ownCopy = "-" + std::to_string(CurrentProcessId());
    auto expectNoOwnCopies = [&]
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Native(u"game")))
            EXPECT_EQ(entry.path().filename().string().find(ownCopy), std::string::npos) << entry.path();
    };
    bool refused = RunWithRenamesRefused(
        ENOSPC,
        [&]
        {
            Create();
            Setup(u"zoaurl", server.Url("/game.zoa"));
            EXPECT_TRUE(TickUntil([&] { return Count(ErrorLog(), "data.txt cannot be written") != 0; }))
                << ErrorLog();
            EXPECT_FALSE(Running());
            Delete();
        });
    if (!refused)
        GTEST_SKIP() << "renames cannot be refused here (no seccomp)";
    std::string errors = ErrorLog();
    EXPECT_EQ(
        Count(errors, "[Loader] data.txt cannot be written: the disk is full (failure 1): fetched again in "),
        1u)
        << errors;
    EXPECT_EQ(Count(TraceLog(), "held by another process"), 0u) << TraceLog();
    EXPECT_EQ(GameFile(u"data.txt"), "an older data.txt\n");
    expectNoOwnCopies();

    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << ErrorLog();
    EXPECT_TRUE(GameFile(u"data.txt") == files[0].bytes);
    expectNoOwnCopies();
}
