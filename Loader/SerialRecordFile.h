// One file of the loader's serial record, "zelto-serials.txt": the highest serial accepted for each signing
// key, one line "<serial> key:<base64 public key>" each (UTF-8). Lines of earlier loaders, "<serial> <cache
// name>", still count for their cache name; a cache name never holds ':' (the header check refuses it), so
// the two forms cannot be mistaken. Read tolerantly (LF or CRLF, blanks around the fields, empty lines); a
// line it does not understand is kept as it is, and a file it cannot read whole is never written over.
#pragma once

#include "Common/String.h"
#include "Loader/Crypto.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelto
{

constexpr char16_t SerialStateFile[] = u"zelto-serials.txt";
// A few lines per signing key is all a record grows to: a larger file is not ours to rewrite.
constexpr uint32_t SerialRecordLimit = 1u << 20;

class SerialRecordFile
{
public:
    enum class Reading : uint8_t
    {
        Missing,    // no file there (a folder in the way holds no serial either)
        Whole,      // read to its end
        Unreadable, // a file is there that cannot be read, or is larger than SerialRecordLimit
    };

    Reading Read(const char16_t* path);
    Reading State() const { return mReading; }
    const String& Path() const { return mPath; }
    // The higher of the key's line and the cache name's line of an earlier loader; 0 when neither is there.
    uint64_t Highest(const PublicKey& key, const String& cacheName) const;
    uint64_t HighestOfKey(const PublicKey& key) const;
    // Raises the key's line to `serial` (a higher one recorded stays), every other line kept, in one step
    // (a temporary file put in place); false when the file was not read whole or cannot be written.
    bool Raise(const PublicKey& key, uint64_t serial);

private:
    template <typename Visit> void VisitLines(Visit visit) const;
    String mPath;
    Reading mReading = Reading::Missing;
    std::vector<std::string> mLines; // as read, without line ends and empty lines
};

} // namespace Zelto
