// A game folder where another process of the user planted links and FIFOs under the names the loader uses,
// for the files and for their kept packed bytes: every file comes in as a regular file of its own with the
// right content, nothing outside the folder is read through a link, written or made, no worker blocks, and
// the delete returns.
#include "LoaderRoadFixture.h"

#include "EarlierKeptBytes.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Zelto;
namespace fs = std::filesystem;

namespace
{

const char16_t* const LoaderNames[] = {u"zelto3d.zob", u"data.txt", u"levels\\map.bin", u"plain.cfg"};
// Kept bytes of no entry: the sweep of stale kept bytes leaves anything but a regular file alone.
const char16_t* const Stranger = u"gone.bin.zelto-part";

} // namespace

TEST_F(LoaderRoad, PlantedLinksAndFifosAreReplacedNeverFollowed)
{
    enum class Kind
    {
        Link,          // to a read-only file outside the folder
        LinkToNothing, // to a name outside the folder that does not exist
        Fifo,
    };
    const struct
    {
        const char* what;
        Kind kind;
    } plantings[] = {{"links", Kind::Link}, {"links to nothing", Kind::LinkToNothing}, {"FIFOs", Kind::Fifo}};
    const std::vector<PackageFile> files = DemoFiles();
    server.Serve("/game.zoa", BuildPackage(files));
    ASSERT_TRUE(fs::create_directory(folder.Native(u"outside")));
    // Outside, the right content of data.txt: a check that followed the link would find it current.
    folder.WriteBytes(u"outside\\data.txt", files[0].bytes);
    folder.WriteBytes(u"outside\\kept.bin", EarlierKeptBytes());
    for (const char16_t* name : {u"outside\\data.txt", u"outside\\kept.bin"})
        fs::permissions(folder.Native(name), fs::perms::owner_write, fs::perm_options::remove);
    for (const auto& planting : plantings)
    {
        SCOPED_TRACE(planting.what);
        fs::create_directories(folder.Native(u"game\\levels"));
        std::vector<std::u16string> planted = {Stranger};
        for (const char16_t* name : LoaderNames)
        {
            planted.push_back(name);
            planted.push_back(std::u16string(name) + u".zelto-part");
        }
        for (const std::u16string& name : planted)
        {
            const fs::path at = folder.Native(Game(name.c_str()).c_str());
            const bool kept = name.find(u".zelto-part") != std::u16string::npos;
            if (planting.kind == Kind::Fifo)
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            else if (planting.kind == Kind::LinkToNothing)
                fs::create_symlink(folder.Native(u"outside\\nothing"), at);
            else
                fs::create_symlink(folder.Native(kept ? u"outside\\kept.bin" : u"outside\\data.txt"), at);
        }
        Create();
        Setup(u"zoaurl", server.Url("/game.zoa"));
        EXPECT_TRUE(TickUntil([&] { return Running(); })) << ErrorLog();
        Delete();

        EXPECT_TRUE(GameFile(u"data.txt") == files[0].bytes);
        EXPECT_TRUE(GameFile(u"levels\\map.bin") == files[1].bytes);
        EXPECT_EQ(GameFile(u"plain.cfg"), files[2].bytes);
        for (const char16_t* name : LoaderNames)
        {
            const fs::path at = folder.Native(Game(name).c_str());
            SCOPED_TRACE(at.string());
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
            EXPECT_FALSE(fs::exists(fs::symlink_status(at.string() + ".zelto-part")))
                << "gone with the file in";
        }
        EXPECT_TRUE(folder.ReadBytes(u"outside\\data.txt") == files[0].bytes) << "untouched";
        EXPECT_TRUE(folder.ReadBytes(u"outside\\kept.bin") == EarlierKeptBytes()) << "untouched";
        for (const char16_t* name : {u"outside\\data.txt", u"outside\\kept.bin"})
            EXPECT_EQ(fs::status(folder.Native(name)).permissions() & fs::perms::owner_write, fs::perms::none)
                << "still read-only";
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Native(u"outside\\nothing"))));
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(folder.Native(Game(Stranger).c_str()))));
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.Native(Game(Stranger).c_str()))));
        fs::remove_all(folder.Native(u"game\\levels"));
        for (const std::u16string& name : planted)
            fs::remove(folder.Native(Game(name.c_str()).c_str()));
    }
}
