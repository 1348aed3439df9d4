// Signed packages through the plug-in's exports with a real server and the sample engine: with a key set by
// "zoakey" only a package whose signature file passes every check runs, each refusal logs the check that
// failed and leaves the files and the serial records on disk alone; zoa-pack --verify reaches the same
// verdict on every case.
#include "LoaderRoadFixture.h"
#include "PackageSigning.h"

#include "Common/Md5.h"
#include "Loader/Crypto.h"
#include "Loader/ManifestCheck.h"
#include "Loader/PackageFormat.h"
#include "Source/Common/StringEncoding.h"
#include "Source/Platform/File.h"
#include "Source/Platform/System.h"
#include "support/Text.h"
#include "tools/zoa-pack/PackageSigner.h"

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>

using namespace Zelto;

namespace
{

// What the server hands out and what the game folder holds before the loader starts.
struct Publication
{
    std::string package;   // as served
    std::string signature; // the signature file as served
    bool serveSignature = true;
    std::string serialState;      // the loader's serial record beside the game before the run
    std::string localSerialState; // and in the local data folder
    bool moduleOnDisk = false;    // the engine module is already current beside the host
};

const char* const OldContent = "the file as it was before the run";
// A temporary file an earlier run left beside a package file: an accepted header removes it, a refused one
// leaves it alone.
const char16_t* const Leftover = u"game\\plain.cfg.zelto-new";
const char* const LeftoverContent = "bytes an earlier run never checked";

struct SignatureCase
{
    const char* name;
    std::function<std::optional<std::string>()> keys; // the "zoakey" value; none: not given
    SigningPlan signing;
    std::function<void(Publication&)> change; // after signing
    const char16_t* verdict;                  // null: the engine runs
    const char16_t* keptFile;       // the file that differs (null: the header was refused, empty: none)
    const char* keyError = nullptr; // the one line the error log holds about "zoakey" (null: none)
    const char* product = nullptr;  // the "zoaname" value; null: not given
};

// Cases print by name.
void PrintTo(const SignatureCase& c, std::ostream* out)
{
    *out << c.name;
}

const SignatureCase signatureCases[] = {
    {"signed", First, Plan(FirstKey()), nullptr, nullptr, nullptr},
    {"rotated", [] { return SecondKey().Base64Public() + ", " + First(); }, Plan(FirstKey()), nullptr,
     nullptr, nullptr},
    {"unsignedWithoutKey", [] { return std::nullopt; }, Plan(FirstKey()),
     [](Publication& p) { p.serveSignature = false; }, nullptr, nullptr},
    {"noSignatureFile", First, Plan(FirstKey()), [](Publication& p) { p.serveSignature = false; },
     u"no signature file", nullptr},
    {"wrongKey", First, Plan(SecondKey()), nullptr, u"not signed by any listed key", nullptr},
    {"badKeyText", [] { return std::string("not-a-key"); }, Plan(FirstKey()), nullptr,
     u"not signed by any listed key", nullptr,
     "[Loader] zoakey: no usable key in \"not-a-key\": every package is refused"},
    // A value without a usable key still asks for signed packages: it refuses every one, signed or not.
    {"emptyKeyListUnsigned", [] { return std::string(); }, Plan(FirstKey()),
     [](Publication& p) { p.serveSignature = false; }, u"no signature file", nullptr,
     "[Loader] zoakey: no usable key in \"\": every package is refused"},
    {"commaKeyList", [] { return std::string(","); }, Plan(FirstKey()), nullptr,
     u"not signed by any listed key", nullptr,
     "[Loader] zoakey: no usable key in \",\": every package is refused"},
    {"blankKeyList", [] { return std::string(" \t "); }, Plan(FirstKey()), nullptr,
     u"not signed by any listed key", nullptr,
     "[Loader] zoakey: no usable key in \" \t \": every package is refused"},
    {"truncated", First, Plan(FirstKey()), [](Publication& p) { p.signature.resize(100); },
     u"the signature file is not a signed manifest", nullptr},
    {"fileAndItsMd5Changed", First, Plan(FirstKey()),
     [](Publication& p)
     {
         // The plain entry's first byte, and the header's MD5 made to match it.
         PackageEntry& entry = HeaderOf(p.package).entries[3];
         p.package[entry.offset] ^= 1;
         Md5ToBytes(Md5(&p.package[entry.offset], entry.size), entry.digest);
     },
     u"the header differs from the signed manifest", nullptr},
    {"headerByteChanged", First, Plan(FirstKey()), [](Publication& p) { HeaderOf(p.package).textA[0] ^= 1; },
     u"the header differs from the signed manifest", nullptr},
    {"expired", First, Plan(FirstKey(), 5, 1577836800 /* 2020-01-01 */), nullptr,
     u"the signed manifest has expired", nullptr},
    {"olderSerial", First, Plan(FirstKey(), 4), [](Publication& p) { p.serialState = "5 demo\n"; },
     u"its serial is lower than one accepted before", nullptr},
    {"sameSerialAgain", First, Plan(FirstKey(), 5), [](Publication& p) { p.serialState = "5 demo\n"; },
     nullptr, nullptr},
    {"otherNameHigherSerial", First, Plan(FirstKey(), 1), [](Publication& p) { p.serialState = "9 other\n"; },
     nullptr, nullptr},
    // The serial rises per signing key, whatever cache name the package has: a release its key signed
    // before, packed under any name, is refused.
    {"olderSerialOfTheKey", First, Plan(FirstKey(), 4),
     [](Publication& p) { p.serialState = SerialLine(5, FirstKey()); },
     u"its serial is lower than one accepted before", nullptr},
    {"otherKeyHigherSerial", First, Plan(FirstKey(), 1),
     [](Publication& p) { p.serialState = SerialLine(9, SecondKey()); }, nullptr, nullptr},
    // The record is read as any editor may leave it, and from the local data folder as well as beside the
    // game, the higher of the two counting.
    {"olderSerialCrlf", First, Plan(FirstKey(), 4), [](Publication& p) { p.serialState = "5 demo\r\n"; },
     u"its serial is lower than one accepted before", nullptr},
    {"olderSerialAmidBlanks", First, Plan(FirstKey(), 4),
     [](Publication& p)
     { p.serialState = "\n# kept\r\n \t5 \t key:" + FirstKey().Base64Public() + "  \r\n\n"; },
     u"its serial is lower than one accepted before", nullptr},
    {"olderSerialInLocalRecord", First, Plan(FirstKey(), 4),
     [](Publication& p)
     {
         p.localSerialState = SerialLine(5, FirstKey());
         p.serialState = SerialLine(3, FirstKey());
     },
     u"its serial is lower than one accepted before", nullptr},
    // Lines the loader does not understand stay in the record it raises.
    {"unknownLinesKept", First, Plan(FirstKey(), 5),
     [](Publication& p) { p.serialState = "# written by hand\nnot a serial line\n3 other\n"; }, nullptr,
     nullptr},
    // A record too large to be ours is neither guessed at nor written over.
    {"oversizedRecord", First, Plan(FirstKey(), 5),
     [](Publication& p) { p.serialState = SerialLine(1, FirstKey()) + std::string(SerialRecordLimit, '#'); },
     u"the serial record cannot be read whole", nullptr},
    // A host that names its product takes no package signed for another.
    {"namedProduct", First, Plan(FirstKey()), nullptr, nullptr, nullptr, nullptr, "demo"},
    {"otherProduct", First, Plan(FirstKey()), nullptr, u"its cache name is not the product zoaname names",
     nullptr, nullptr, "other"},
    {"productNamedWithoutKey", [] { return std::nullopt; }, Plan(FirstKey()),
     [](Publication& p) { p.serveSignature = false; }, nullptr, nullptr, nullptr, "other"},
    {"fileDiffersFromManifest", First,
     Plan(FirstKey(), 5, 0, [](PackageManifest& m) { m.entrySha256[3][0] ^= 1; }), nullptr,
     u"a file differs from the signed manifest", u"plain.cfg"},
    {"currentModuleDiffersFromManifest", First,
     Plan(FirstKey(), 5, 0, [](PackageManifest& m) { m.entrySha256[0][0] ^= 1; }),
     [](Publication& p) { p.moduleOnDisk = true; }, u"a file differs from the signed manifest", u""},
};

class SignedPackage : public LoaderRoad, public ::testing::WithParamInterface<SignatureCase>
{
protected:
    // The demo package signed as the case says; the served copy and its signature are also written to
    // stage\served.zoa(.sig) for zoa-pack --verify.
    Publication Publish(const SignatureCase& c)
    {
        Publication publication;
        publication.package = BuildPackage(DemoFiles());
        publication.signature = SignatureFileOf(folder.Path(u"stage\\game.zoa").Text(), c.signing);
        if (c.change)
            c.change(publication);
        folder.WriteBytes(u"stage\\served.zoa", publication.package);
        if (publication.serveSignature)
            folder.WriteBytes(u"stage\\served.zoa.sig", publication.signature);
        return publication;
    }
};

// zoa-pack --verify's verdict on the package file `package` for the "zoakey" value `keys` and the "zoaname"
// value `product` (null: none), now, with the serial records at `places`.
SignatureVerdict Verify(const std::string& keys, const char* product, const String& package,
                        const Array<String>& places, String& detail)
{
    Array<PublicKey> keyList;
    String keyError;
    ParseKeyList(Utf8ToString(keys.c_str()), keyList, keyError);
    String productName = product != nullptr ? Utf8ToString(product) : String();
    return VerifyPackage(keyList, product != nullptr ? &productName : nullptr, package.Text(), UtcSeconds(),
                         places, detail);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The error log names a "zoakey" value without a usable key in one line, and says nothing of any other.
void ExpectKeyLog(const std::string& errorLog, const char* keyError)
{
    EXPECT_EQ(Occurrences(errorLog, "[Loader] zoakey:"), keyError != nullptr ? 1u : 0u) << errorLog;
    if (keyError != nullptr)
    {
        EXPECT_TRUE(Contains(errorLog, keyError)) << errorLog;
    }
}

} // namespace

TEST_P(SignedPackage, LoaderAndVerifyReachOneVerdict)
{
    const SignatureCase& c = GetParam();
    Publication publication = Publish(c);
    server.Serve("/game.zoa", publication.package);
    if (publication.serveSignature)
        server.Serve("/game.zoa.sig", publication.signature);
    ASSERT_TRUE(MakeDirectories(folder.Path(Game(u"levels").c_str()).Text()));
    for (const PackageFile& file : DemoFiles())
        folder.WriteBytes(Game(file.name.c_str()).c_str(), OldContent);
    folder.WriteBytes(Leftover, LeftoverContent);
    if (!publication.serialState.empty())
        folder.WriteBytes(GameRecord, publication.serialState);
    if (!publication.localSerialState.empty())
    {
        ASSERT_TRUE(MakeDirectories(folder.Path(u"local\\Zelto3D").Text()));
        folder.WriteBytes(LocalRecord, publication.localSerialState);
    }
    if (publication.moduleOnDisk)
        folder.WriteBytes(Game(u"zelto3d.zob").c_str(), folder.ReadBytes(EngineModulePath().Text()));

    // zoa-pack --verify, with the serials the loader recorded before the run.
    std::optional<std::string> keys = c.keys();
    String detail;
    SignatureVerdict verdict =
        Verify(keys.value_or(""), c.product, folder.Path(u"stage\\served.zoa"), SerialPlaces(), detail);

    Create();
    Setup(u"zoatimeout", "300");
    if (keys)
        Setup(u"zoakey", *keys);
    if (c.product != nullptr)
        Setup(u"zoaname", c.product);
    Setup(u"zoaurl", server.Url("/game.zoa"));
    const std::string unnamed = "[Loader] zoakey without zoaname: the host names no product";
    if (c.verdict == nullptr)
    {
        ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog() << ErrorLog();
        ExpectKeyLog(ErrorLog(), c.keyError);
        EXPECT_EQ(Occurrences(ErrorLog(), unnamed), keys && c.product == nullptr ? 1u : 0u) << ErrorLog();
        // The serial is recorded for its key in both places, beside every line that was there.
        std::string line = SerialLine(c.signing.serial, *c.signing.signer);
        EXPECT_EQ(Contains(folder.ReadBytes(LocalRecord), line), bool(keys)) << folder.ReadBytes(LocalRecord);
        EXPECT_EQ(Contains(folder.ReadBytes(GameRecord), line), bool(keys));
        EXPECT_TRUE(Contains(folder.ReadBytes(GameRecord), publication.serialState));
        for (const PackageFile& file : DemoFiles())
            EXPECT_EQ(GameFile(file.name.c_str()), file.bytes);
        EXPECT_FALSE(FileExists(folder.Path(Leftover).Text()));
        if (keys)
            EXPECT_EQ(verdict, SignatureVerdict::Accepted) << StringToUtf8(VerdictText(verdict));
        else
            EXPECT_TRUE(RequestsFor("/game.zoa.sig").empty()); // without a key nothing changes
        return;
    }
    std::string expected = "Signature check failed (" + StringToUtf8(c.verdict) + ")";
    ASSERT_TRUE(TickUntil([&] { return Contains(ErrorLog(), expected); })) << TraceLog() << ErrorLog();
    ExpectKeyLog(ErrorLog(), c.keyError);
    EXPECT_EQ(Occurrences(ErrorLog(), unnamed), c.product == nullptr ? 1u : 0u) << ErrorLog();
    // Refused, then tried again on the next URL (here the same one), and refused again the same way.
    ASSERT_TRUE(TickUntil(
        [&] { return Contains(TraceLog(), "Zoa not correct, try backup url: " + server.Url("/game.zoa")); }))
        << TraceLog();
    EXPECT_FALSE(Running());
    EXPECT_EQ(EngineCalls(), "") << "the engine never runs";
    // A refusal at the header leaves every file as it was; the file that differs is never written (the file
    // stage deletes a stale copy before it fetches the new one).
    for (const PackageFile& file : DemoFiles())
    {
        std::string now = GameFile(file.name.c_str());
        if (c.keptFile == nullptr)
        {
            EXPECT_EQ(now, OldContent) << StringToUtf8(file.name.c_str());
        }
        else if (file.name == c.keptFile)
        {
            EXPECT_NE(now, file.bytes) << StringToUtf8(file.name.c_str());
        }
    }
    if (c.keptFile == nullptr)
    {
        EXPECT_EQ(folder.ReadBytes(Leftover), LeftoverContent) << "a refused header touches nothing";
        EXPECT_EQ(folder.ReadBytes(GameRecord), publication.serialState) << "nor raises a serial";
        EXPECT_EQ(folder.ReadBytes(LocalRecord), publication.localSerialState);
    }
    EXPECT_EQ(Text(VerdictText(verdict)), Text(c.verdict)) << StringToUtf8(detail.Text());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedPackage, ::testing::ValuesIn(signatureCases),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) { return info.param.name; });

// The loader's header check and zoa-pack --verify refuse the same headers, signed or not, for the same
// reason: names that resolve to one file (case, "." steps, trailing dots) and names that leave the folder.
TEST_F(LoaderRoad, UnsafeSignedHeaderIsRefusedByLoaderAndVerifyAlike)
{
    struct Case
    {
        const char16_t* name; // of entry 3, beside the engine module as entry 0
        const char* reason;
    };
    const Case cases[] = {
        {u"ZELTO3D.ZOB", "file names zelto3d.zob and ZELTO3D.ZOB name the same file"},
        {u"./zelto3d.zob", "file names zelto3d.zob and ./zelto3d.zob name the same file"},
        {u"x/../zelto3d.zob", "file name x/../zelto3d.zob: it leaves the current directory"},
        {u"zelto3d.zob.", "file names zelto3d.zob and zelto3d.zob. name the same file"},
    };
    const String packagePath = folder.Path(u"stage\\game.zoa");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        std::string package = BuildPackage(DemoFiles());
        SetEntryName(package, 3, c.name);
        folder.WriteBytes(u"stage\\game.zoa", package);
        server.Serve("/game.zoa", package);
        server.Serve("/game.zoa.sig", SignatureFileOf(packagePath.Text(), Plan(FirstKey())));

        String detail;
        EXPECT_EQ(Text(VerdictText(Verify(First(), nullptr, packagePath, SerialPlaces(), detail))),
                  Text(VerdictText(SignatureVerdict::UnsafeHeader)));
        EXPECT_EQ(StringToUtf8(detail.Text()), c.reason);

        Create();
        Setup(u"zoatimeout", "300");
        Setup(u"zoakey", First());
        Setup(u"zoaurl", server.Url("/game.zoa"));
        ASSERT_TRUE(TickUntil(
            [&] { return Contains(ErrorLog(), std::string("[Loader] Unsafe package header: ") + c.reason); }))
            << ErrorLog();
        EXPECT_FALSE(Running());
        Delete();
    }
    EXPECT_EQ(EngineCalls(), "") << "the engine never runs";
}

// The serial accepted is recorded for its key, in the local data folder and beside the game: a later run of
// an older package its key signed is refused, under the same cache name or packed under another.
TEST_F(LoaderRoad, OlderSerialAfterANewerOneIsRefused)
{
    struct Run
    {
        const char16_t* cacheName;
        uint64_t serial;
        bool accepted;
    };
    const Run runs[] = {{u"demo", 7, true}, {u"demo", 6, false}, {u"old", 6, false}, {u"demo", 8, true}};
    const std::string refused = "Signature check failed (its serial is lower than one accepted before)";
    uint64_t highest = 0;
    for (const Run& run : runs)
    {
        SCOPED_TRACE(StringToUtf8(run.cacheName) + " " + std::to_string(run.serial));
        server.Serve("/game.zoa", BuildPackage(DemoFiles(), 2, run.cacheName));
        server.Serve("/game.zoa.sig",
                     SignatureFileOf(folder.Path(u"stage\\game.zoa").Text(), Plan(FirstKey(), run.serial)));
        Create(); // each run starts its logs afresh
        Setup(u"zoatimeout", "300");
        Setup(u"zoakey", First());
        Setup(u"zoaurl", server.Url("/game.zoa"));
        if (run.accepted)
        {
            ASSERT_TRUE(TickUntil([&] { return Running(); })) << TraceLog() << ErrorLog();
            highest = run.serial;
        }
        else
        {
            ASSERT_TRUE(TickUntil([&] { return Contains(ErrorLog(), refused); })) << ErrorLog();
            EXPECT_FALSE(Running());
        }
        Delete();
        EXPECT_EQ(folder.ReadBytes(GameRecord), SerialLine(highest, FirstKey()));
        EXPECT_EQ(folder.ReadBytes(LocalRecord), SerialLine(highest, FirstKey()));
    }
}
