// Where the loader records the serial of a signed package it accepts: in the local data folder and beside the
// game, so that a record that cannot be raised in one place (a folder in the way, a read-only game folder) is
// held in the other, and a serial that no place can hold refuses the package rather than let the release
// before it in next time.
#include "LoaderRoadFixture.h"
#include "PackageSigning.h"

#include "Source/Common/StringEncoding.h"
#include "Source/Platform/File.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelto;

namespace
{

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(LoaderRoad, SerialIsHeldWhereverItCanBeRecorded)
{
    struct Case
    {
        const char* name;
        std::vector<const char16_t*> folders; // made where a record or its folder belongs
        std::vector<const char16_t*> files;
        const char* heldIn; // the record that holds serial 5 afterwards; null: none, the package is refused
    };
    const Case cases[] = {
        {"a folder in the way beside the game", {GameRecord}, {}, "local"},
        {"a file in the way of the local folder", {}, {u"local\\Zelto3D"}, "game"},
        {"a folder in the way of both", {GameRecord, LocalRecord}, {}, nullptr},
        {"both in the way", {GameRecord}, {u"local\\Zelto3D"}, nullptr},
    };
    const String packagePath = folder.Path(u"stage\\game.zoa");
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const char16_t* path : c.folders)
            ASSERT_TRUE(MakeDirectories(folder.Path(path).Text()));
        ASSERT_TRUE(MakeDirectories(folder.Path(u"local").Text()));
        for (const char16_t* path : c.files)
            folder.WriteBytes(path, "in the way");
        // Serial 5, then serial 4: the older one must not pass once 5 was taken.
        for (uint64_t serial : {5u, 4u})
        {
            server.Serve("/game.zoa.sig", SignatureFileOf(packagePath.Text(), Plan(FirstKey(), serial)));
            Create(); // each run starts its logs afresh
            Setup(u"zoatimeout", "300");
            Setup(u"zoakey", FirstKey().Base64Public());
            Setup(u"zoaname", "demo");
            Setup(u"zoaurl", server.Url("/game.zoa"));
            const char* verdict = c.heldIn == nullptr ? "its serial cannot be recorded"
                                                      : "its serial is lower than one accepted before";
            std::string refusal = std::string("Signature check failed (") + verdict + ")";
            if (serial == 5 && c.heldIn != nullptr)
            {
                ASSERT_TRUE(TickUntil([&] { return Running(); })) << ErrorLog();
            }
            else
            {
                ASSERT_TRUE(TickUntil([&] { return Contains(ErrorLog(), refusal); })) << ErrorLog();
                EXPECT_FALSE(Running());
            }
            Delete();
            if (c.heldIn == nullptr)
                break;
        }
        std::string log = ErrorLog(); // of the last run
        if (c.heldIn == nullptr)
        {
            EXPECT_TRUE(Contains(log, "[Loader] Cannot record serial 5 of demo in " +
                                          StringToUtf8(folder.Path(LocalRecord).Text()) +
                                          ", zelto-serials.txt"))
                << log;
        }
        else
        {
            bool local = std::string(c.heldIn) == "local";
            EXPECT_EQ(folder.ReadBytes(local ? LocalRecord : GameRecord), SerialLine(5, FirstKey()));
            EXPECT_FALSE(FileExists(folder.Path(local ? GameRecord : LocalRecord).Text()))
                << "the other place cannot hold it";
        }
        EXPECT_EQ(EngineCalls().empty(), c.heldIn == nullptr);
        for (const char16_t* place : {u"local", GameRecord, u"game\\zelto3d-calls.txt"})
            std::filesystem::remove_all(folder.Native(place));
    }
}
