// The engine module's file as the loader checks and loads it: only a regular file opens, its bytes are read
// through the open file, and the module loaded is that file, whatever is put under its name after it opened.
// The sample engine answers a message with msg + 1000, its impostor build with msg + 2000.
#include "Source/Platform/ModuleFile.h"
#include "Loader/EngineModule.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/File.h"
#include "Source/Platform/System.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace Zelto;

namespace
{

constexpr uint32_t Probe = 0x0400;
constexpr int32_t EngineAnswer = Probe + 1000;
constexpr int32_t ImpostorAnswer = Probe + 2000;

String BesideTests(const char16_t* name)
{
    return Format(u"%ls\\%ls", PathDirectory(ExecutablePath().Text(), true).Text(), name);
}

// What the loaded module answers the probe with; 0 without a module.
int32_t Answer(void* module)
{
    ZobMessageFunction message = nullptr;
    return ResolveExport(module, "_ZobMessage", message) ? message(nullptr, Probe, 0, 0) : 0;
}

class ModuleFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sample engine writes its call log into the current directory.
        ASSERT_TRUE(ChangeCurrentDirectory(folder.Path().Text()));
        engineBytes = folder.ReadBytes(BesideTests(u"zelto3d.zob").Text());
        ASSERT_FALSE(engineBytes.empty());
        folder.WriteBytes(u"zelto3d.zob", engineBytes);
        folder.WriteBytes(u"impostor.zob", folder.ReadBytes(BesideTests(u"zelto3d-impostor.zob").Text()));
    }
    void TearDown() override
    {
        for (void* module : loaded)
            UnloadModule(module);
        ChangeCurrentDirectory(startDirectory.Text());
    }

    void* Load(ModuleFile& file)
    {
        void* module = file.Load();
        if (module != nullptr)
            loaded.push_back(module);
        return module;
    }

    String startDirectory = CurrentDirectory();
    TempDirectory folder;
    std::string engineBytes;
    std::vector<void*> loaded;
};

} // namespace

TEST_F(ModuleFileTest, OnlyARegularFileUnderItsOwnNameOpens)
{
    ASSERT_TRUE(MakeDirectories(folder.Path(u"folder.zob").Text()));
    std::error_code linked;
    std::filesystem::create_symlink(folder.Native(u"zelto3d.zob"), folder.Native(u"link.zob"), linked);
#ifndef _WIN32
    ASSERT_EQ(mkfifo(folder.Native(u"fifo.zob").c_str(), 0600), 0);
#endif
    struct Case
    {
        const char16_t* name;
        bool opens;
    };
    const Case cases[] = {
        {u"zelto3d.zob", true}, {u"missing.zob", false}, {u"folder.zob", false},
        {u"link.zob", false}, // a symbolic link, also to the module itself (a reparse point on Windows)
#ifndef _WIN32
        {u"fifo.zob", false}, // opened without waiting for a writer
#endif
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::filesystem::path(std::u16string(c.name)).string());
        if (linked && std::u16string(c.name) == u"link.zob")
            continue; // no symbolic links here (Windows without the privilege)
        ModuleFile file;
        EXPECT_EQ(file.Open(folder.Path(c.name).Text()), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        void* module = file.Load();
        EXPECT_EQ(module != nullptr, c.opens);
        UnloadModule(module);
    }
    ModuleFile none;
    EXPECT_FALSE(none.Open(nullptr));
    EXPECT_FALSE(none.Open(u""));
}

TEST_F(ModuleFileTest, ReadsTheFileOnceThrough)
{
    ModuleFile file;
    ASSERT_TRUE(file.Open(folder.Path(u"zelto3d.zob").Text()));
    std::string read;
    char piece[4096];
    uint32_t count = 0;
    while (file.Read(piece, sizeof piece, &count) && count != 0)
        read.append(piece, count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(read, engineBytes);
    EXPECT_EQ(Answer(Load(file)), EngineAnswer);
}

// Linux lets the rename happen and loads the file that was opened; Windows refuses it, and any writing or
// deleting, while the file is held, and lets others read it.
TEST_F(ModuleFileTest, TheModuleLoadedIsTheFileOpenedWhateverIsPutUnderItsName)
{
    ModuleFile file;
    ASSERT_TRUE(file.Open(folder.Path(u"zelto3d.zob").Text()));
    bool renamed = MoveFileOver(folder.Path(u"impostor.zob").Text(), folder.Path(u"zelto3d.zob").Text());
#ifdef _WIN32
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(DeleteFileAt(folder.Path(u"zelto3d.zob").Text()));
    File writer;
    EXPECT_FALSE(writer.OpenReadWrite(folder.Path(u"zelto3d.zob").Text()));
    File reader;
    EXPECT_TRUE(reader.OpenRead(folder.Path(u"zelto3d.zob").Text())); // others may still read it
    reader.Close();
#else
    EXPECT_TRUE(renamed);
#endif
    EXPECT_EQ(Answer(Load(file)), EngineAnswer);
}

// A module loaded before through a handle of the same number is not handed back for another file.
TEST_F(ModuleFileTest, AModuleLoadedBeforeIsNotMistakenForTheNextFile)
{
    ModuleFile first;
    ASSERT_TRUE(first.Open(folder.Path(u"impostor.zob").Text()));
    EXPECT_EQ(Answer(Load(first)), ImpostorAnswer);
    first.Close(); // its number is free again, and the next file is likely to get it
    ModuleFile second;
    ASSERT_TRUE(second.Open(folder.Path(u"zelto3d.zob").Text()));
    EXPECT_EQ(Answer(Load(second)), EngineAnswer);
}
