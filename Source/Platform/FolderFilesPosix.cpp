// 64-bit sizes and inode numbers on every Linux target: without them, a large file or a large inode number
// fails the listing on 32-bit builds.
#define _FILE_OFFSET_BITS 64

#include "Source/Platform/FolderFiles.h"

#include "Source/Common/StringEncoding.h"
#include "Source/Platform/PosixPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Zelto
{

bool ListFolderFiles(const char16_t* folder, Array<String>& names)
{
    DIR* directory = opendir(TextLength(folder) == 0 ? "." : NativePath(folder).c_str());
    if (directory == nullptr)
        return false;
    while (const dirent* entry = readdir(directory))
    {
        // The name's own type, not a link's target's.
        struct stat info;
        if (fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            names.Add(Utf8ToString(entry->d_name));
    }
    closedir(directory);
    return true;
}

} // namespace Zelto
