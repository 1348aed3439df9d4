/*
 * Runs the loader plug-in end to end for the tests. SetUp points the local data folder into the
 * test's temporary folder, makes "game" the current directory and loads the plug-in with a small
 * host window; TearDown undoes these steps in reverse. A test builds a package with BuildPackage,
 * serves it, calls Create and then Setup, and lets TickUntil pump the plug-in until a condition
 * holds. The remaining helpers only read what the run left behind: files under "game", the
 * loader's logs, the engine's call log and the server's recorded requests.
 */
#include "LoaderRoadFixture.h"

#include "Source/Common/StringEncoding.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/File.h"
#include "Source/Platform/System.h"
#include "support/Environment.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace Zelto
{

PackageHeader& HeaderOf(std::string& package)
{
    // The bytes must hold at least a whole header, and the reference aliases the string's buffer.
    return *reinterpret_cast<PackageHeader*>(&package[0]);
}

void SetEntryName(std::string& package, uint32_t entry, const char16_t* name)
{
    // Zeroing first leaves NUL padding after a short name; the loop stops at the name's NUL or
    // after PackageTextUnits units, so a name of exactly that length is stored with no terminator.
    char16_t(&field)[PackageTextUnits] = HeaderOf(package).entries[entry].name;
    std::memset(field, 0, sizeof field);
    for (uint32_t i = 0; name[i] != 0 && i < PackageTextUnits; ++i)
        field[i] = name[i];
}

namespace
{

#ifdef _WIN32
const char16_t LocalDataVariable[] = u"LOCALAPPDATA";
#else
const char16_t LocalDataVariable[] = u"XDG_DATA_HOME";
#endif

} // namespace

void LoaderRoad::SetUp()
{
    WriteEnvironmentVariable(u"[ZELTO-DEBUG]", nullptr);
    // The loader's records in the user's local data folder stay in the test's folder.
    localDataWasSet = ReadEnvironmentVariable(LocalDataVariable, 4096, localDataBefore);
    ASSERT_TRUE(WriteEnvironmentVariable(LocalDataVariable, folder.Path(u"local").Text()));
    String current = CurrentDirectory();
    startDirectory.assign(current.Text(), current.Length());
    ASSERT_TRUE(MakeDirectories(folder.Path(u"game").Text()));
    ASSERT_TRUE(MakeDirectories(folder.Path(u"stage").Text()));
    // The fetched files and the logs land relative to this directory, which is why GameFile and
    // LoaderLog read under "game\\".
    ASSERT_TRUE(ChangeCurrentDirectory(folder.Path(u"game").Text()));
    String error;
    // An ASSERT returns from SetUp, so on failure window stays null and TearDown deletes only a
    // null pointer.
    ASSERT_TRUE(plugin.Load(PluginBesideExecutable().Text(), error)) << StringToUtf8(error.Text());
    window = new HostWindow(64, 48, plugin.message);
}

void LoaderRoad::TearDown()
{
    // The instance is destroyed while its window and the plug-in's code still exist.
    Delete();
    delete window;
    plugin.Unload();
    ChangeCurrentDirectory(startDirectory.c_str());
    WriteEnvironmentVariable(LocalDataVariable, localDataWasSet ? localDataBefore.Text() : nullptr);
}

Array<String> LoaderRoad::SerialPlaces() const
{
    Array<String> places;
    places.Add(folder.Path(LocalRecord));
    places.Add(folder.Path(GameRecord));
    return places;
}

std::vector<LoaderRoad::PackageFile> LoaderRoad::DemoFiles()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " of the demo data\n";
    std::string binary;
    // 5000 bytes of i * 7 % 251, each in 0 to 250; for example i = 40 gives 280 % 251 = 29.
    for (int i = 0; i < 5000; ++i)
        binary += char(i * 7 % 251);
    // Behind the engine at entry 0 these become entries 1 to 3, the indices the tests use for
    // data.txt, levels\map.bin and plain.cfg.
    return {{u"data.txt", text, Packing::Zlib},
            {u"levels\\map.bin", binary, Packing::Lzma},
            {u"plain.cfg", "speed=1\n", Packing::Plain}};
}

String LoaderRoad::EngineModulePath()
{
    return Format(u"%ls\\zelto3d.zob", PathDirectory(ExecutablePath().Text(), true).Text());
}

std::string LoaderRoad::BuildPackage(const std::vector<PackageFile>& files, uint32_t version,
                                     const char16_t* cacheName)
{
    PackagePlan plan;
    plan.version = version;
    plan.cacheName = cacheName;
    plan.inputs.push_back({EngineModulePath(), u"zelto3d.zob", Packing::Plain});
    int index = 0;
    for (const PackageFile& file : files)
    {
        // Each input is staged as input0, input1 and so on, by its position in files.
        std::u16string staged = u"stage\\input" + std::u16string(1, char16_t(u'0' + index++));
        folder.WriteBytes(staged.c_str(), file.bytes);
        plan.inputs.push_back({folder.Path(staged.c_str()), String(file.name.c_str()), file.packing});
    }
    String error;
    EXPECT_TRUE(WritePackage(plan, folder.Path(u"stage\\game.zoa").Text(), error))
        << StringToUtf8(error.Text());
    return folder.ReadBytes(u"stage\\game.zoa");
}

void LoaderRoad::Create(int32_t launchMode)
{
    // On failure the ASSERT returns before created is set, so Delete will not call destroy.
    ASSERT_EQ(plugin.create(window->Handle(), 0, 0, 0, launchMode), 1);
    created = true;
}

void LoaderRoad::Setup(const char16_t* key, const std::string& value)
{
    std::basic_string<ZeltoChar> wideKey(reinterpret_cast<const ZeltoChar*>(key));
    plugin.setup(wideKey.c_str(), ZeltoText(value.c_str()).c_str());
}

bool LoaderRoad::TickUntil(const std::function<bool()>& done)
{
    // The condition is checked before each round, so one that already holds returns true without a
    // tick.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        window->Pump();
        plugin.update(0, 16);
        plugin.render();
        HostSleep(2);
    }
    return true;
}

bool LoaderRoad::Running()
{
    // The sample engine answers a message with msg + 1000; the loader alone answers 0.
    return plugin.message(0, 0x0400, 0, 0) == 0x0400 + 1000;
}

void LoaderRoad::Delete()
{
    // Clearing created makes a second call, such as the one in TearDown, do nothing.
    if (created)
        plugin.destroy();
    created = false;
}

namespace
{

// One of the loader's logs beside the host, "<program>-loader-[<channel>].log" (UTF-16 after its BOM).
std::string LoaderLog(const TempDirectory& folder, const char16_t* channel)
{
    String executable = PathFileName(ExecutablePath().Text(), false, false);
    String name = Format(u"game\\%ls-loader-[%ls].log", executable.Text(), channel);
    std::string bytes = folder.ReadBytes(name.Text());
    // Fewer than 2 bytes give an empty text. Otherwise the 2-byte BOM is skipped and size / 2 - 1
    // units are converted, so 10 bytes give 4 units.
    if (bytes.size() < 2)
        return std::string();
    return StringToUtf8(reinterpret_cast<const char16_t*>(bytes.data() + 2), int32_t(bytes.size() / 2 - 1));
}

} // namespace

std::string LoaderRoad::TraceLog() const
{
    return LoaderLog(folder, u"Trace");
}

std::string LoaderRoad::ErrorLog() const
{
    return LoaderLog(folder, u"Error");
}

std::string LoaderRoad::EngineCalls() const
{
    return GameFile(u"zelto3d-calls.txt");
}

std::vector<int> LoaderRoad::ReportedStates() const
{
    std::vector<int> states;
    for (const ScriptedHttpServer::Request& request : RequestsFor("/tick"))
    {
        // Finish reports (&f=1) and progress reports (&pg=) are skipped; the state is what atoi
        // reads right after "&sg=".
        size_t at = request.target.find("&sg=");
        if (at == std::string::npos || request.target.find("&f=1") != std::string::npos ||
            request.target.find("&pg=") != std::string::npos)
            continue;
        states.push_back(std::atoi(request.target.c_str() + at + 4));
    }
    return states;
}

std::vector<ScriptedHttpServer::Request> LoaderRoad::RequestsFor(const std::string& path) const
{
    std::vector<ScriptedHttpServer::Request> matching;
    for (const ScriptedHttpServer::Request& request : server.Requests())
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

} // namespace Zelto
