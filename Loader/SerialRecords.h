// The serial record in its two places: the user's local data folder ("Zelto3D/zelto-serials.txt"), which the
// loader can always write, and beside the game (the current directory), where earlier loaders kept it and a
// read-only or cluttered game folder may keep it from being raised. The higher serial of the two counts, and
// a serial is recorded once either place holds it; a record that cannot be read whole stops every check
// rather than be guessed at or written over.
#pragma once

#include "Common/Array.h"
#include "Common/String.h"
#include "Loader/SerialRecordFile.h"

#include <cstdint>
#include <vector>

namespace Zelto
{

// The loader's places, the local data folder's first; without a local data folder only the game's.
Array<String> SerialRecordPlaces();

class SerialRecords
{
public:
    explicit SerialRecords(const Array<String>& places); // reads each place
    // A place whose record is there but cannot be read whole; empty when every one was read or is missing.
    String Unreadable() const;
    uint64_t Highest(const PublicKey& key, const String& cacheName) const; // over every place
    // Raises the key to `serial` in every place that holds less; false when no place holds it afterwards.
    // `failed` lists the places that could not be raised.
    bool Raise(const PublicKey& key, uint64_t serial, String& failed);

private:
    std::vector<SerialRecordFile> mFiles;
};

} // namespace Zelto
