// A POSIX descriptor carried in the platform layer's `void*` handles, kept one higher so that descriptor 0 is
// not mistaken for a closed file.
#pragma once

#include <cstdint>

namespace Zelto
{

inline void* HandleOf(int descriptor)
{
    return descriptor < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(descriptor) + 1);
}

inline int DescriptorOf(void* handle)
{
    return int(reinterpret_cast<intptr_t>(handle) - 1);
}

} // namespace Zelto
