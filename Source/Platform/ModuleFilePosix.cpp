// 64-bit offsets on every Linux target, before any system header is seen.
#define _FILE_OFFSET_BITS 64

#include "Source/Platform/ModuleFile.h"

#include "Source/Platform/DescriptorHandlePosix.h"
#include "Source/Platform/PosixPath.h"
#include "Source/Platform/System.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelto
{

namespace
{

std::string DescriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

int NameLoaded(dl_phdr_info* info, size_t, void* name)
{
    return info->dlpi_name != nullptr && std::strcmp(info->dlpi_name, static_cast<const char*>(name)) == 0;
}

// A module loaded earlier through a descriptor of this number keeps the name "/proc/self/fd/N" after that
// descriptor is closed (two loaders in one process, or a module the system does not unload), and the dynamic
// loader hands a module back by its name alone.
bool DescriptorNameTaken(int descriptor)
{
    std::string name = DescriptorPath(descriptor);
    return dl_iterate_phdr(NameLoaded, &name[0]) != 0;
}

} // namespace

// A blocking open, so that a file under a lease (a file server's) is waited for, not taken for no file; the
// name must be a regular file first, so that a FIFO put there does not hold the host in the open.
bool ModuleFile::Open(const char16_t* path)
{
    Close();
    if (path == nullptr || *path == 0)
        return false;
    std::string native = NativePath(path);
    struct stat named;
    if (lstat(native.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    int descriptor;
    do
        descriptor = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(descriptor);
        return false;
    }
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    mHandle = HandleOf(descriptor);
    return true;
}

bool ModuleFile::Read(void* bytes, uint32_t count, uint32_t* read)
{
    *read = 0;
    if (mHandle == nullptr)
        return false;
    while (*read < count)
    {
        ssize_t done = ::read(DescriptorOf(mHandle), static_cast<char*>(bytes) + *read, count - *read);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0)
            break;
        *read += uint32_t(done);
    }
    return true;
}

// Opening "/proc/self/fd/N" opens the very file behind descriptor N, whatever its name is now.
void* ModuleFile::Load()
{
    if (mHandle == nullptr)
        return nullptr;
    int descriptor = DescriptorOf(mHandle);
    int named = descriptor; // the number the module is loaded through
    while (DescriptorNameTaken(named))
    {
        int next = fcntl(descriptor, F_DUPFD_CLOEXEC, named + 1);
        if (named != descriptor)
            close(named);
        named = next;
        if (named < 0)
            return nullptr;
    }
    void* module = LoadModule(Utf8ToString(DescriptorPath(named).c_str()).Text());
    if (named != descriptor)
        close(named);
    return module;
}

void ModuleFile::Close()
{
    if (mHandle != nullptr)
        close(DescriptorOf(mHandle));
    mHandle = nullptr;
}

} // namespace Zelto
