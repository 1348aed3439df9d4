// The engine module's digests, from one read of the file that is then loaded: its MD5, which the header
// names, and under a signature its SHA-256, which the manifest names.
#pragma once

#include "Common/Md5.h"
#include "Loader/Crypto.h"

namespace Zelto
{

class ModuleFile;

struct ModuleDigests
{
    bool read = false; // the file was read from where it stood to its end
    Md5State md5{};
    Sha256Digest sha256; // only when asked for
};

// Reads `file` once on to its end (from its start after Open); the SHA-256 only `withSha256`.
ModuleDigests DigestModule(ModuleFile& file, bool withSha256);

} // namespace Zelto
