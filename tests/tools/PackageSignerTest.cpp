// zoa-pack's signing tools: a key file readable by its owner only and never replaced, a signature file that
// the loader's checks accept with the key file's public key, dates as UTC, the digests that `sha256sum`
// prints, and key lists as "zoakey" gives them.
#include "tools/zoa-pack/PackageSigner.h"

#include "Loader/Crypto.h"
#include "Loader/ManifestCheck.h"
#include "Source/Common/StringEncoding.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/File.h"
#include "Source/Platform/System.h"
#include "support/TempDirectory.h"
#include "support/Text.h"
#include "tools/zoa-pack/PackageWriter.h"
#include "tools/zoa-pack/SigningOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace Zelto;

namespace
{

std::string Hex(const Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest.bytes)
        text += std::string{digits[byte >> 4], digits[byte & 15]};
    return text;
}

} // namespace

TEST(PackageSigner, KeyFileSignatureAndVerifyAgree)
{
    TempDirectory folder;
    std::string publicKey;
    String error;
    ASSERT_TRUE(MakeKeyFile(folder.Path(u"secret.key").Text(), publicKey, error))
        << StringToUtf8(error.Text());
    PublicKey decoded;
    EXPECT_TRUE(FromBase64(Utf8ToString(publicKey.c_str()), decoded.bytes, PublicKeySize)) << publicKey;
#ifndef _WIN32
    std::filesystem::perms perms = std::filesystem::status(folder.Native(u"secret.key")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // A second key never replaces the first.
    std::string secret = folder.ReadBytes(u"secret.key");
    std::string otherKey;
    EXPECT_FALSE(MakeKeyFile(folder.Path(u"secret.key").Text(), otherKey, error));
    EXPECT_EQ(folder.ReadBytes(u"secret.key"), secret);

    folder.WriteBytes(u"engine.bin", std::string(3000, 'e'));
    PackagePlan plan;
    plan.cacheName = u"demo";
    plan.inputs.push_back({folder.Path(u"engine.bin"), u"zelto3d.zob", Packing::Lzma});
    ASSERT_TRUE(WritePackage(plan, folder.Path(u"game.zoa").Text(), error)) << StringToUtf8(error.Text());
    ASSERT_TRUE(SignPackage(folder.Path(u"game.zoa").Text(), folder.Path(u"secret.key").Text(), 12, 0, error))
        << StringToUtf8(error.Text());
    std::string signature = folder.ReadBytes(u"game.zoa.sig");
    ASSERT_EQ(signature.size(), SignatureFileSize);
    PackageManifest manifest;
    std::memcpy(&manifest, signature.data(), sizeof manifest);
    EXPECT_EQ(manifest.serial, 12u);
    // Entry 0 is vouched for by the digest of its unpacked bytes, as `sha256sum` prints it.
    Sha256Digest entry;
    std::memcpy(entry.bytes, manifest.entrySha256[0], Sha256Size);
    EXPECT_EQ(Hex(entry), "138988658ac3ce47c78ceef9c9fa534360fcb5ecc798e5e36d5d976d9ba9a164");

    Array<PublicKey> keys;
    keys.Add(decoded);
    String detail;
    EXPECT_EQ(
        VerifyPackage(keys, nullptr, folder.Path(u"game.zoa").Text(), UtcSeconds(), Array<String>(), detail),
        SignatureVerdict::Accepted)
        << StringToUtf8(detail.Text());
}

TEST(PackageSigner, UtcDates)
{
    struct Case
    {
        const char* text;
        bool valid;
        int64_t seconds;
    } cases[] = {
        {"1970-01-01", true, 0},
        {"2020-01-01", true, 1577836800},
        {"2024-02-29T12:30:15Z", true, 1709209815},
        {"2027-06-30T12:00", true, 1814356800},
        {"2027-13-01", false, 0},
        {"2027-06-30X", false, 0},
        {"tomorrow", false, 0},
        {"1969-12-31", false, 0},
        // Days the calendar does not have are refused, never moved into the next month.
        {"2027-02-31", false, 0},
        {"2027-02-29", false, 0},
        {"2027-04-31T10:00Z", false, 0},
        {"2100-02-29", false, 0},
        {"2028-02-29", true, 1835395200},
        {"2000-02-29", true, 951782400},
        {"2027-12-31T23:59:59Z", true, 1830297599},
    };
    for (const Case& c : cases)
    {
        int64_t seconds = -1;
        EXPECT_EQ(ParseUtcDate(c.text, seconds), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

// What the signature file cannot say as given is refused with the reason, never changed into another value.
TEST(PackageSigner, SigningOptionsRefuseWhatASignatureFileCannotSay)
{
    struct Case
    {
        const char16_t* option;
        const char* value;
        const char16_t* error; // null: taken
        uint64_t serial;
        int64_t expires;
    } cases[] = {
        {u"--serial", "2027061501", nullptr, 2027061501, 0},
        {u"--serial", "18446744073709551615", nullptr, UINT64_MAX, 0},
        {u"--serial", "18446744073709551616",
         u"--serial takes a whole number up to 18446744073709551615, not \"18446744073709551616\"", 0, 0},
        {u"--serial", "1234567890123456789012345",
         u"--serial takes a whole number up to 18446744073709551615, not \"1234567890123456789012345\"", 0,
         0},
        {u"--serial", "-5", u"--serial takes a whole number, not \"-5\"", 0, 0},
        {u"--serial", "", u"--serial takes a whole number, not \"\"", 0, 0},
        {u"--expires", "1970-01-02", nullptr, 0, 86400},
        {u"--expires", "1970-01-01T00:00:01Z", nullptr, 0, 1},
        // 0 is how a signature file says "never expires".
        {u"--expires", "1970-01-01",
         u"--expires \"1970-01-01\" is 1970-01-01T00:00:00Z, which a signature file reads as \"never "
         u"expires\": "
         u"leave --expires out for no expiry",
         0, 0},
        {u"--expires", "1970-01-01T00:00:00Z",
         u"--expires \"1970-01-01T00:00:00Z\" is 1970-01-01T00:00:00Z, which a signature file reads as "
         u"\"never "
         u"expires\": leave --expires out for no expiry",
         0, 0},
        {u"--expires", "2027-02-31",
         u"--expires takes a UTC date such as 2027-06-30 or 2027-06-30T12:00:00Z, not \"2027-02-31\"", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Signing signing;
        String error;
        EXPECT_TRUE(ParseSigningOption(c.option, c.value, signing, error));
        EXPECT_EQ(Text(error), std::u16string(c.error != nullptr ? c.error : u""));
        if (c.error == nullptr)
        {
            EXPECT_EQ(signing.serial, c.serial);
            EXPECT_EQ(signing.expires, c.expires);
        }
    }
    Signing signing;
    String error;
    EXPECT_FALSE(ParseSigningOption(u"--cache-name", "demo", signing, error));
}

// A signature names the product it is for: --sign takes --name, which must be the cache name the package
// gets, so that a package packed under another name (an older release, another game) is never signed by
// mistake for the hosts of this one.
TEST(PackageSigner, SigningNamesTheProduct)
{
    struct Case
    {
        const char* key;       // --sign, null: not given
        const char* name;      // --name, null: not given
        const char16_t* error; // null: taken
    } cases[] = {
        {"release.key", "game", nullptr},
        {nullptr, nullptr, nullptr},
        {"release.key", nullptr,
         u"--sign needs --name NAME, the product the signature is for (the hosts' \"zoaname\"), "
         u"which must be the package's cache name \"game\""},
        {"release.key", "game-2027061501",
         u"--name \"game-2027061501\" is not the package's cache name \"game\": "
         u"a host that names its product \"game-2027061501\" would refuse it "
         u"(give --cache-name game-2027061501)"},
        {"release.key", "Game",
         u"--name \"Game\" is not the package's cache name \"game\": "
         u"a host that names its product \"Game\" would refuse it (give --cache-name Game)"},
        {nullptr, "game", u"--name names the product of a signature: it goes with --sign"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key != nullptr ? c.key : "-") + " " + (c.name != nullptr ? c.name : "-"));
        Signing signing;
        String error;
        if (c.key != nullptr)
        {
            EXPECT_TRUE(ParseSigningOption(u"--sign", c.key, signing, error));
        }
        if (c.name != nullptr)
        {
            EXPECT_TRUE(ParseSigningOption(u"--name", c.name, signing, error));
        }
        EXPECT_EQ(CheckSigningName(signing, u"game", error), c.error == nullptr);
        EXPECT_EQ(Text(error), std::u16string(c.error != nullptr ? c.error : u""));
    }
}

TEST(PackageSigner, KeyListsAsZoakeyGivesThem)
{
    PublicKey first;
    PublicKey second;
    uint8_t secret[SecretKeySize];
    ASSERT_TRUE(MakeKeyPair(first, secret));
    ASSERT_TRUE(MakeKeyPair(second, secret));
    std::string a = Base64(first.bytes, PublicKeySize);
    std::string b = Base64(second.bytes, PublicKeySize);
    struct Case
    {
        std::string text;
        bool allKeys;
        uint32_t keys;
    } cases[] = {
        {a, true, 1},
        {" " + a + " , " + b + " ", true, 2},
        {a + ",", true, 1},
        {a.substr(0, a.size() - 1), true, 1}, // without its padding
        {a.substr(0, 40), false, 0},          // too short
        {a + "," + a + "AAAA", false, 1},     // too long
        {"not base64!", false, 0},
        // No usable key at all is an error of its own: such a list refuses every package.
        {"", false, 0},
        {",", false, 0},
        {" \t , ", false, 0},
    };
    for (const Case& c : cases)
    {
        Array<PublicKey> keys;
        String error;
        EXPECT_EQ(ParseKeyList(Utf8ToString(c.text.c_str()), keys, error), c.allKeys) << c.text;
        EXPECT_EQ(keys.Length(), c.keys) << c.text;
        if (c.keys == 0)
        {
            EXPECT_EQ(Text(error), Text(Format(u"no usable key in \"%ls\": every package is refused",
                                               Utf8ToString(c.text.c_str()).Text())));
        }
    }
}
