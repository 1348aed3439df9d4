/*
 * Removes kept-bytes files that no later run will resume. SweepKeptBytes visits each distinct
 * folder of the package's entries once. SweepFolder lists that folder's files ending in the kept
 * suffix and deletes a file only when MayGoOn refuses it and the file starts with the kept magic.
 */
#include "Loader/KeptBytesSweep.h"

#include "Loader/EntryNames.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/File.h"
#include "Source/Platform/FolderFiles.h"
#include "Source/Platform/ReplacingFile.h"

namespace Zelto
{

namespace
{

// Kept bytes under `base` serve a later run only when `base` is an entry whose local copy is not current.
bool MayGoOn(const LocalDigests& check, const String& base)
{
    // The first entry whose key matches decides; a base that matches no entry returns false, so
    // its bytes are swept.
    String key = EntryNameKey(base.Text());
    for (uint32_t i = 0; i < PackageEntryCount; ++i)
        if (!check.names[i].IsEmpty() && EntryNameKey(check.names[i].Text()).Equals(key.Text()))
            return check.digests[i] != check.expected[i];
    return false;
}

void SweepFolder(const LocalDigests& check, const String& folder)
{
    Array<String> files;
    ListFolderFiles(folder.Text(), files);
    const uint32_t suffix = TextLength(KeptBytesSuffix);
    for (const String& file : files)
    {
        if (!NameEndsIn(file.Text(), KeptBytesSuffix))
            continue;
        // An empty folder means the current directory, so the bare file name is the path:
        // "a.bin.zelto-part" gives the base "a.bin".
        String path = folder.IsEmpty() ? file : Format(u"%ls\\%ls", folder.Text(), file.Text());
        String base(path.Text(), int32_t(path.Length() - suffix));
        // The magic check limits deletion to files that begin as kept bytes do, even when the name
        // has the suffix.
        if (!MayGoOn(check, base) && HoldsKeptBytes(path.Text()))
            DeleteFileAt(path.Text());
    }
}

} // namespace

void SweepKeptBytes(const LocalDigests& check)
{
    // Each folder once, told apart as Windows resolves names.
    String swept[PackageEntryCount];
    uint32_t count = 0;
    for (const String& name : check.names)
    {
        if (name.IsEmpty())
            continue;
        String folder = PathDirectory(name.Text(), true);
        String key = EntryNameKey(folder.Text());
        bool seen = false;
        for (uint32_t i = 0; i < count && !seen; ++i)
            seen = swept[i].Equals(key.Text());
        if (seen)
            continue;
        // The folder's key is stored, not the folder itself, so two spellings of one folder are
        // swept only once.
        swept[count++] = key;
        SweepFolder(check, folder);
    }
}

} // namespace Zelto
