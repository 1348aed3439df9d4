// The small fetches before the files (the header, the signature file) have a deadline for the whole of each:
// the header time-out. A server that sends a few bytes and then trickles or stalls holds the URL no longer
// than one that never answers, and the next URL is tried.
#include "LoaderRoadFixture.h"

#include "Loader/Crypto.h"

using namespace Zelto;

TEST_F(LoaderRoad, StalledSmallFetchesMoveToTheNextUrl)
{
    PublicKey key;
    uint8_t secret[SecretKeySize];
    ASSERT_TRUE(MakeKeyPair(key, secret));
    struct Case
    {
        const char* name;
        const char* stalled; // the resource that sends 10 bytes, then nothing
        bool signedPackages;
        const char* logged;
    } cases[] = {
        {"header", "/slow.zoa", false, "Download zoa header failed, try backup url: "},
        {"signature file", "/slow.zoa.sig", true, "Signature check failed (no signature file)"},
    };
    std::string package = BuildPackage(DemoFiles());
    server.Serve("/slow.zoa", package);
    server.Serve("/slow.zoa.sig", std::string(200, 's'));
    server.Serve("/good.zoa", package);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer::Reply stall;
        stall.stallAfter = 10;
        server.Script(c.stalled, stall, 1);
        Create();
        if (c.signedPackages)
            Setup(u"zoakey", Base64(key.bytes, PublicKeySize));
        Setup(u"zoatimeout", "1000");
        Setup(u"zoaurl", server.Url("/slow.zoa") + "|" + server.Url("/good.zoa"));
        EXPECT_TRUE(TickUntil([&] {
            return TraceLog().find(c.logged) != std::string::npos && !RequestsFor("/good.zoa").empty();
        })) << TraceLog();
        Delete();
        server.ReleaseStalls();
    }
}
