// From URL to running engine, end to end through the exports with a real server.
#include "LoaderRoadFixture.h"

#include "Common/Md5.h"
#include "Loader/PackageHeader.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/File.h"
#include "Source/Platform/System.h"
#include "support/Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace Zelto;

namespace
{

// Entries 0 to 2 claim 0x7FFFFFFE, 0x7FFFFFFF and 3 bytes at offset 0 (each range within 31 bits), 2^32 in
// all beside the real ones; the package is cut to the length a 32-bit sum would expect.
void WrapEntrySizes(std::string& package)
{
    // rest totals the sizes of entry 3 onward, which stay as they are; taken totals the real sizes
    // of entries 0 to 2, and the package is shortened by that amount.
    PackageHeader& header = HeaderOf(package);
    // 0x7FFFFFFE + 0x7FFFFFFF + 3 = 0x100000000. A 32-bit sum wraps this to 0, so a 32-bit total
    // equals rest alone.
    const uint32_t sizes[] = {0x7FFFFFFE, 0x7FFFFFFF, 3};
    uint64_t rest = 0;
    for (uint32_t i = 0; i < PackageEntryCount; ++i)
        rest += i < 3 ? 0 : header.entries[i].size;
    uint64_t taken = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        taken += header.entries[i].size;
        header.entries[i].offset = 0;
        header.entries[i].size = sizes[i];
    }
    package.resize(package.size() - size_t(taken));
    // The cut length is the header, the untouched entries and both sections. An ASSERT here leaves
    // only this helper, so the case is still served.
    ASSERT_EQ(package.size(),
              sizeof(PackageHeader) + rest + header.sectionA.sectionSize + header.sectionB.sectionSize);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(LoaderRoad, WholeRoadFromUrlToRunningEngine)
{
    std::vector<PackageFile> files = DemoFiles();
    // The package path answers with the built bytes, and every tick report gets "ok".
    server.Serve("/game.zoa", BuildPackage(files));
    server.Serve("/tick", "ok");
    Create();
    Setup(u"appversion", "1.0");
    Setup(u"tickinterval", "100000");
    Setup(u"tickurl", server.Url("/tick?game=demo"));
    Setup(u"zoaparam", "host|1.2.3.4:8000||");
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();

    // Reports travel on connections of their own, so they may arrive in any order.
    ASSERT_TRUE(TickUntil([&] { return ReportedStates().size() >= 5; }));
    std::vector<int> states = ReportedStates();
    // The loader reports states 0, 3, 4, 5 and 6 on this road.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<int>{0, 3, 4, 5, 6}));
    for (const PackageFile& file : files)
        EXPECT_EQ(GameFile(file.name.c_str()), file.bytes) << file.bytes.size();
    // The name is relative, so this is the copy in "game", the current directory, compared with
    // the module built beside the tests.
    EXPECT_EQ(FileMd5(u"zelto3d.zob"), FileMd5(EngineModulePath().Text()));

    // The tick URL as the loader built it is the tick start request without its "&sg=0".
    std::string tickStart;
    // The last /tick target ending in "&sg=0" is kept; 5 is the length of "&sg=0".
    for (const ScriptedHttpServer::Request& request : RequestsFor("/tick"))
        if (request.target.size() > 5 && request.target.substr(request.target.size() - 5) == "&sg=0")
            tickStart = request.target;
    // Url("") is the server's root, so prefixing it rebuilds the absolute tick URL the loader
    // passed on.
    std::string tickUrl = server.Url("") + tickStart.substr(0, tickStart.size() - 5);
    // The engine gets zoaparam's pairs followed by tickurl, with state 4 and the application
    // version appended, and then tickinterval; the empty pair at the end of zoaparam does not
    // appear.
    std::string expectedCreate =
        "create magic=0f0a0f0a version=2 cacheName=demo module=zelto3d.zob url=" + server.Url("/game.zoa") +
        " reserved=0 parameters=host|1.2.3.4:8000|tickurl|" + tickUrl + "&sg=4&av=1.0|tickinterval|100000\n";
    std::string calls = EngineCalls();
    // Only the start of the call log must match, since update, render and message lines follow the
    // create line.
    EXPECT_EQ(calls.substr(0, expectedCreate.size()), expectedCreate);

    // Driven directly once the engine runs, the elapsed 33 and message 7 reach the engine, which
    // answers 7 + 1000 = 1007.
    plugin.update(0, 33);
    plugin.render();
    EXPECT_EQ(plugin.message(0, 7, 8, 9), 1007);
    calls = EngineCalls();
    EXPECT_TRUE(Contains(calls, "update elapsed=33 ready=1\n"));
    EXPECT_TRUE(Contains(calls, "render frame="));
    EXPECT_TRUE(Contains(calls, "message msg=7 wParam=8 lParam=9 result=1007\n"));
    EXPECT_FLOAT_EQ(plugin.progress(), 1.0f);
}

// Each dead URL moves the bar by 1 %; back at the first URL it stays where it was, as progress never falls
// within a run, and the first URL waits out its back-off.
// Every request names libcurl's agent, which publishers' servers and CDN rules may match on, unless the host
// asks with "zoaagent" 1 (before "zoaurl") for the loader's name and build: reports, the header, the length
// probe and the files alike.
TEST_F(LoaderRoad, RequestsNameTheAgentTheHostAskedFor)
{
    struct Case
    {
        const char* zoaagent; // null: not given
        bool descriptive;
    };
    // Only the exact text "1" asks for the descriptive agent; "0", "yes" and no key at all keep
    // libcurl's.
    const Case cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    server.Serve("/tick", "ok");
    // The levels folder must exist for the stale map.bin to be written into it.
    ASSERT_TRUE(MakeDirectories(folder.Path(Game(u"levels").c_str()).Text()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zoaagent != nullptr ? c.zoaagent : "not given");
        // Stale contents make every file differ, so each round fetches all of them and every
        // transfer's agent is checked.
        for (const PackageFile& file : DemoFiles()) // every file is fetched again
            folder.WriteBytes(Game(file.name.c_str()).c_str(), "stale");
        // Only requests from this round, from index before onward, are checked.
        size_t before = server.Requests().size();
        Create();
        if (c.zoaagent != nullptr)
            Setup(u"zoaagent", c.zoaagent);
        Setup(u"tickurl", server.Url("/tick?game=demo"));
        Setup(u"zoaurl", server.Url("/game.zoa"));
        ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
        Delete();

        std::vector<ScriptedHttpServer::Request> seen = server.Requests();
        // More requests than the files plus two show that reports, header and probe were all seen.
        ASSERT_GT(seen.size(), before + DemoFiles().size() + 2) << "reports, header, probe and files";
        for (size_t i = before; i < seen.size(); ++i)
        {
            // rfind at position 0 tests that the agent starts with "Zelto3DLoader/".
            const std::string& agent = seen[i].userAgent;
            if (c.descriptive)
                EXPECT_EQ(agent.rfind("Zelto3DLoader/", 0), 0u) << seen[i].target << ": " << agent;
            else
                EXPECT_EQ(agent, "libcurl-agent/1.0") << seen[i].target;
        }
    }
}

TEST_F(LoaderRoad, DeadUrlsAreTriedInTurnAsEachTimeOutPasses)
{
    Create();
    // A short time-out lets all three URLs come around within the 20 s of TickUntil.
    Setup(u"zoatimeout", "150");
    // Nothing listens on port 9 of the loopback: every attempt fails at once.
    Setup(u"zoaurl", "http://127.0.0.1:9/a.zoa|http://127.0.0.1:9/b.zoa|http://127.0.0.1:9/c.zoa");
    std::vector<float> seen;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            float progress = plugin.progress();
            // Each new nonzero progress is recorded once, so seen holds the distinct steps.
            if (progress != 0.0f && (seen.empty() || seen.back() != progress))
                seen.push_back(progress);
            // The log names a.zoa as the backup only after c.zoa has failed and the turn wraps
            // back to the first URL.
            return Contains(TraceLog(),
                            "Download zoa header failed, try backup url: http://127.0.0.1:9/a.zoa");
        }));
    // There are three steps of 1 %, one for each dead URL; back at a.zoa the bar does not move.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0], 0.01f);
    EXPECT_FLOAT_EQ(seen[1], 0.02f);
    EXPECT_FLOAT_EQ(seen[2], 0.03f);
    std::string log = TraceLog();
    EXPECT_TRUE(Contains(log, "Download zoa header failed, try backup url: http://127.0.0.1:9/b.zoa"));
    // After its first failure, the back-off for a.zoa is logged as 1 s.
    EXPECT_TRUE(
        Contains(log, "[Loader] http://127.0.0.1:9/a.zoa is tried again in 1 s (failure 1 in a row)"));
}

TEST_F(LoaderRoad, RejectedHeaderMovesToTheNextUrl)
{
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // Entry 1 is data.txt and entry 3 is plain.cfg. "module" points entry 3 at the engine's own
    // file, "cache" copies 16 bytes (7 units and their NUL), and "length" appends 16 bytes, so the
    // size no longer matches.
    const Case cases[] = {
        {"short", [](std::string& p) { p.resize(1000); }, "Zoa header size not correct, try backup url: "},
        {"key", [](std::string& p) { std::memset(HeaderOf(p).keyDigest, 0, 16); },
         "The Key in header is not correct: 00000000000000000000000000000000"},
        {"magic", [](std::string& p) { HeaderOf(p).magic = 0x12345678; },
         "The Key in header is not correct: "},
        {"length", [](std::string& p) { p += std::string(16, 'x'); }, "Zoa not correct, try backup url: "},
        {"parent", [](std::string& p) { SetEntryName(p, 1, u"..\\evil.txt"); }, "Unsafe package header"},
        {"absolute", [](std::string& p) { SetEntryName(p, 1, u"/tmp/evil.txt"); }, "Unsafe package header"},
        {"drive", [](std::string& p) { SetEntryName(p, 1, u"C:\\evil.txt"); }, "Unsafe package header"},
        {"unc", [](std::string& p) { SetEntryName(p, 1, u"\\\\server\\share\\x"); }, "Unsafe package header"},
        {"nested", [](std::string& p) { SetEntryName(p, 1, u"a/../../evil.txt"); }, "Unsafe package header"},
        {"cache", [](std::string& p) { std::memcpy(HeaderOf(p).cacheName, u"..\\..\\x", 16); },
         "Unsafe package header"},
        {"dot", [](std::string& p) { SetEntryName(p, 1, u"."); }, "it names a folder"},
        {"folder", [](std::string& p) { SetEntryName(p, 1, u"levels\\"); }, "it names a folder"},
        {"device", [](std::string& p) { SetEntryName(p, 1, u"nul.txt"); }, "it names a device"},
        {"module", [](std::string& p) { SetEntryName(p, 3, u".\\zelto3d.zob"); }, "name the same file"},
        {"twice", [](std::string& p) { SetEntryName(p, 3, u"data.txt"); }, "name the same file"},
        {"case", [](std::string& p) { SetEntryName(p, 3, u"DATA.TXT"); }, "name the same file"},
        {"separator", [](std::string& p) { SetEntryName(p, 3, u"levels//./map.bin"); }, "name the same file"},
        {"temporary", [](std::string& p) { SetEntryName(p, 3, u"data.txt.ZELTO-NEW"); }, "temporary files"},
        // Sizes whose 32-bit sum wraps to what the package really measures pass the length check unless
        // they are added in 64 bits.
        {"wrapping", WrapEntrySizes, "Unsafe package header: the files add up to"},
    };
    std::string package = BuildPackage(DemoFiles());
    server.Serve("/good.zoa", package);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each damaged copy starts from the good bytes and is served under its case's name before
        // any run.
        std::string bad = package;
        c.damage(bad);
        server.Serve(std::string("/") + c.name + ".zoa", bad);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Create();
        // The damaged package is listed first and the good one second, so each run must reject the
        // first and fall back.
        Setup(u"zoaurl", server.Url(std::string("/") + c.name + ".zoa") + "|" + server.Url("/good.zoa"));
        EXPECT_TRUE(TickUntil([&] { return Running(); }));
        std::string log = TraceLog();
        EXPECT_TRUE(Contains(log, c.message)) << log;
        EXPECT_TRUE(Contains(log, "try backup url: " + server.Url("/good.zoa"))) << log;
        Delete();
    }
    // A parent-path name taken from inside "game" would put evil.txt here, in the test's own
    // folder.
    EXPECT_FALSE(FileExists(folder.Path(u"evil.txt").Text()));
}

TEST_F(LoaderRoad, VersionOnePackageAndUnterminatedNames)
{
    std::vector<PackageFile> files = DemoFiles();
    // Version 1 is the older header layout the loader still reads.
    std::string package = BuildPackage(files, 1);
    // 32 units and no NUL: the name is cut to its first 31 units. Version 1 entries start 16 bytes earlier.
    const size_t entry3Name = 140 + 3 * sizeof(PackageEntry);
    // Entry 3's name, plain.cfg's slot, is filled with 32 'x' units and no NUL.
    for (size_t i = 0; i < PackageTextUnits; ++i)
        std::memcpy(&package[entry3Name + 2 * i], u"x", 2);
    server.Serve("/game.zoa", package);
    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    EXPECT_TRUE(Contains(EngineCalls(), "create magic=0f0a0f0a version=1 "));
    // The 31-unit name receives plain.cfg's bytes, files[2].
    EXPECT_EQ(GameFile(std::u16string(PackageTextUnits - 1, u'x').c_str()), files[2].bytes);
}

TEST_F(LoaderRoad, CdnVariantsCarryTheHostHeader)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    Create();
    Setup(u"cdnip", "127.0.0.1||");
    Setup(u"zoatimeout", "300");
    // "localhost" answers nowhere useful on port 9; the CDN variant on 127.0.0.1 is the server.
    std::string port = server.Url("").substr(std::string("http://127.0.0.1:").size());
    // A .invalid name never resolves, so the package can arrive only through the CDN address, with
    // the name sent as Host.
    Setup(u"zoaurl", "http://zelto-cdn.invalid:" + port + "/game.zoa");
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    // Every transfer on the package handle names the CDN's host (the length probe has a handle of its own).
    size_t ranged = 0;
    for (const ScriptedHttpServer::Request& request : RequestsFor("/game.zoa"))
        if (!request.range.empty())
        {
            EXPECT_EQ(request.host, "zelto-cdn.invalid");
            ++ranged;
        }
    EXPECT_GE(ranged, 4u);
    // The CDN host also reaches the engine as a parameter pair.
    EXPECT_TRUE(Contains(EngineCalls(), "|cdnhost|zelto-cdn.invalid\n"));
}

TEST_F(LoaderRoad, DamagedFileIsFetchedAgainAndCurrentFilesAreNot)
{
    std::vector<PackageFile> files = DemoFiles();
    std::string package = BuildPackage(files);
    // plain.cfg is already current; data.txt arrives damaged once.
    folder.WriteBytes(Game(u"plain.cfg").c_str(), files[2].bytes);
    std::string damaged = package;
    // Entry 1 is data.txt. The byte at its middle is flipped with 0x55 in the served copy only.
    const PackageEntry& text = HeaderOf(package).entries[1];
    damaged[text.offset + text.size / 2] ^= 0x55;
    server.Serve("/game.zoa", damaged);
    // HTTP ranges are inclusive, so n bytes at offset o are bytes=o-(o+n-1); for example, 100
    // bytes at 2000 give bytes=2000-2099.
    std::string textRange =
        "bytes=" + std::to_string(text.offset) + "-" + std::to_string(text.offset + text.size - 1);
    auto textRequests = [&]
    {
        size_t count = 0;
        for (const ScriptedHttpServer::Request& request : RequestsFor("/game.zoa"))
            count += request.range == textRange;
        return count;
    };

    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return textRequests() >= 1; }));
    // Once the damaged transfer has been seen, the good bytes are served so the refetch can
    // succeed.
    server.Serve("/game.zoa", package);
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    // There must be at least two requests for data.txt's range: the damaged transfer and the
    // refetch.
    EXPECT_GE(textRequests(), 2u);
    EXPECT_EQ(GameFile(u"data.txt"), files[0].bytes);
    const PackageEntry& plain = HeaderOf(package).entries[3];
    std::string plainRange =
        "bytes=" + std::to_string(plain.offset) + "-" + std::to_string(plain.offset + plain.size - 1);
    // No request may ask for plain.cfg's range.
    for (const ScriptedHttpServer::Request& request : RequestsFor("/game.zoa"))
        EXPECT_NE(request.range, plainRange);
    // The file fetched beside the damaged one is written once, undisturbed by the refetch.
    EXPECT_EQ(GameFile(u"levels\\map.bin"), files[1].bytes);
    const PackageEntry& map = HeaderOf(package).entries[2];
    std::string mapRange =
        "bytes=" + std::to_string(map.offset) + "-" + std::to_string(map.offset + map.size - 1);
    size_t mapRequests = 0;
    for (const ScriptedHttpServer::Request& request : RequestsFor("/game.zoa"))
        mapRequests += request.range == mapRange;
    // map.bin's range is asked for exactly once.
    EXPECT_EQ(mapRequests, 1u);
}

TEST_F(LoaderRoad, LaunchModeAboveOneStartsTheEngineWithoutComparingFiles)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    DataBuffer engine;
    // A current engine module is placed in "game", the current directory, before the runs.
    ASSERT_TRUE(LoadFile(engine, EngineModulePath().Text()));
    ASSERT_TRUE(SaveFile(u"zelto3d.zob", engine.Data(), engine.Size()));
    // Both 2 and -1 take this path, each on an instance of its own.
    for (int32_t mode : {2, -1})
    {
        Create(mode);
        Setup(u"zoaurl", server.Url("/game.zoa"));
        EXPECT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
        Delete();
    }
    // Only unranged requests or that single range are allowed, so no file entry is fetched and
    // data.txt is never written.
    for (const ScriptedHttpServer::Request& request : RequestsFor("/game.zoa"))
        EXPECT_TRUE(request.range.empty() || request.range == "bytes=0-1131") << request.range;
    EXPECT_FALSE(FileExists(u"data.txt"));
}

TEST_F(LoaderRoad, ReleaseDelayHoldsUntilAZeroDelay)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    Create();
    // With delay -1 the release is held however long the engine has been ready.
    Setup(u"delay", "-1");
    Setup(u"zoaurl", server.Url("/game.zoa"));
    // The sample engine is ready after 30 updates; held, the loader stays in front.
    ASSERT_TRUE(TickUntil([&] { return Contains(EngineCalls(), "ready=1"); }));
    // Twenty more updates past readiness still leave the loader in front.
    for (int i = 0; i < 20; ++i)
        plugin.update(0, 16);
    EXPECT_FALSE(Running());
    // Setting delay to 0 releases the engine on the very next update.
    Setup(u"delay", "0");
    plugin.update(0, 16);
    EXPECT_TRUE(Running());
}

TEST_F(LoaderRoad, LockedEngineModuleIsLoadedFromAPerProcessCopy)
{
#ifndef _WIN32
    GTEST_SKIP() << "a file held open can always be deleted on Linux";
#endif
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    // A stale 10-byte module sits under the engine's name and is held open, so it cannot be
    // replaced.
    ASSERT_TRUE(SaveFile(u"zelto3d.zob", "old module", 10));
    File lock;
    ASSERT_TRUE(lock.OpenRead(u"zelto3d.zob")); // held without delete sharing
    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    // The copy carries the process id, e.g. zelto3d-1234.zob for process 1234, and the engine's
    // create line names it as the module.
    String copyName = Format(u"zelto3d-%u.zob", CurrentProcessId());
    EXPECT_TRUE(FileExists(copyName.Text()));
    EXPECT_TRUE(Contains(EngineCalls(), "module=" + Narrow(copyName)));
    Delete();
    // Delete removes the per-process copy even while the original is still locked.
    EXPECT_FALSE(FileExists(copyName.Text()));
    lock.Close();
}

TEST_F(LoaderRoad, ServerListChoosesTheDefaultEntry)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    std::string list =
        "{\"default\":12,\"7\":[\"Seven\",1,2,3,4,\"http://127.0.0.1:9/wrong.zoa\",7777,\"10.9.9.9\"],"
        "\"12\":[\"Twelve\",1,2,3,4,\"" +
        server.Url("/game.zoa") + "\",7000,\"10.0.0.1\"]}";
    server.Serve("/servers.json", list);
    Create();
    Setup(u"serverdataurl", server.Url("/servers.json"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    EXPECT_TRUE(Contains(EngineCalls(),
                         "url=" + server.Url("/game.zoa") + " reserved=0 parameters=host|10.0.0.1:7000\n"));
}

TEST_F(LoaderRoad, ServerListTexts)
{
    struct Case
    {
        const char* name;
        std::string items;      // the default entry's array, without brackets
        bool fetchesPackage;    // the list gave a package URL
        const char* parameters; // the engine parameter text, when it runs
    };
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    std::string url = server.Url("/game.zoa");
    // Splitting at the quoted comma turns "A, B" into two items, so that case again has eight with
    // the URL sixth. Seven items, or an empty sixth item, fetch nothing.
    const Case cases[] = {
        {"complete", "\"A\",1,2,3,4,\"" + url + "\",7000,\"10.0.0.1\"", true, "host|10.0.0.1:7000"},
        {"quoted comma splits", "\"A, B\",2,3,4,\"" + url + "\",7000,\"10.0.0.1\"", true,
         "host|10.0.0.1:7000"},
        {"seven items", "\"A\",1,2,3,4,\"" + url + "\",7000", false, ""},
        {"no url", "\"A\",1,2,3,4,,7000,\"10.0.0.1\"", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Package requests made before this case, to show that a failed list adds none.
        size_t before = RequestsFor("/game.zoa").size();
        Create();
        // serverdata gives the list inline rather than by URL.
        Setup(u"serverdata", "{\"default\":3,\"3\":[" + c.items + "]}");
        if (c.fetchesPackage)
        {
            ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
            EXPECT_TRUE(Contains(EngineCalls(), std::string("parameters=") + c.parameters + "\n"));
        }
        else
        {
            // Twenty updates give the loader time for a package request it must not make.
            for (int i = 0; i < 20; ++i)
                plugin.update(0, 16);
            EXPECT_EQ(RequestsFor("/game.zoa").size(), before);
        }
        Delete();
    }
}

TEST_F(LoaderRoad, ReportsCarryTheirExactItems)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    Create();
    // flashversion appears in the start report as fv; appversion appears in later ones as av.
    Setup(u"flashversion", "11.2");
    Setup(u"tickinterval", "100");
    Setup(u"tickurl", server.Url("/tick?g=1"));
    Setup(u"appversion", "2.0");
    // The selected server is reported once, as reporturl followed by its id.
    Setup(u"reporturl", server.Url("/select?id="));
    Setup(u"selectedserver", "12");
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    ASSERT_TRUE(TickUntil(
        [&]
        {
            for (const ScriptedHttpServer::Request& request : RequestsFor("/tick"))
                if (Contains(request.target, "&f=1"))
                    return true;
            return false;
        }));

    std::vector<std::string> targets;
    for (const ScriptedHttpServer::Request& request : RequestsFor("/tick"))
        targets.push_back(request.target);
    std::string start;
    // The start report is found by its "&sg=0".
    for (const std::string& target : targets)
        if (Contains(target, "&sg=0"))
            start = target;
    // "/tick?g=1&s=<session>&cv=<build>&fv=11.2&sg=0", before the application version was known.
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.rfind("/tick?g=1&s=", 0), 0u) << start;
    EXPECT_TRUE(Contains(start, "&cv=")) << start;
    // "&fv=11.2&sg=0" is 13 characters and ends the start target, which has no av.
    EXPECT_EQ(start.substr(start.size() - 13), "&fv=11.2&sg=0");
    // Dropping "&sg=0" (5 characters) leaves the tick URL that every other report extends.
    std::string tickUrl = start.substr(0, start.size() - 5);
    size_t finishes = 0, progressReports = 0;
    for (const std::string& target : targets)
    {
        ASSERT_EQ(target.rfind(tickUrl, 0), 0u) << target;
        std::string items = target.substr(tickUrl.size());
        if (Contains(items, "&f=1"))
        {
            ++finishes;
            // The finish report carries state 6.
            EXPECT_EQ(items.rfind("&sg=6&av=2.0&m=0&t=", 0), 0u) << items;
        }
        else if (Contains(items, "&pg="))
        {
            ++progressReports;
            // "&sg=N&pg=0.xxxxxx&av=2.0&m=0&t=<whole seconds>"
            EXPECT_EQ(items.find("&pg="), 5u) << items;
            // 4 characters for "&pg=" plus 8 for a value such as 0.500000 put the next 14
            // characters at find + 12.
            EXPECT_EQ(items.substr(items.find("&pg=") + 12, 14), "&av=2.0&m=0&t=") << items;
        }
        else if (items != "&sg=0")
        {
            // Any other report is "&sg=N" followed only by the application version.
            EXPECT_EQ(items.substr(5), "&av=2.0") << items;
        }
    }
    EXPECT_EQ(finishes, 1u);
    EXPECT_GE(progressReports, 1u);
    std::vector<ScriptedHttpServer::Request> selections = RequestsFor("/select");
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].target, "/select?id=12");
}

TEST_F(LoaderRoad, FileThatCannotBeSavedIsWrittenOnceItCan)
{
    std::vector<PackageFile> files = DemoFiles();
    server.Serve("/game.zoa", BuildPackage(files));
    // A folder in the way of plain.cfg: the file cannot be written until it goes.
    std::filesystem::create_directory(folder.Native(u"game\\plain.cfg"));
    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(
        TickUntil([&] { return Contains(TraceLog(), "Cannot write plain.cfg, trying again every second"); }));
    // The package request count is taken while the write still fails.
    size_t requests = RequestsFor("/game.zoa").size();
    for (int i = 0; i < 10; ++i)
        plugin.update(0, 16);
    // The loader stays in front while a file is still unwritten.
    EXPECT_FALSE(Running());
    std::filesystem::remove(folder.Native(u"game\\plain.cfg"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    EXPECT_EQ(GameFile(u"plain.cfg"), files[2].bytes);
    EXPECT_EQ(RequestsFor("/game.zoa").size(), requests); // the checked bytes were kept, not fetched again
}

TEST_F(LoaderRoad, PackageUrlKeyWithoutUrlChangesNothing)
{
    Create();
    // The key matches in upper case as well, and a list of blank URLs starts no download, so
    // progress stays 0.
    Setup(u"ZOAURL", " | ");
    for (int i = 0; i < 5; ++i)
        plugin.update(0, 16);
    EXPECT_EQ(plugin.progress(), 0.0f);
    EXPECT_TRUE(Contains(TraceLog(), "[Loader] zoaurl without any URL ignored"));
}

TEST_F(LoaderRoad, PackageKeysAfterTheEngineLoadedAreIgnored)
{
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    Create();
    Setup(u"zoaurl", server.Url("/game.zoa"));
    ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog();
    // Both package keys arrive after the engine took over and must leave it running.
    Setup(u"zoaurl", server.Url("/game.zoa"));
    Setup(u"serverdataurl", server.Url("/servers.json"));
    plugin.update(0, 16);
    EXPECT_TRUE(Running());
    std::string log = TraceLog();
    EXPECT_TRUE(Contains(log, "[Loader] zoaurl ignored: the engine is already loaded"));
    EXPECT_TRUE(Contains(log, "[Loader] serverdataurl ignored: the engine is already loaded"));
    std::string calls = EngineCalls();
    // find and rfind agree only when "create " occurs once, so the engine was created a single
    // time.
    EXPECT_EQ(calls.find("create "), calls.rfind("create "));
}
