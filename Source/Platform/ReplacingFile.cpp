/*
 * Writes a new file under a temporary name beside its target and moves it over the target only
 * when asked. Begin drops any earlier temporary file, then Write and Close fill and flush it, and
 * Replace moves it into place and flushes the folder. Every failure goes through Failed, which
 * keeps only the first fault, so Fault tells why the earliest step failed.
 */
#include "Source/Platform/ReplacingFile.h"

#include "Source/Common/StringFormatter.h"
#include "Source/Platform/FileHandle.h"

namespace Zelto
{

const char16_t TemporaryFileSuffix[] = u".zelto-new";

String TemporaryPathFor(const char16_t* target)
{
    return Format(u"%ls%ls", target, TemporaryFileSuffix);
}

bool NameEndsIn(const char16_t* name, const char16_t* suffix)
{
    String text(name);
    String end(suffix);
    if (text.Length() < end.Length())
        return false;
    // Only the tail is compared, ignoring case: for a name of 18 units and a suffix of 10, units 8
    // to 17 are compared, so "data.BIN.ZELTO-NEW" matches.
    return end.EqualsNoCase(text.Text() + (text.Length() - end.Length()));
}

bool ReplacingFile::Begin(const char16_t* target)
{
    Abandon();
    mFault = WriteFault::None;
    mTemporary = TemporaryPathFor(target);
    // A failed create returns false and records CannotWrite through Failed.
    return mFile.Create(mTemporary.Text()) || Failed(false);
}

bool ReplacingFile::Write(const void* bytes, uint32_t count)
{
    return mFile.Write(bytes, count) || Failed(mFile.FoundDiskFull());
}

// The bytes reach the disk before the name does (Replace), so that after a power cut the target is the old
// file or the whole new one.
bool ReplacingFile::Close()
{
    // The flush is skipped once a fault is recorded, so the earlier fault is not overwritten.
    if (mFile.IsOpen() && mFault == WriteFault::None && !mFile.Flush())
        Failed(FileHandle::LastFailureWasFull());
    mFile.Close();
    return mFault == WriteFault::None;
}

bool ReplacingFile::Replace(const char16_t* target, MoveFailure* failure)
{
    Close();
    // A missing temporary file is reported as Other, since no move was tried.
    if (mTemporary.IsEmpty() && failure != nullptr)
        *failure = MoveFailure::Other;
    if (mTemporary.IsEmpty() || !MoveFileOver(mTemporary.Text(), target, failure))
        return false;
    FileHandle::FlushFolderOf(target);
    // The path is cleared only after a successful move, so Begun turns false and a later Abandon
    // has nothing to delete.
    mTemporary = String();
    return true;
}

void ReplacingFile::Abandon()
{
    mFile.Close();
    if (!mTemporary.IsEmpty())
        DeleteFileAt(mTemporary.Text());
    mTemporary = String();
}

bool ReplacingFile::Failed(bool full)
{
    // Later failures keep the first fault.
    if (mFault == WriteFault::None)
        mFault = full ? WriteFault::DiskFull : WriteFault::CannotWrite;
    return false;
}

} // namespace Zelto
