// Kept packed bytes as an earlier run leaves them beside a file ("NAME.zelto-part"): a record, here naming no
// entry in particular, then the bytes.
#pragma once

#include "Loader/KeptPackedBytes.h"

#include <cstring>
#include <string>

namespace Zelto
{

inline std::string EarlierKeptBytes()
{
    std::string bytes(sizeof(KeptBytesRecord) + 1000, 'k');
    std::memcpy(&bytes[0], "ZELTOKPT", sizeof KeptBytesRecord::magic);
    return bytes;
}

} // namespace Zelto
