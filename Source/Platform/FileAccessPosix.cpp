#include "Source/Platform/FileAccess.h"

#include "Source/Platform/PosixPath.h"
#include "Source/Platform/RegularFilePosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zelto
{

// Through a descriptor of the name itself: a link's target keeps its mode.
bool RestrictToOwner(const char16_t* path)
{
    int descriptor = path == nullptr ? -1 : OpenRegularFile(NativePath(path), O_RDONLY, true);
    if (descriptor < 0)
        return false;
    bool restricted = fchmod(descriptor, S_IRUSR | S_IWUSR) == 0;
    close(descriptor);
    return restricted;
}

} // namespace Zelto
