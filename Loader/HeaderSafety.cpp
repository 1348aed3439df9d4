/*
 * Makes a fetched package header fit to check, then decides whether the loader may act on it.
 * ReadFetchedHeader parses the bytes and then writes a NUL into the last unit of every fixed text
 * field, so the checks and the Format calls below always find an end. IsHeaderSafe then runs its
 * checks in order: names, reserved suffixes, byte ranges, the total size and repeated names. The
 * first check that fails writes its reason and returns false.
 */
#include "Loader/HeaderSafety.h"

#include "Loader/EntryNames.h"
#include "Loader/KeptPackedBytes.h"
#include "Loader/PackageFormat.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/ReplacingFile.h"

#include <cstdint>

namespace Zelto
{

namespace
{

// Units is taken from the array's own type, so each field is cut at its own length.
template <uint32_t Units> void Terminate(char16_t (&text)[Units])
{
    text[Units - 1] = 0;
}

} // namespace

void ReadFetchedHeader(const DataBuffer& bytes, PackageHeader& header)
{
    ParseHeader(bytes, header);
    Terminate(header.textA);
    Terminate(header.cacheName);
    Terminate(header.sectionA.name);
    Terminate(header.sectionB.name);
    Terminate(header.textC);
    for (PackageEntry& entry : header.entries)
        Terminate(entry.name);
}

bool IsHeaderSafe(const PackageHeader& header, String& reason)
{
    if (const char16_t* why = UnsafeNameReason(header.cacheName))
    {
        reason = Format(u"cache name %ls: %ls", header.cacheName, why);
        return false;
    }
    for (const PackageEntry& entry : header.entries)
    {
        if (const char16_t* why = UnsafeNameReason(entry.name))
        {
            reason = Format(u"file name %ls: %ls", entry.name, why);
            return false;
        }
        if (NameEndsIn(entry.name, TemporaryFileSuffix) || NameEndsIn(entry.name, KeptBytesSuffix))
        {
            reason = Format(u"file name %ls: it ends as the loader's temporary files do", entry.name);
            return false;
        }
        // Adding in 64 bits keeps offset plus size from wrapping: offset 0x7FFFFFF0 with size 0x20
        // gives 0x80000010, which is above INT32_MAX and is refused.
        if (uint64_t(entry.offset) + entry.size > uint64_t(INT32_MAX))
        {
            reason = Format(u"byte range of %ls", entry.name);
            return false;
        }
    }
    if (PackageEntriesSize(header) > PackageFilesLimit)
    {
        reason = Format(u"the files add up to %llu bytes", (unsigned long long)PackageEntriesSize(header));
        return false;
    }
    // A later entry that names a checked file again would replace it unchecked.
    for (uint32_t i = 0; i < PackageEntryCount; ++i)
        for (uint32_t j = i + 1; j < PackageEntryCount; ++j)
        {
            const char16_t* first = header.entries[i].name;
            const char16_t* second = header.entries[j].name;
            // Empty names mark unused entries and are skipped, so they never count as repeats.
            // Names match when their EntryNameKey values are equal.
            if (*first != 0 && *second != 0 && EntryNameKey(first).Equals(EntryNameKey(second).Text()))
            {
                reason = Format(u"file names %ls and %ls name the same file", first, second);
                return false;
            }
        }
    return true;
}

} // namespace Zelto
