// Kept packed bytes that no run will go on with: those of a file whose local copy is current already, and
// those whose file is no entry of the package any more. Left alone they would stay for ever.
#pragma once

#include "Loader/FileWork.h"

namespace Zelto
{

// Once every local digest is in: looks only in the folders of the package's entries, and removes only
// regular files named "<name>.zelto-part" that begin as kept bytes do. Links are never followed.
void SweepKeptBytes(const LocalDigests& check);

} // namespace Zelto
