#include "OutputBatch.h"
#include "SystemCalls.h"
#include "BatchOutputs.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace OutputFile
{

//==============================================================================
// What a batch has written: one open file per file system, to flush it once,
// and every output it made (BatchOutputs), to remove it again when the batch
// fails.
struct Batch::State
{
    struct Device
    {
        dev_t dev;
        int fd;
    };

    std::vector<Device> devices;
    BatchOutputs outputs;
    bool cannotFinish = false;
    bool finished = false;
    bool result = true;

    ~State()
    {
        closeDevices();
    }

    void closeDevices() noexcept
    {
        for (auto& d : devices)
            Sys::close (d.fd);

        devices.clear();
    }

    bool hasDevice (dev_t dev) const noexcept
    {
        for (auto& d : devices)
            if (d.dev == dev)
                return true;

        return false;
    }

    // Each folder on FUSE written into is flushed (a bank's folder before the
    // folder it was made in); false when one could not be found or flushed.
    bool flushFolders() const
    {
        return outputs.eachFolderOnFuse ([] (int fd) { return fd >= 0 && flushFolder (fd); });
    }
};

namespace
{
    thread_local Batch::State* openBatch = nullptr;

    int hookBeforeFlush()
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->beforeFlush ? hooks->beforeFlush() : 0;
    }
}

//==============================================================================
namespace OpenBatch
{
    bool isOpen() noexcept
    {
        return openBatch != nullptr;
    }

    bool wantsDevice (dev_t dev) noexcept
    {
        return openBatch != nullptr && ! openBatch->hasDevice (dev);
    }

    void adoptDevice (dev_t dev, int fd) noexcept
    {
        if (! wantsDevice (dev))
        {
            Sys::close (fd);
            return;
        }

        // The list has room for a few file systems at most; should it not
        // grow, the descriptor goes and that file system is not flushed.
        try
        {
            openBatch->devices.push_back ({ dev, fd });
        }
        catch (...)
        {
            Sys::close (fd);
            openBatch->cannotFinish = true;
        }
    }

    bool noteFile (const Folder& folder, const std::string& name, const struct stat& status)
    {
        return openBatch == nullptr || openBatch->outputs.note (folder, name, false, status);
    }

    bool noteFolder (const Folder& parent, const std::string& name, const struct stat& status, int made)
    {
        if (openBatch == nullptr)
            return true;

        if (! openBatch->outputs.note (parent, name, true, status))
            return false;

        // syncfs needs a descriptor opened for reading.
        if (made >= 0 && wantsDevice (status.st_dev))
        {
            const int fd = Sys::openat (made, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            if (fd >= 0)
                adoptDevice (status.st_dev, fd);
        }

        return true;
    }

    void forget (const Folder& folder, const std::string& name) noexcept
    {
        if (openBatch != nullptr)
            openBatch->outputs.forget (folder, name);
    }

    void fail() noexcept
    {
        if (openBatch != nullptr)
            openBatch->cannotFinish = true;
    }
}

//==============================================================================
Batch::Batch()
{
    if (openBatch == nullptr)
    {
        state = std::make_unique<State>();
        openBatch = state.get();
    }
}

Batch::~Batch()
{
    finish();
}

bool Batch::finish()
{
    if (state == nullptr)
        return true;

    if (state->finished)
        return state->result;

    state->finished = true;
    openBatch = nullptr;

    bool failed = state->cannotFinish;

    for (auto& device : state->devices)
    {
        int e = hookBeforeFlush();

        if (e == 0)
            while (Sys::syncfs (device.fd) != 0 && (e = errno) == EINTR)
                e = 0;

        // A driver may tell of a failed write only at the close.
        const bool closed = Sys::close (std::exchange (device.fd, -1)) == 0;

        if (e != 0 || ! closed)
            failed = true;
    }

    state->devices.clear();

    if (! failed && (! state->flushFolders() || ! state->outputs.stillThere()))
        failed = true;

    if (failed)
        state->outputs.removeAll();

    state->closeDevices();
    state->outputs.clear();
    state->result = ! failed;
    return state->result;
}

} // namespace OutputFile
