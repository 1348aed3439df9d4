// The header's safety check, run by the loader on every header it fetches and by zoa-pack --verify on a
// package file, so that both refuse the same headers: names and byte ranges come from the network, and must
// name files below the current directory (each once, never as the loader's own temporary files) and stay
// inside the 32-bit ranges the download service takes.
#pragma once

#include "Common/DataBuffer.h"
#include "Common/String.h"
#include "Loader/PackageHeader.h"

namespace Zelto
{

// The header in the fetched bytes as the loader takes it: parsed, and every text cut to its first 31 units,
// whatever the bytes said.
void ReadFetchedHeader(const DataBuffer& bytes, PackageHeader& header);

// False with the reason ("file name a/../b.txt: it leaves the current directory") when the header is refused.
bool IsHeaderSafe(const PackageHeader& header, String& reason);

} // namespace Zelto
