// The checks of a signed package, shared by the loader and `zoa-pack --verify` so that both come to the same
// verdict: the signature file's form, its signature by one of the listed keys, the header's digest, the
// product it is for, the expiry, the serial against the highest its key signed before, and each file's
// content.
#pragma once

#include "Common/Array.h"
#include "Common/PackageManifest.h"
#include "Common/String.h"
#include "Loader/Crypto.h"
#include "Loader/SerialRecords.h"

#include <cstdint>

namespace Zelto
{

// One row per verdict: its name and the text that names the failed check in every message. The loader reports
// an unsafe header as its header stage always has ("Unsafe package header: WHY"); zoa-pack --verify, which
// runs that check first as well, reports it as a verdict.
#define ZELTO_SIGNATURE_VERDICTS(X)                                                                          \
    X(Accepted, u"accepted")                                                                                 \
    X(UnsafeHeader, u"unsafe package header")                                                                \
    X(NoSignatureFile, u"no signature file")                                                                 \
    X(MalformedSignatureFile, u"the signature file is not a signed manifest")                                \
    X(UnknownKey, u"not signed by any listed key")                                                           \
    X(HeaderDiffers, u"the header differs from the signed manifest")                                         \
    X(OtherProduct, u"its cache name is not the product zoaname names")                                      \
    X(Expired, u"the signed manifest has expired")                                                           \
    X(UnreadableSerialRecord, u"the serial record cannot be read whole")                                     \
    X(OlderSerial, u"its serial is lower than one accepted before")                                          \
    X(UnrecordedSerial, u"its serial cannot be recorded")                                                    \
    X(FileDiffers, u"a file differs from the signed manifest")

enum class SignatureVerdict : uint8_t
{
#define ZELTO_VERDICT_ENUM(name, text) name,
    ZELTO_SIGNATURE_VERDICTS(ZELTO_VERDICT_ENUM)
#undef ZELTO_VERDICT_ENUM
};

const char16_t* VerdictText(SignatureVerdict verdict);

// "zoakey": base64 public keys separated by ",". False when any piece is not a key (the good ones are kept)
// or when no piece is: a list without a usable key still asks for signed packages, so it refuses every one.
bool ParseKeyList(const String& text, Array<PublicKey>& keys, String& error);

// What a signature file is checked against besides its own bytes.
struct ManifestContext
{
    const Array<PublicKey>& keys;     // "zoakey"
    const Sha256Digest& headerDigest; // of the header bytes fetched
    const String& cacheName;          // the header's
    const String* product;            // "zoaname"; null: the host names none and any cache name passes
    int64_t now;                      // seconds since 1970 UTC
    const SerialRecords& serials;     // what was accepted before
};

// The signature file as fetched (`bytes` null: there was none) in `context`. On acceptance `manifest` holds
// what the publisher signed and `signer` the listed key that signed it, whose serial is to be raised.
SignatureVerdict CheckManifest(const uint8_t* bytes, uint32_t count, const ManifestContext& context,
                               PackageManifest& manifest, PublicKey& signer);

// One entry's unpacked content against an accepted manifest.
bool EntryVouched(const PackageManifest& manifest, uint32_t entry, const Sha256Digest& content);

} // namespace Zelto
