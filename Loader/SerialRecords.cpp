/*
 * Reads the record in each place when constructed and takes the highest serial over all places. A
 * key is raised in each place, and the raise succeeds if at least one place holds the serial
 * afterwards.
 */
#include "Loader/SerialRecords.h"

#include "Source/Common/StringFormatter.h"
#include "Source/Platform/System.h"

namespace Zelto
{

namespace
{

const char16_t LocalDataSubfolder[] = u"Zelto3D";

} // namespace

Array<String> SerialRecordPlaces()
{
    Array<String> places;
    String local = LocalDataFolder();
    if (!local.IsEmpty())
        places.Add(Format(u"%ls\\%ls\\%ls", local.Text(), LocalDataSubfolder, SerialStateFile));
    places.Add(String(SerialStateFile));
    return places;
}

SerialRecords::SerialRecords(const Array<String>& places)
{
    mFiles.resize(places.Length());
    for (uint32_t i = 0; i < places.Length(); ++i)
        mFiles[i].Read(places[int32_t(i)].Text());
}

String SerialRecords::Unreadable() const
{
    for (const SerialRecordFile& file : mFiles)
        if (file.State() == SerialRecordFile::Reading::Unreadable)
            return file.Path();
    return String();
}

uint64_t SerialRecords::Highest(const PublicKey& key, const String& cacheName) const
{
    uint64_t highest = 0;
    for (const SerialRecordFile& file : mFiles)
    {
        uint64_t serial = file.Highest(key, cacheName);
        highest = serial > highest ? serial : highest;
    }
    return highest;
}

bool SerialRecords::Raise(const PublicKey& key, uint64_t serial, String& failed)
{
    bool held = false;
    for (SerialRecordFile& file : mFiles)
    {
        // A place that already records this serial or more is not rewritten and counts as holding
        // it. For example, a place with 9 holds a raise to 8.
        if (file.HighestOfKey(key) >= serial || file.Raise(key, serial))
            held = true;
        else
            failed.Append(Format(u"%ls%ls", failed.IsEmpty() ? u"" : u", ", file.Path().Text()).Text());
    }
    return held;
}

} // namespace Zelto
