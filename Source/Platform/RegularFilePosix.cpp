// 64-bit sizes on every Linux target, so that a large file is told apart from a failure.
#define _FILE_OFFSET_BITS 64

#include "Source/Platform/RegularFilePosix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelto
{

// O_NONBLOCK makes a FIFO open at once (for reading, even without a writer); it is cleared again once the
// descriptor is known to be a regular file, which never blocks anyway.
int OpenRegularFile(const std::string& path, int flags, bool soleName)
{
    int descriptor;
    do
        descriptor = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return -1;
    struct stat info;
    bool regular =
        fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && (!soleName || info.st_nlink == 1);
    int status = regular ? fcntl(descriptor, F_GETFL) : -1;
    if (status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace Zelto
