// A checked file whose replace the system refuses is told by the cause: only a busy target is held by another
// process; a rename that finds no room is a full disk, whose checked file goes to give its room back;
// anything else waits for another try. The kernel itself refuses the renames (support/RenameRefusal.h).
#include "Loader/FileWork.h"

#include "AwaitFileWork.h"

#include "support/RenameRefusal.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

using namespace Zelto;

TEST(FileWork, ARefusedReplaceIsToldByItsCause)
{
    const struct
    {
        const char* what;
        int error;
        FileOutcome outcome;
        bool keptForAnotherTry; // the checked file stays under its temporary name
    } cases[] = {
        {"no room on the disk", ENOSPC, FileOutcome::DiskFull, false},
        {"the quota is full", EDQUOT, FileOutcome::DiskFull, false},
        {"busy", EBUSY, FileOutcome::Held, true},
        {"a running program", ETXTBSY, FileOutcome::Held, true},
        {"no rights", EACCES, FileOutcome::NotReplaced, true},
    };
    const std::string content(20000, 'r');
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDirectory folder;
        folder.WriteBytes(u"file.bin", "old");
        FetchedFile work;
        StartFetchedFile(work, folder.Path(u"file.bin"), content);
        ASSERT_TRUE(
            work.unpacker.Take(reinterpret_cast<const uint8_t*>(content.data()), uint32_t(content.size())));
        if (!RunWithRenamesRefused(c.error, [&] { Finish(work); }))
            GTEST_SKIP() << "renames cannot be refused here (no seccomp)";
        EXPECT_EQ(work.outcome, c.outcome);
        EXPECT_EQ(folder.ReadBytes(u"file.bin"), "old");
        EXPECT_EQ(std::filesystem::exists(folder.Native(u"file.bin.zelto-new")), c.keptForAnotherTry);
    }
}
