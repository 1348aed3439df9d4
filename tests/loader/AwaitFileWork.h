// The file work's tests wait for a worker as the loader's tick does: until its record says it is done, then
// the worker is ended.
#pragma once

#include "Common/Md5.h"
#include "Loader/FileWork.h"
#include "Source/Platform/AtomicFloat.h"
#include "Source/Platform/Host/HostWindow.h"
#include "Source/Platform/Worker.h"

#include <string>

namespace Zelto
{

inline void AwaitWork(Worker* worker, const float& done)
{
    while (AtomicLoadFloat(&done) < 1.0f)
        HostSleep(1);
    if (worker != nullptr)
        worker->Destroy();
}

// A plain file of `content` on its way to `name`, as a lane starts one; its bytes are still to come.
inline void StartFetchedFile(FetchedFile& work, const String& name, const std::string& content)
{
    work.name = name;
    work.expected = Md5(content.data(), uint32_t(content.size()));
    work.output.Start(work.name);
    work.unpacker.Start(work.output, uint32_t(content.size()));
}

// Checks a fetched file and puts it in place, as the lane's finishing step does.
inline void Finish(FetchedFile& work)
{
    AwaitWork(StartFileFinish(work), work.done);
}

// Digests the local files, as the local check does, until every worker is through.
inline void DigestLocalFiles(LocalDigests& work)
{
    Worker* workers[LocalDigestWorkers] = {};
    StartLocalDigests(work, workers);
    while (AtomicLoadFloat(&work.done) < 1.0f)
        HostSleep(1);
    for (Worker* worker : workers)
        if (worker != nullptr)
            worker->Destroy();
}

} // namespace Zelto
