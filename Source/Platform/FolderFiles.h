// The regular files directly in a folder, by name, for a sweep of the plug-in's own leftovers: links, folders
// and special files are left out, and no link is followed to tell what it is.
#pragma once

#include "Common/Array.h"
#include "Common/String.h"

namespace Zelto
{

// Adds the names (without the folder) of the regular files in `folder` to `names`; an empty folder is the
// current directory. False when the folder cannot be read.
bool ListFolderFiles(const char16_t* folder, Array<String>& names);

} // namespace Zelto
