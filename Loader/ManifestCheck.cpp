// The checks of a signed package, shared with zoa-pack --verify.
#include "Loader/ManifestCheck.h"

#include "Source/Common/StringFormatter.h"

#include <cstring>

namespace Zelto
{

namespace
{

bool IsZero(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

const char16_t* VerdictText(SignatureVerdict verdict)
{
    static const char16_t* const texts[] = {
#define ZELTO_VERDICT_TEXT(name, text) text,
        ZELTO_SIGNATURE_VERDICTS(ZELTO_VERDICT_TEXT)
#undef ZELTO_VERDICT_TEXT
    };
    return texts[uint32_t(verdict)];
}

bool ParseKeyList(const String& text, Array<PublicKey>& keys, String& error)
{
    Array<String> pieces;
    Split(text.Text(), pieces, u",", u" \t\r\n");
    bool allKeys = true;
    for (const String& piece : pieces)
    {
        if (piece.IsEmpty())
            continue;
        PublicKey key;
        if (FromBase64(piece, key.bytes, PublicKeySize))
            keys.Add(key);
        else
        {
            error = Format(u"\"%ls\" is not the base64 form of a 32-byte public key", piece.Text());
            allKeys = false;
        }
    }
    if (keys.Length() == 0)
        error = Format(u"no usable key in \"%ls\": every package is refused", text.Text());
    return allKeys && keys.Length() != 0;
}

// In the order of the table: the form, who signed it, what it names and for which product, then when and
// which serial.
SignatureVerdict CheckManifest(const uint8_t* bytes, uint32_t count, const ManifestContext& context,
                               PackageManifest& manifest, PublicKey& signer)
{
    if (bytes == nullptr)
        return SignatureVerdict::NoSignatureFile;
    if (count != SignatureFileSize)
        return SignatureVerdict::MalformedSignatureFile;
    std::memcpy(&manifest, bytes, sizeof manifest);
    if (std::memcmp(manifest.magic, ManifestMagic, sizeof ManifestMagic) != 0 ||
        manifest.formatVersion != ManifestFormatVersion)
        return SignatureVerdict::MalformedSignatureFile;
    const uint8_t* signature = bytes + sizeof manifest;
    const PublicKey* signedBy = nullptr;
    for (const PublicKey& key : context.keys)
        if (signedBy == nullptr && VerifySignature(bytes, sizeof manifest, signature, key))
            signedBy = &key;
    if (signedBy == nullptr)
        return SignatureVerdict::UnknownKey;
    signer = *signedBy;
    if (std::memcmp(manifest.headerSha256, context.headerDigest.bytes, Sha256Size) != 0)
        return SignatureVerdict::HeaderDiffers;
    // The cache name is the signed header's from here on: the key's owner said which product this is.
    if (context.product != nullptr && !context.cacheName.Equals(context.product->Text()))
        return SignatureVerdict::OtherProduct;
    if (manifest.expires != 0 && context.now >= manifest.expires)
        return SignatureVerdict::Expired;
    if (!context.serials.Unreadable().IsEmpty())
        return SignatureVerdict::UnreadableSerialRecord;
    if (manifest.serial < context.serials.Highest(signer, context.cacheName))
        return SignatureVerdict::OlderSerial;
    return SignatureVerdict::Accepted;
}

// An entry the publisher left out (all zero) vouches for nothing.
bool EntryVouched(const PackageManifest& manifest, uint32_t entry, const Sha256Digest& content)
{
    const uint8_t* expected = manifest.entrySha256[entry];
    return entry < PackageEntryCount && !IsZero(expected, Sha256Size) &&
           std::memcmp(expected, content.bytes, Sha256Size) == 0;
}

} // namespace Zelto
