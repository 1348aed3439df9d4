#include "Source/Platform/ModuleFile.h"

#include "Source/Platform/System.h"

#include <windows.h>

namespace Zelto
{

namespace
{

const wchar_t* Wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

// A file on a disk, neither a directory nor a reparse point (a symbolic link, a junction or any other kind).
bool IsPlainFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    constexpr DWORD Refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & Refused) == 0;
}

} // namespace

// Others may only read: writing, deleting and renaming the file (also renaming another file over it) need
// the sharing this handle denies. Reading only, it does not stand in the way of the system's loader, which
// opens the file to read and execute it and allows others to read and delete it.
bool ModuleFile::Open(const char16_t* path)
{
    Close();
    if (path == nullptr || *path == 0)
        return false;
    // The reparse point itself is opened, not its target, so that it can be refused.
    HANDLE handle = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (!IsPlainFile(handle))
    {
        CloseHandle(handle);
        return false;
    }
    mHandle = handle;
    mPath = path;
    return true;
}

bool ModuleFile::Read(void* bytes, uint32_t count, uint32_t* read)
{
    *read = 0;
    DWORD done = 0;
    if (mHandle == nullptr || !ReadFile(mHandle, bytes, count, &done, nullptr))
        return false;
    *read = done;
    return true;
}

void* ModuleFile::Load()
{
    return mHandle == nullptr ? nullptr : LoadModule(mPath.Text());
}

void ModuleFile::Close()
{
    if (mHandle != nullptr)
        CloseHandle(mHandle);
    mHandle = nullptr;
    mPath = String();
}

} // namespace Zelto
