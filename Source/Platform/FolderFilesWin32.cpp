/*
 * Collects the names of the regular files directly in a folder on Windows, walking it with one
 * find handle and keeping only entries without directory, reparse-point or device attributes.
 */
#include "Source/Platform/FolderFiles.h"

#include "Source/Common/StringFormatter.h"

#include <windows.h>

namespace Zelto
{

// A link or junction is a reparse point, told as such without following it.
bool ListFolderFiles(const char16_t* folder, Array<String>& names)
{
    constexpr DWORD NotAFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    // An empty folder becomes "*", which searches the current directory.
    String pattern = TextLength(folder) == 0 ? String(u"*") : Format(u"%ls\\*", folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(reinterpret_cast<const wchar_t*>(pattern.Text()), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do
    {
        // The "." and ".." entries carry the directory attribute, so they drop out here.
        if ((found.dwFileAttributes & NotAFile) == 0)
            names.Add(String(reinterpret_cast<const char16_t*>(found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

} // namespace Zelto
