// 64-bit offsets on every Linux target, before any system header is seen.
#define _FILE_OFFSET_BITS 64

#include "Source/Platform/DescriptorHandlePosix.h"
#include "Source/Platform/File.h"
#include "Source/Platform/FileHandle.h"
#include "Source/Platform/PosixPath.h"
#include "Source/Platform/RegularFilePosix.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelto
{

namespace
{

// Linux has no read-only attribute; a file its owner may not write is the nearest thing to one. The mode is
// changed through a descriptor of the name itself, so a link's target keeps its own.
void ClearReadOnly(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) != 0)
        return;
    int descriptor = OpenRegularFile(path, O_RDONLY, true);
    if (descriptor < 0)
        return;
    if (fstat(descriptor, &info) == 0)
        fchmod(descriptor, (info.st_mode & 07777) | S_IWUSR);
    close(descriptor);
}

// A new file takes the place of whatever else holds the name (a link, a FIFO, a file with other names): that
// goes as if it were absent, and what it led to is left alone. A folder stays, and the open fails.
void RemoveUnlessOwnFile(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        (!S_ISREG(info.st_mode) || info.st_nlink != 1))
        unlink(path.c_str());
}

bool StatPath(const char16_t* path, struct stat& info)
{
    return path != nullptr && stat(NativePath(path).c_str(), &info) == 0;
}

} // namespace

namespace FileHandle
{

// Linux locks nothing: other processes may read (and write) the file whatever the access. Only a regular file
// opens, never through a link (OpenRegularFile).
void* Open(const char16_t* path, Access access)
{
    std::string native = NativePath(path);
    if (access == Access::Read || access == Access::ReadOnce)
    {
        int descriptor = OpenRegularFile(native, O_RDONLY, false);
        if (descriptor >= 0 && access == Access::ReadOnce)
            posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return HandleOf(descriptor);
    }
    if (access == Access::Create)
        RemoveUnlessOwnFile(native);
    ClearReadOnly(native);
    int descriptor = OpenRegularFile(native, access == Access::Create ? O_RDWR | O_CREAT : O_RDWR, true);
    // Emptied only once it is known to be a file of its own.
    if (descriptor >= 0 && access == Access::Create && ftruncate(descriptor, 0) != 0)
    {
        close(descriptor);
        return nullptr;
    }
    return HandleOf(descriptor);
}

void Close(void* handle)
{
    close(DescriptorOf(handle));
}

bool Seek(void* handle, int64_t offset, Origin origin, int64_t* position)
{
    int whence = origin == Origin::Start ? SEEK_SET : origin == Origin::End ? SEEK_END : SEEK_CUR;
    off_t reached = lseek(DescriptorOf(handle), off_t(offset), whence);
    if (reached < 0)
        return false;
    if (position != nullptr)
        *position = int64_t(reached);
    return true;
}

bool SetEndHere(void* handle)
{
    int descriptor = DescriptorOf(handle);
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    return position >= 0 && ftruncate(descriptor, position) == 0;
}

// Like WriteFile: everything is written unless the system fails; a failure after some bytes still counts
// them.
bool Write(void* handle, const void* bytes, uint32_t count, uint32_t* written)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t result = write(DescriptorOf(handle), next + done, count - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        done += uint32_t(result);
    }
    *written = done;
    return done == count || done != 0;
}

// Like ReadFile: reads until `count` bytes or the end of the file.
bool Read(void* handle, void* bytes, uint32_t count, uint32_t* read)
{
    auto* next = static_cast<uint8_t*>(bytes);
    uint32_t done = 0;
    bool succeeded = true;
    while (done < count)
    {
        ssize_t result = ::read(DescriptorOf(handle), next + done, count - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
        {
            succeeded = result == 0;
            break;
        }
        done += uint32_t(result);
    }
    *read = done;
    return succeeded;
}

int64_t Size(void* handle)
{
    struct stat info;
    return fstat(DescriptorOf(handle), &info) == 0 ? int64_t(info.st_size) : -1;
}

// The data and the size; times and other metadata a reader does not need may follow later.
bool Flush(void* handle)
{
    int result;
    do
        result = fdatasync(DescriptorOf(handle));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void FlushFolderOf(const char16_t* path)
{
    std::string folder = NativePath(path);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".")
             : slash == 0               ? std::string("/")
                                        : folder.substr(0, slash);
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

bool MakeDirectory(const char16_t* path)
{
    return mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool LastFailureWasFull()
{
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
}

} // namespace FileHandle

bool FileExists(const char16_t* path)
{
    struct stat info;
    return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const char16_t* path)
{
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

// Removing a name depends on its directory alone, so a file its owner may not write goes as any other.
bool DeleteFileAt(const char16_t* path)
{
    return path != nullptr && unlink(NativePath(path).c_str()) == 0;
}

// A busy file is one another process holds; a full disk is told as the writes tell it.
bool MoveFileOver(const char16_t* from, const char16_t* to, MoveFailure* failure)
{
    MoveFailure why = MoveFailure::Other;
    if (from != nullptr && to != nullptr)
    {
        if (rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0)
            why = MoveFailure::None;
        else if (errno == ETXTBSY || errno == EBUSY)
            why = MoveFailure::Held;
        else if (FileHandle::LastFailureWasFull())
            why = MoveFailure::DiskFull;
    }
    if (failure != nullptr)
        *failure = why;
    return why == MoveFailure::None;
}

} // namespace Zelto
