// The engine module's file, opened once for its check and its load, so that the module that runs is the file
// whose bytes were read: a file put in its place by name after the check is not loaded. On Linux the module
// is loaded from the open descriptor; on Windows others may only read the file while it is open (no writing,
// renaming or deleting it) and it is loaded by its path, which still names it. Either way the file must be a
// regular file reached without a symbolic link (on Windows: not a reparse point). One implementation per
// target (ModuleFileWin32.cpp, ModuleFilePosix.cpp).
#pragma once

#include "Common/String.h"

#include <cstdint>

namespace Zelto
{

class ModuleFile
{
public:
    ModuleFile() = default;
    ~ModuleFile() { Close(); }
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    bool Open(const char16_t* path); // false for a missing file, a link, a directory or a device
    // On from where the last read ended, from the start after Open; short only at the end of the file.
    bool Read(void* bytes, uint32_t count, uint32_t* read);
    // The module of the open file, for ModuleSymbol and UnloadModule; null when it cannot be loaded. The file
    // may be closed once it is loaded.
    void* Load();
    void Close();
    bool IsOpen() const { return mHandle != nullptr; }

private:
    void* mHandle = nullptr; // the platform handle, null when closed
#ifdef _WIN32
    String mPath; // the module is loaded by its path while the handle holds the file
#endif
};

} // namespace Zelto
