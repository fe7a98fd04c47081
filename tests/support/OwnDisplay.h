#pragma once
// A virtual X display (Xvfb, with GLX) that belongs to one test: windows of
// other tests running at the same time on a shared display may cover a
// test's window, and OGRE stops drawing a window that is fully covered. The
// server picks a free display number and writes it to a pipe; it is stopped
// when its owner goes, also when the owner is killed. A process forked from
// the owner (a death test, a launcher child) shares the server but never
// stops it.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qvtest {

class OwnDisplay {
public:
    OwnDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        ownerPid = getpid();
        serverPid = fork();
        if (serverPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != ownerPid) _exit(127);
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "+extension", "GLX",
                   "+render", "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (serverPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) displayName = ":" + number;
    }
    ~OwnDisplay() {
        if (serverPid > 0 && getpid() == ownerPid) {
            kill(serverPid, SIGTERM);
            waitpid(serverPid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N", or empty when the server did not start (package xvfb missing).
    const std::string& name() const { return displayName; }

private:
    pid_t ownerPid = -1;
    pid_t serverPid = -1;
    std::string displayName;
};

}  // namespace qvtest
