/*
 * Computes SHA-256 digests of a package file as the loader sees it, builds a signed manifest from
 * them, and checks a package against its signature file. DigestPackage opens the file and runs a
 * callback. DigestHeader digests the fixed header bytes and parses them into PackageDigests, and
 * DigestEntries then streams each named entry through an unpacker into a digest. MakeManifest
 * copies those digests into a PackageManifest, which SignPackage signs into the signature file
 * beside the package. VerifyPackage runs the same digests, applies the loader's header check, and
 * then passes them to CheckManifest and EntryVouched.
 */
#include "tools/zoa-pack/PackageSigner.h"

#include "Common/ByteSink.h"
#include "Loader/Crypto.h"
#include "Loader/HeaderSafety.h"
#include "Loader/PackageFormat.h"
#include "Source/Common/StringEncoding.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/Decompress.h"
#include "Source/Platform/File.h"
#include "Source/Platform/FileAccess.h"

#include <cstring>

namespace Zelto
{

namespace
{

// The header bytes and each used entry's unpacked content of a package file, as the loader sees them.
struct PackageDigests
{
    // Parsed from the same bytes as headerDigest; its entry names decide which slots of `entries`
    // are filled.
    PackageHeader header{};
    Sha256Digest headerDigest;
    // Indexed like header.entries; only slots whose entry has a name are set, and the rest keep
    // their default value.
    Sha256Digest entries[PackageEntryCount];
};

// Reads exactly `count` bytes, and a short read counts as a failure; with a count of 0 the buffer
// is resized and the seek done, but nothing is read.
bool ReadBytes(File& file, uint64_t offset, uint32_t count, DataBuffer& bytes)
{
    uint32_t read = 0;
    return bytes.Resize(count) && file.Seek(int64_t(offset)) &&
           (count == 0 || (file.Read(bytes.Data(), count, &read) && read == count));
}

// Bounds memory whatever the entry size: a 2.5 MiB entry, for example, is read as 1 MiB, 1 MiB and
// 0.5 MiB.
constexpr uint32_t ReadPieceBytes = 1u << 20; // an entry is read in pieces of this size

// Reads `count` bytes of `file` from `offset` in pieces and hands each to `take`; false when they cannot be
// read.
template <typename Take> bool ReadPieces(File& file, uint64_t offset, uint32_t count, Take take)
{
    DataBuffer piece;
    if (!piece.Allocate(ReadPieceBytes) || !file.Seek(int64_t(offset)))
        return false;
    // A short read fails the whole call even though `take` may already have seen earlier pieces,
    // so callers must treat the partial result as void.
    for (uint32_t left = count; left != 0;)
    {
        uint32_t want = left < ReadPieceBytes ? left : ReadPieceBytes;
        uint32_t read = 0;
        if (!file.Read(piece.Data(), want, &read) || read != want)
            return false;
        take(piece.Data(), read);
        left -= read;
    }
    return true;
}

// Bytes that go into a SHA-256 as they come.
class Sha256Sink : public ByteSink
{
public:
    // Always returns true, so this sink never stops the stream that feeds it.
    bool Take(const uint8_t* bytes, uint32_t count) override
    {
        digest.Update(bytes, count);
        return true;
    }
    Sha256Stream digest;
};

// The SHA-256 of an entry's content as the loader unpacks it, in fixed memory whatever its size. A block that
// does not unpack is digested as it is, and matches nothing signed.
bool DigestEntry(File& file, const PackageEntry& entry, Sha256Digest& digest)
{
    UnpackStream unpacker;
    Sha256Sink unpacked;
    unpacker.Start(unpacked, entry.size);
    // Becomes false at the first piece the unpacker refuses, and the && keeps later pieces from
    // reaching it; the file is still read to its end, so a read error stays distinct from bad
    // packing.
    bool unpacking = true;
    if (!ReadPieces(file, entry.offset, entry.size,
                    [&](const uint8_t* bytes, uint32_t count)
                    { unpacking = unpacking && unpacker.Take(bytes, count); }))
        return false;
    // Finish is asked only if every piece was taken.
    if (unpacking && unpacker.Finish())
    {
        digest = unpacked.digest.Finish();
        return true;
    }
    // The fallback rereads the stored bytes from the entry's offset and digests them raw. It
    // returns true whenever they can be read, so a block that does not unpack still yields a
    // digest.
    Sha256Sink packed;
    bool read = ReadPieces(file, entry.offset, entry.size,
                           [&](const uint8_t* bytes, uint32_t count) { packed.Take(bytes, count); });
    digest = packed.digest.Finish();
    return read;
}

bool DigestHeader(File& file, const char16_t* path, PackageDigests& digests, String& error)
{
    DataBuffer bytes;
    if (!ReadBytes(file, 0, PackageHeaderSize, bytes))
    {
        error = Format(u"cannot read the %u header bytes of \"%ls\"", PackageHeaderSize, path);
        return false;
    }
    // Covers all PackageHeaderSize bytes, whatever version the header claims.
    digests.headerDigest = Sha256(bytes.Data(), bytes.Size());
    ReadFetchedHeader(bytes, digests.header);
    return true;
}

bool DigestEntries(File& file, const char16_t* path, PackageDigests& digests, String& error)
{
    for (uint32_t i = 0; i < PackageEntryCount; ++i)
    {
        const PackageEntry& entry = digests.header.entries[i];
        // Unnamed entries are skipped; the first entry that cannot be read stops the loop with its
        // index in the error.
        if (entry.name[0] != 0 && !DigestEntry(file, entry, digests.entries[i]))
        {
            error = Format(u"cannot read entry %u of \"%ls\"", i, path);
            return false;
        }
    }
    return true;
}

// Runs `digest(file)` on the package at `path`, opened for it and closed again on every path.
template <typename Digest> bool DigestPackage(const char16_t* path, String& error, Digest digest)
{
    File file;
    if (!file.OpenRead(path))
    {
        // A file that cannot be opened gets the same message as a short header read.
        error = Format(u"cannot read the %u header bytes of \"%ls\"", PackageHeaderSize, path);
        return false;
    }
    bool digested = digest(file);
    // Closed whether the callback succeeded or not.
    file.Close();
    return digested;
}

bool LoadSecretKey(const char16_t* path, uint8_t secretKey[SecretKeySize], String& error)
{
    DataBuffer bytes;
    // The file is taken as UTF-8 base64 text; a load failure and a decode failure get one message.
    if (!LoadFile(bytes, path) ||
        !FromBase64(Utf8ToString(reinterpret_cast<const char*>(bytes.Data()), int32_t(bytes.Size())),
                    secretKey, SecretKeySize))
    {
        error = Format(u"\"%ls\" is not a secret key file of zoa-pack --keygen", path);
        return false;
    }
    return true;
}

} // namespace

bool MakeKeyFile(const char16_t* path, std::string& publicKey, String& error)
{
    // Checked before any key is made, so an existing key file is left untouched.
    if (FileExists(path))
    {
        error = Format(u"\"%ls\" exists: a key file is never replaced", path);
        return false;
    }
    PublicKey key;
    uint8_t secretKey[SecretKeySize];
    if (!MakeKeyPair(key, secretKey))
    {
        error = u"cannot make a key pair";
        return false;
    }
    std::string text = Base64(secretKey, SecretKeySize) + "\n";
    // The raw secret is wiped once encoded, although `text` still holds its base64 form.
    std::memset(secretKey, 0, sizeof secretKey);
    // The file is restricted while still empty, so the key is never readable by others.
    File file;
    // The && chain stops at the first failure, so if the restriction fails, no key bytes are
    // written.
    bool written =
        file.Create(path) && RestrictToOwner(path) && file.Write(text.data(), uint32_t(text.size()));
    file.Close();
    if (!written)
    {
        // The partial file is removed, so a retry is not refused by the exists check above.
        DeleteFileAt(path);
        error = Format(u"cannot write the key file \"%ls\"", path);
        return false;
    }
    publicKey = Base64(key.bytes, PublicKeySize);
    return true;
}

bool MakeManifest(const char16_t* path, uint64_t serial, int64_t expires, PackageManifest& manifest,
                  String& error)
{
    PackageDigests digests;
    if (!DigestPackage(path, error,
                       [&](File& file) {
                           return DigestHeader(file, path, digests, error) &&
                                  DigestEntries(file, path, digests, error);
                       }))
        return false;
    // Zeroing first gives unused entry slots and any padding fixed zero bytes, so the signed bytes
    // depend only on the digests, serial and expiry.
    std::memset(&manifest, 0, sizeof manifest);
    std::memcpy(manifest.magic, ManifestMagic, sizeof ManifestMagic);
    manifest.formatVersion = ManifestFormatVersion;
    manifest.serial = serial;
    manifest.expires = expires;
    std::memcpy(manifest.headerSha256, digests.headerDigest.bytes, Sha256Size);
    // Only named entries get a digest; the other slots stay zero from the memset.
    for (uint32_t i = 0; i < PackageEntryCount; ++i)
        if (digests.header.entries[i].name[0] != 0)
            std::memcpy(manifest.entrySha256[i], digests.entries[i].bytes, Sha256Size);
    return true;
}

bool SignPackage(const char16_t* packagePath, const char16_t* keyPath, uint64_t serial, int64_t expires,
                 String& error)
{
    uint8_t secretKey[SecretKeySize];
    PackageManifest manifest;
    if (!LoadSecretKey(keyPath, secretKey, error) ||
        !MakeManifest(packagePath, serial, expires, manifest, error))
        return false;
    uint8_t signatureFile[SignatureFileSize];
    // The signature file layout is the manifest bytes followed by the signature over exactly those
    // bytes.
    std::memcpy(signatureFile, &manifest, sizeof manifest);
    SignMessage(&manifest, sizeof manifest, secretKey, signatureFile + sizeof manifest);
    std::memset(secretKey, 0, sizeof secretKey);
    String path = Format(u"%ls%ls", packagePath, SignatureSuffix);
    // The file is written to "<sig>.new" and then moved over the old one, so an existing signature
    // file is replaced in one step; on failure the temporary file is deleted.
    String temporary = Format(u"%ls.new", path.Text());
    if (!SaveFile(temporary.Text(), signatureFile, SignatureFileSize) ||
        !MoveFileOver(temporary.Text(), path.Text()))
    {
        DeleteFileAt(temporary.Text());
        error = Format(u"cannot write \"%ls\"", path.Text());
        return false;
    }
    return true;
}

SignatureVerdict VerifyPackage(const Array<PublicKey>& keys, const String* product,
                               const char16_t* packagePath, int64_t now, const Array<String>& serialPlaces,
                               String& detail)
{
    PackageDigests digests;
    String signaturePath = Format(u"%ls%ls", packagePath, SignatureSuffix);
    // Starts as the signature path, which a read error inside DigestPackage overwrites.
    detail = signaturePath;
    String unsafe;
    bool safe = true;
    // The loader's header check comes first, as in the loader; an unsafe header's ranges are never read.
    if (!DigestPackage(packagePath, detail,
                       [&](File& file)
                       {
                           if (!DigestHeader(file, packagePath, digests, detail))
                               return false;
                           safe = IsHeaderSafe(digests.header, unsafe);
                           // For an unsafe header the callback returns true without reading any
                           // entry, so control reaches the UnsafeHeader branch below.
                           return !safe || DigestEntries(file, packagePath, digests, detail);
                       }))
        return SignatureVerdict::HeaderDiffers;
    if (!safe)
    {
        detail = unsafe;
        return SignatureVerdict::UnsafeHeader;
    }
    DataBuffer signatureFile;
    // A missing signature file is passed as null data, and CheckManifest gives the verdict for
    // that case.
    bool present = LoadFile(signatureFile, signaturePath.Text());
    String cacheName = PackageText(digests.header.cacheName);
    SerialRecords serials(serialPlaces);
    PackageManifest manifest;
    PublicKey signer;
    SignatureVerdict verdict =
        CheckManifest(present ? signatureFile.Data() : nullptr, signatureFile.Size(),
                      {keys, digests.headerDigest, cacheName, product, now, serials}, manifest, signer);
    if (verdict == SignatureVerdict::UnreadableSerialRecord)
        detail = serials.Unreadable();
    // Runs only while the verdict is Accepted; the first named entry the manifest does not vouch
    // for turns it into FileDiffers, names that entry in `detail` and ends the loop.
    for (uint32_t i = 0; i < PackageEntryCount && verdict == SignatureVerdict::Accepted; ++i)
    {
        const PackageEntry& entry = digests.header.entries[i];
        if (entry.name[0] != 0 && !EntryVouched(manifest, i, digests.entries[i]))
        {
            detail = PackageText(entry.name);
            verdict = SignatureVerdict::FileDiffers;
        }
    }
    return verdict;
}

} // namespace Zelto
