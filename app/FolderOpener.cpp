#include "FolderOpener.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // The program's full path, looked up on PATH the way a shell would.
    std::string findOnPath (const std::string& program)
    {
        const char* variable = std::getenv ("PATH");
        const std::string path = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";

        for (std::string::size_type start = 0;;)
        {
            const auto end = path.find (':', start);
            auto folder = path.substr (start, end == std::string::npos ? std::string::npos : end - start);

            if (folder.empty())
                folder = ".";

            const auto candidate = folder + "/" + program;
            struct stat info {};

            if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode)
                 && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;

            if (end == std::string::npos)
                return {};

            start = end + 1;
        }
    }

    // In the started program: default signal handling, no blocked signals,
    // and none of this program's open files or its display connection.
    void prepareChild()
    {
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;

        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction (signal, &defaultAction, nullptr);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

       #ifdef SYS_close_range
        ::syscall (SYS_close_range, 3u, ~0u, 0u);
       #endif
    }
}

bool FolderOpener::open (const juce::String& folder)
{
    // A full path starts with '/', so the opener never takes it for an option.
    if (! folder.startsWithChar ('/'))
        return false;

    const auto opener = findOnPath ("xdg-open");

    if (opener.empty())
        return false;

    // Everything the child needs is made before fork: between fork and exec
    // a child of a threaded program may only make async-signal-safe calls.
    std::string path = folder.toStdString();
    std::string name = "xdg-open";
    char* const argv[] = { name.data(), path.data(), nullptr };

    // Started through a short-lived middle process that is reaped here: the
    // opener then belongs to the system, which reaps it, and may run as long
    // as it likes without this program waiting for it.
    const auto middle = ::fork();

    if (middle < 0)
        return false;

    if (middle == 0)
    {
        ::setsid();
        const auto child = ::fork();

        if (child == 0)
        {
            prepareChild();
            ::execve (opener.c_str(), argv, environ);
            ::_exit (127);
        }

        ::_exit (child < 0 ? 1 : 0);
    }

    int status = 0;

    while (::waitpid (middle, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
