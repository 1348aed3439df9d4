// Signed packages: with a key set by "zoakey", a header that passed the other checks is accepted only when
// the signature file beside the package (its URL with ".sig" appended) is a manifest signed by a listed key
// that names exactly this header, whose cache name is the product "zoaname" names (when the host names one),
// has not expired and has no serial older than one its key signed before, and once that serial is recorded.
// Each fetched file must then have its signed digest before it replaces the file on disk, and the engine
// module on disk before it is loaded. Without a key nothing here is asked for.
#include "Loader/Zelto3DLoader.h"

#include "Common/Log.h"
#include "Loader/ManifestCheck.h"
#include "Loader/PackageFormat.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/AtomicFloat.h"
#include "Source/Platform/System.h"
#include "Source/Platform/WebDownload.h"

namespace Zelto
{

void Zelto3DLoader::SetupSigningKeys(const String& value)
{
    trust.keys.Clear();
    String error;
    if (!ParseKeyList(value, trust.keys, error))
        LogError(u"[Loader] zoakey: %ls", error.Text());
    // Any value asks for signed packages, one without a usable key too (which then refuses every package),
    // and a key once set is never lifted: a later value replaces the keys, but every package stays checked.
    trust.required = true;
    PrintTrace(u"[Loader] Signed packages only: %u listed keys", trust.keys.Length());
}

// A host that names its product takes no package its key signed for another (an older release packed under
// another name, another game signed with the same key).
void Zelto3DLoader::SetupProductName(const String& value)
{
    trust.product = value;
    trust.productNamed = true;
    PrintTrace(u"[Loader] Signed packages of product %ls only", value.Text());
}

void Zelto3DLoader::CheckPackageSignature()
{
    trust.inForce = false;
    if (!trust.required)
    {
        AcceptHeader();
        return;
    }
    // Hosts from before "zoaname" keep working: the serial still only rises per key, but nothing ties the
    // package to a product.
    if (!trust.productNamed && !trust.unnamedLogged)
    {
        LogError(
            u"[Loader] zoakey without zoaname: the host names no product, so a package signed by a listed "
            u"key is taken under any cache name");
        trust.unnamedLogged = true;
    }
    String url = Format(u"%ls%ls", urls[int32_t(urlIndex)].Text(), SignatureSuffix);
    // One byte more than a signature file holds, so that a longer file shows as one.
    download = StartDownload(&downloadProgress, url.Text(), &trust.signatureFile, 0,
                             int32_t(SignatureFileSize + 1), PackageHandle(), u"");
    trust.fetching = download != nullptr;
    headerStart = MillisecondClock(); // the signature file gets a time-out window of its own
    if (!trust.fetching)
        RefuseSignature(VerdictText(SignatureVerdict::NoSignatureFile), url);
}

// A signature file that does not arrive whole within the header's time-out (missing, refused, unreachable,
// trickling) is none.
void Zelto3DLoader::SignatureTick()
{
    float received = AtomicLoadFloat(&downloadProgress);
    if (received < 1.0f)
    {
        if (HeaderWindowPassed())
        {
            StopDownload();
            RefuseSignature(VerdictText(SignatureVerdict::NoSignatureFile),
                            Format(u"%ls%ls", urls[int32_t(urlIndex)].Text(), SignatureSuffix));
        }
        return;
    }
    StopDownload();
    JudgeSignature();
}

void Zelto3DLoader::JudgeSignature()
{
    String cacheName = PackageText(header.cacheName);
    SerialRecords serials(SerialRecordPlaces());
    PublicKey signer;
    SignatureVerdict verdict =
        CheckManifest(trust.signatureFile.Data(), trust.signatureFile.Size(),
                      {trust.keys, trust.headerDigest, cacheName,
                       trust.productNamed ? &trust.product : nullptr, UtcSeconds(), serials},
                      trust.manifest, signer);
    trust.signatureFile.Reset();
    String url = Format(u"%ls%ls", urls[int32_t(urlIndex)].Text(), SignatureSuffix);
    if (verdict == SignatureVerdict::UnreadableSerialRecord)
        LogError(u"[Loader] Cannot read the serial record %ls whole: it is left as it is",
                 serials.Unreadable().Text());
    // A serial that no place holds would let the release before it in next time: such a package is refused.
    if (verdict == SignatureVerdict::Accepted)
    {
        String failed;
        if (!serials.Raise(signer, trust.manifest.serial, failed))
        {
            LogError(u"[Loader] Cannot record serial %llu of %ls in %ls",
                     (unsigned long long)trust.manifest.serial, cacheName.Text(), failed.Text());
            verdict = SignatureVerdict::UnrecordedSerial;
        }
        else if (!failed.IsEmpty())
            PrintTrace(u"[Loader] Serial %llu not recorded in %ls (held elsewhere)",
                       (unsigned long long)trust.manifest.serial, failed.Text());
    }
    if (verdict != SignatureVerdict::Accepted)
    {
        RefuseSignature(VerdictText(verdict), url);
        return;
    }
    PrintTrace(u"[Loader] Signature accepted: %ls, serial %llu", url.Text(),
               (unsigned long long)trust.manifest.serial);
    trust.inForce = true;
    AcceptHeader();
}

void Zelto3DLoader::RefuseSignature(const char16_t* verdict, const String& what)
{
    LogError(u"[Loader] Signature check failed (%ls): %ls", verdict, what.Text());
    RejectHeader();
}

ContentSeal Zelto3DLoader::SealOf(uint32_t entry) const
{
    ContentSeal seal;
    seal.required = trust.required;
    if (trust.inForce)
        for (uint32_t i = 0; i < Sha256Size; ++i)
            seal.expected.bytes[i] = trust.manifest.entrySha256[entry][i];
    return seal;
}

// A fetched file, or the engine module on disk, differs from the manifest. The files fetched before it had
// their signed digests; this one is not written (the module not loaded), and the package's run ends as a
// rejected header's would.
void Zelto3DLoader::RefuseSignedFile(const char16_t* name)
{
    String what = Format(u"%ls in %ls", name, urls[int32_t(urlIndex)].Text());
    AbandonPackage();
    RefuseSignature(VerdictText(SignatureVerdict::FileDiffers), what);
}

bool Zelto3DLoader::ModuleVouched(const ModuleDigests& digests) const
{
    return !trust.required ||
           (trust.inForce && digests.read && EntryVouched(trust.manifest, 0, digests.sha256));
}

} // namespace Zelto
