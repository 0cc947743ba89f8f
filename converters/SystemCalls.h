#pragma once

#include "TestHooks.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

// The system calls the writer makes, each through here, so that tests can
// fail any one of them as a network mount fails a single call
// (TestHooks::failCall). Without hooks each is the call itself.
namespace OutputFile::Sys
{
    // The errno the test hooks fail the call `name` with, or 0.
    inline int injected (const char* name)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->failCall ? hooks->failCall (name) : 0;
    }

    inline int fail (int error) { errno = error; return -1; }

    // The errno the test hooks report the call `name`, made, failed with
    // (its reply lost), or 0.
    inline int replyLost (const char* name)
    {
        auto* hooks = currentTestHooks();
        return hooks != nullptr && hooks->replyLost ? hooks->replyLost (name) : 0;
    }

    // `result` of the call `name`, made; or its failure where the test
    // hooks have its reply lost.
    inline int made (const char* name, int result)
    {
        const int e = result == 0 ? replyLost (name) : 0;
        return e != 0 ? fail (e) : result;
    }

    // `path` as the test hooks have the file system store it
    // (TestHooks::storesNameAs), else as it is.
    class Stored
    {
    public:
        explicit Stored (const char* path) : name (path)
        {
            auto* hooks = currentTestHooks();

            if (hooks != nullptr && hooks->storesNameAs)
            {
                changed = hooks->storesNameAs (path);
                name = changed.c_str();
            }
        }

        Stored (const Stored&) = delete;
        Stored& operator= (const Stored&) = delete;

        operator const char*() const noexcept { return name; }

    private:
        const char* name;
        std::string changed;
    };

    template <class... Args>
    int openat (int dir, const char* path, int flags, Args... mode)
    {
        if (const int e = injected ("openat")) return fail (e);
        const int fd = ::openat (dir, Stored (path), flags, mode...);

        // A create made, and reported failed.
        if (const int e = fd >= 0 && (flags & O_CREAT) != 0 ? replyLost ("openat") : 0)
        {
            ::close (fd);
            return fail (e);
        }

        return fd;
    }

    template <class... Args>
    int open (const char* path, int flags, Args... mode)
    {
        if (const int e = injected ("open")) return fail (e);
        return ::open (path, flags, mode...);
    }

    inline int fstat (int fd, struct stat* status)
    {
        if (const int e = injected ("fstat")) return fail (e);
        const int result = ::fstat (fd, status);

        if (result == 0 && currentTestHooks() != nullptr)
            StandIn::identityShown (fd, "", *status);

        return result;
    }

    inline int fstatat (int dir, const char* path, struct stat* status, int flags)
    {
        if (const int e = injected ("fstatat")) return fail (e);
        const Stored stored (path);
        const int result = ::fstatat (dir, stored, status, flags);

        if (result == 0 && currentTestHooks() != nullptr)
            StandIn::identityShown (dir, stored, *status);

        return result;
    }

    inline int statx (int dir, const char* path, int flags, unsigned mask, struct statx* into)
    {
        if (const int e = injected ("statx")) return fail (e);
        return ::statx (dir, Stored (path), flags, mask, into);
    }

    inline int fstatfs (int fd, struct statfs* info)
    {
        if (const int e = injected ("fstatfs")) return fail (e);
        return ::fstatfs (fd, info);
    }

    // Linux releases the descriptor whatever close reports, so a failed
    // close is made too.
    inline int close (int fd)
    {
        const int e = injected ("close");

        if (currentTestHooks() != nullptr)
            StandIn::closing (fd);

        const int result = ::close (fd);
        return e != 0 ? fail (e) : result;
    }

    inline int fsync (int fd)
    {
        if (const int e = injected ("fsync")) return fail (e);
        return ::fsync (fd);
    }

    inline int syncfs (int fd)
    {
        if (const int e = injected ("syncfs")) return fail (e);
        return ::syncfs (fd);
    }

    inline int fcntlDuplicate (int fd)
    {
        if (const int e = injected ("fcntl")) return fail (e);
        return ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    }

    inline int unlinkat (int dir, const char* path, int flags)
    {
        if (const int e = injected ("unlinkat")) return fail (e);
        return StandIn::unlinkat (dir, Stored (path), flags);
    }

    inline int renameat (int fromDir, const char* from, int toDir, const char* to)
    {
        if (const int e = injected ("renameat")) return fail (e);
        return ::renameat (fromDir, Stored (from), toDir, Stored (to));
    }

    inline int renameat2 (int fromDir, const char* from, int toDir, const char* to, unsigned flags)
    {
        if (const int e = injected ("renameat2")) return fail (e);
        return ::renameat2 (fromDir, Stored (from), toDir, Stored (to), flags);
    }

    inline int linkat (int fromDir, const char* from, int toDir, const char* to, int flags)
    {
        if (const int e = injected ("linkat")) return fail (e);
        return made ("linkat", ::linkat (fromDir, Stored (from), toDir, Stored (to), flags));
    }

    inline int mknodat (int dir, const char* path, mode_t mode, dev_t device)
    {
        if (const int e = injected ("mknodat")) return fail (e);
        return made ("mknodat", ::mknodat (dir, Stored (path), mode, device));
    }

    inline int mkdirat (int dir, const char* path, mode_t mode)
    {
        if (const int e = injected ("mkdirat")) return fail (e);
        return made ("mkdirat", ::mkdirat (dir, Stored (path), mode));
    }

    inline ssize_t pread (int fd, void* into, size_t size, off_t offset)
    {
        if (const int e = injected ("pread")) return fail (e);
        return ::pread (fd, into, size, offset);
    }

    inline ssize_t write (int fd, const void* data, size_t size)
    {
        if (const int e = injected ("write")) return fail (e);
        return ::write (fd, data, size);
    }
}
