// Opening a name in a folder that other processes of the user may write to: the name itself, never the target
// of a link it turned out to be, without waiting on a FIFO, and kept only when it is a regular file.
#pragma once

#include <string>

namespace Zelto
{

// A descriptor in blocking mode, closed on exec, or -1. `flags` are open's access and creation flags.
// `soleName`: the file must have no other name either, since a hard link would carry changes out of the
// folder.
int OpenRegularFile(const std::string& path, int flags, bool soleName);

} // namespace Zelto
