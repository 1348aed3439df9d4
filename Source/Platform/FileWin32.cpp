#include "Source/Platform/File.h"
#include "Source/Platform/FileHandle.h"

#include <windows.h>

namespace Zelto
{

namespace
{

const wchar_t* Wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

DWORD AttributesOf(const char16_t* path)
{
    return path == nullptr ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path));
}

// A handle is kept only on a regular file on disk: no folder, no link or other reparse point (opened as
// itself, never followed), no device; for writing, a file with no other name, since a hard link would carry
// the writes out of the folder.
bool IsOwnFile(HANDLE handle, bool soleName)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           (!soleName || info.nNumberOfLinks == 1);
}

// The name itself, never what a link or junction leads to.
HANDLE OpenName(const char16_t* path, DWORD rights, DWORD share, DWORD disposition, DWORD flags)
{
    return CreateFileW(Wide(path), rights, share, nullptr, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// Attributes only: this open conflicts with no other process's sharing.
HANDLE OpenAttributes(const char16_t* path, DWORD rights)
{
    return OpenName(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
}

// Cleared through a handle of the name itself, so that a link's target keeps its attributes.
void ClearReadOnly(const char16_t* path)
{
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return;
    HANDLE handle = OpenAttributes(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    FILE_BASIC_INFO info;
    if (IsOwnFile(handle, true) && GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
    {
        // Times of zero are left as they are.
        info.CreationTime.QuadPart = 0;
        info.LastAccessTime.QuadPart = 0;
        info.LastWriteTime.QuadPart = 0;
        info.ChangeTime.QuadPart = 0;
        info.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (info.FileAttributes == 0)
            info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
    }
    CloseHandle(handle);
}

// A new file takes the place of whatever else holds the name (a link, a file with other names): that goes as
// if it were absent, and what it led to is left alone. A folder stays, and the open fails.
void RemoveUnlessOwnFile(const char16_t* path)
{
    HANDLE handle = OpenAttributes(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return; // nothing there, or a folder
    bool own = IsOwnFile(handle, true);
    CloseHandle(handle);
    if (!own)
        DeleteFileW(Wide(path)); // a link goes itself, never its target
}

// 1295 is ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
bool IsFullError(DWORD error)
{
    constexpr DWORD QuotaExceeded = 1295;
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == QuotaExceeded;
}

} // namespace

namespace FileHandle
{

void* Open(const char16_t* path, Access access)
{
    bool reading = access == Access::Read || access == Access::ReadOnce;
    DWORD rights = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (!reading)
    {
        if (access == Access::Create)
            RemoveUnlessOwnFile(path);
        ClearReadOnly(path);
        rights |= GENERIC_WRITE;
        // Emptied below, only once it is known to be a file of its own.
        if (access == Access::Create)
            disposition = OPEN_ALWAYS;
    }
    DWORD flags = access == Access::ReadOnce ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = OpenName(path, rights, FILE_SHARE_READ, disposition, flags);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // A new handle stands at the start: its end there empties the file.
    if (!IsOwnFile(handle, !reading) || (access == Access::Create && !SetEndOfFile(handle)))
    {
        CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

void Close(void* handle)
{
    CloseHandle(handle);
}

bool Seek(void* handle, int64_t offset, Origin origin, int64_t* position)
{
    DWORD method = origin == Origin::Start ? FILE_BEGIN : origin == Origin::End ? FILE_END : FILE_CURRENT;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER reached;
    if (!SetFilePointerEx(handle, distance, &reached, method))
        return false;
    if (position != nullptr)
        *position = reached.QuadPart;
    return true;
}

bool SetEndHere(void* handle)
{
    return SetEndOfFile(handle) != FALSE;
}

bool Write(void* handle, const void* bytes, uint32_t count, uint32_t* written)
{
    DWORD done = 0;
    BOOL succeeded = WriteFile(handle, bytes, count, &done, nullptr);
    *written = done;
    return succeeded != FALSE;
}

bool Read(void* handle, void* bytes, uint32_t count, uint32_t* read)
{
    DWORD done = 0;
    BOOL succeeded = ReadFile(handle, bytes, count, &done, nullptr);
    *read = done;
    return succeeded != FALSE;
}

int64_t Size(void* handle)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(handle, &size) ? size.QuadPart : -1;
}

bool Flush(void* handle)
{
    return FlushFileBuffers(handle) != FALSE;
}

void FlushFolderOf(const char16_t*) {}

bool MakeDirectory(const char16_t* path)
{
    return CreateDirectoryW(Wide(path), nullptr) != FALSE;
}

bool LastFailureWasFull()
{
    return IsFullError(GetLastError());
}

} // namespace FileHandle

bool FileExists(const char16_t* path)
{
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const char16_t* path)
{
    DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DeleteFileAt(const char16_t* path)
{
    if (path == nullptr)
        return false;
    ClearReadOnly(path);
    return DeleteFileW(Wide(path)) != FALSE;
}

// Windows refuses to replace a file another process holds open, and a running program's image, whose refusal
// is ERROR_ACCESS_DENIED with the target there. A full disk is told as the writes tell it.
bool MoveFileOver(const char16_t* from, const char16_t* to, MoveFailure* failure)
{
    MoveFailure why = MoveFailure::Other;
    if (from != nullptr && to != nullptr)
    {
        ClearReadOnly(to);
        DWORD error = ERROR_SUCCESS;
        if (!MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = GetLastError();
        if (error == ERROR_SUCCESS)
            why = MoveFailure::None;
        else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                 (error == ERROR_ACCESS_DENIED && FileExists(to)))
            why = MoveFailure::Held;
        else if (IsFullError(error))
            why = MoveFailure::DiskFull;
    }
    if (failure != nullptr)
        *failure = why;
    return why == MoveFailure::None;
}

} // namespace Zelto
