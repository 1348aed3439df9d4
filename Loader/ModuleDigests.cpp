/*
 * Reads the module file once in fixed-size pieces and feeds each piece to MD5 and, when asked, to
 * SHA-256. The digests are kept only when the read reached the file's end.
 */
#include "Loader/ModuleDigests.h"

#include "Common/DataBuffer.h"
#include "Source/Platform/ModuleFile.h"

namespace Zelto
{

namespace
{

constexpr uint32_t ModuleReadBytes = 256 * 1024; // the module is read in pieces of this size

} // namespace

ModuleDigests DigestModule(ModuleFile& file, bool withSha256)
{
    ModuleDigests digests;
    DataBuffer piece;
    Md5Stream md5;
    Sha256Stream sha256;
    uint32_t count = 0;
    bool reading = piece.Allocate(ModuleReadBytes);
    // The loop ends on a failed allocation, a failed read, or a read of zero bytes; only a
    // zero-byte read leaves `reading` true.
    while (reading && (reading = file.Read(piece.Data(), ModuleReadBytes, &count)) && count != 0)
    {
        md5.Add(piece.Data(), count);
        if (withSha256)
            sha256.Update(piece.Data(), count);
    }
    digests.read = reading;
    if (reading)
        digests.md5 = md5.Finish();
    if (reading && withSha256)
        digests.sha256 = sha256.Finish();
    return digests;
}

} // namespace Zelto
