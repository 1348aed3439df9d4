// Another process that can write the game folder renames a second build of the sample engine over
// zelto3d.zob the moment the loader opens the module for its check: the engine that runs is still the one
// checked. The sample engine answers a message with msg + 1000, the impostor with msg + 2000.
//
// The moment is made exact with a file lease rather than a watch on the folder: inotify tells of an open only
// once it has returned, so a watcher would race with the loader, while an open of a file under a write lease
// waits until its holder lets go. The holder is told by a signal, renames the next file over the name (the
// waiting open goes on with the file it found), and only then lets go.
#include "LoaderRoadFixture.h"
#include "PackageSigning.h"

#include "Source/Common/StringFormatter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Zelto;

namespace
{

constexpr uint32_t Probe = 0x0400;
constexpr int32_t EngineAnswer = Probe + 1000;
constexpr int32_t ImpostorAnswer = Probe + 2000;

// A child process holding a write lease on `target`: at the n-th open of the file under that name it renames
// `replacements[n]` over it, leased again when more follow, and writes one byte to its pipe for each rename.
class ModuleSwapper
{
public:
    ModuleSwapper(const std::string& target, const std::vector<std::string>& replacements)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        sigset_t leaseSignal;
        sigemptyset(&leaseSignal);
        sigaddset(&leaseSignal, LeaseSignal);
        mChild = fork();
        if (mChild == 0)
        {
            // Only system calls from here: the test process has other threads.
            close(ends[0]);
            sigprocmask(SIG_BLOCK, &leaseSignal, nullptr);
            int held = Lease(target.c_str());
            Report(ends[1], held >= 0 ? Ready : Failed);
            for (size_t i = 0; held >= 0 && i < replacements.size(); ++i)
            {
                siginfo_t info;
                while (sigwaitinfo(&leaseSignal, &info) < 0 && errno == EINTR)
                    ;
                int next = i + 1 < replacements.size() ? Lease(replacements[i].c_str()) : -2;
                if (next == -1 || rename(replacements[i].c_str(), target.c_str()) != 0)
                    break;
                close(held); // the waiting open goes on
                held = next;
                Report(ends[1], Swapped);
            }
            _exit(0);
        }
        close(ends[1]);
        mReport = ends[0];
        char first = Failed;
        mLeased = mChild > 0 && read(mReport, &first, 1) == 1 && first == Ready;
    }

    ~ModuleSwapper() { Finish(); }

    bool Leased() const { return mLeased; } // false where this file system gives no leases

    // Ends the child, once it is done or not; the renames it made.
    int Finish()
    {
        if (mChild > 0)
        {
            kill(mChild, SIGKILL);
            waitpid(mChild, nullptr, 0);
            mChild = -1;
        }
        char byte;
        while (mReport >= 0 && read(mReport, &byte, 1) == 1)
            mSwaps += byte == Swapped;
        if (mReport >= 0)
            close(mReport);
        mReport = -1;
        return mSwaps;
    }

private:
    static constexpr char Ready = 'r', Failed = 'x', Swapped = 's';
    static constexpr int LeaseSignal = SIGUSR1;

    static int Lease(const char* path)
    {
        int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file >= 0 && (fcntl(file, F_SETSIG, LeaseSignal) != 0 || fcntl(file, F_SETLEASE, F_WRLCK) != 0))
        {
            close(file);
            return -1;
        }
        return file;
    }

    static void Report(int pipe, char what)
    {
        ssize_t written = write(pipe, &what, 1);
        (void)written; // the test sees a missing byte
    }

    pid_t mChild = -1;
    int mReport = -1;
    bool mLeased = false;
    int mSwaps = 0;
};

struct SwapCase
{
    const char* name;
    int32_t launchMode;
    bool signedPackage;
    int readsBeforeCheck; // the loader's other opens of the module first: the local check's
};

void PrintTo(const SwapCase& c, std::ostream* out)
{
    *out << c.name;
}

// The module's check is its first open here: the local check of a file sync opens without waiting, so a
// leased module is no file to it and comes again from the server, past the lease.
const SwapCase swapCases[] = {
    {"signedDigestWithoutFileSync", 2, true, 0},
};

class ModuleSwap : public LoaderRoad, public ::testing::WithParamInterface<SwapCase>
{
};

} // namespace

TEST_P(ModuleSwap, TheEngineThatRunsIsTheModuleChecked)
{
    const SwapCase& c = GetParam();
    server.Serve("/game.zoa", BuildPackage(DemoFiles()));
    if (c.signedPackage)
        server.Serve("/game.zoa.sig",
                     SignatureFileOf(folder.Path(u"stage\\game.zoa").Text(), Plan(FirstKey())));
    const std::string engine = folder.ReadBytes(EngineModulePath().Text());
    const std::string impostor = folder.ReadBytes(
        Format(u"%ls\\zelto3d-impostor.zob", PathDirectory(EngineModulePath().Text(), true).Text()).Text());
    ASSERT_FALSE(impostor.empty());
    folder.WriteBytes(Game(u"zelto3d.zob").c_str(), engine);

    // Every read before the check finds the module as it was; the check's open brings the impostor.
    std::vector<std::string> replacements;
    for (int i = 0; i < c.readsBeforeCheck; ++i)
    {
        std::u16string copy = u"stage\\engine" + std::u16string(1, char16_t(u'0' + i)) + u".zob";
        folder.WriteBytes(copy.c_str(), engine);
        replacements.push_back(folder.Native(copy.c_str()).string());
    }
    folder.WriteBytes(u"stage\\impostor.zob", impostor);
    replacements.push_back(folder.Native(u"stage\\impostor.zob").string());
    ModuleSwapper swapper(folder.Native(Game(u"zelto3d.zob").c_str()).string(), replacements);
    if (!swapper.Leased())
        GTEST_SKIP() << "no file leases on this file system";

    Create(c.launchMode);
    if (c.signedPackage)
    {
        Setup(u"zoakey", First());
        Setup(u"zoaname", "demo");
    }
    Setup(u"zoaurl", server.Url("/game.zoa"));
    int32_t answer = 0;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            answer = plugin.message(0, Probe, 0, 0);
            return answer != 0 || !ErrorLog().empty();
        }))
        << TraceLog();
    EXPECT_EQ(answer, EngineAnswer) << (answer == ImpostorAnswer ? "the impostor runs\n" : "") << ErrorLog();
    // The impostor did take the module's name, after the check had opened the module.
    EXPECT_EQ(swapper.Finish(), c.readsBeforeCheck + 1);
    EXPECT_EQ(GameFile(u"zelto3d.zob"), impostor);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleSwap, ::testing::ValuesIn(swapCases),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return info.param.name; });
