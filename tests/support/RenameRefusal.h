// Linux only: renames that the kernel refuses with a chosen error, as a full disk or a busy file would have
// it refuse them. A seccomp filter answers every rename of the thread that sets it and of the threads that
// thread starts later; a filter cannot be lifted, so it is set on a thread of its own that lives as long as
// the work.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#define ZELTO_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__i386__)
#define ZELTO_AUDIT_ARCH AUDIT_ARCH_I386
#elif defined(__aarch64__)
#define ZELTO_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

namespace Zelto
{

// Sets the filter on the calling thread; false where it cannot be set.
inline bool RefuseRenames(int error)
{
#ifdef ZELTO_AUDIT_ARCH
    const std::vector<uint32_t> calls = {
#ifdef __NR_rename
        __NR_rename,
#endif
#ifdef __NR_renameat
        __NR_renameat,
#endif
#ifdef __NR_renameat2
        __NR_renameat2,
#endif
    };
    // Calls of another architecture pass; each rename call jumps past the "allow" to the refusal.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ZELTO_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (size_t i = 0; i < calls.size(); ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], uint8_t(calls.size() - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)));
    sock_fprog filter = {uint16_t(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    (void)error;
    return false;
#endif
}

// Runs `work` on a new thread whose renames, and those of the threads it starts, fail with `error`. False,
// without running it, where the filter cannot be set (an emulator that does not pass seccomp through).
inline bool RunWithRenamesRefused(int error, const std::function<void()>& work)
{
    bool refused = false;
    std::thread runner(
        [&]
        {
            refused = RefuseRenames(error);
            if (refused)
                work();
        });
    runner.join();
    return refused;
}

} // namespace Zelto
