// strace's lines as strace 6 writes them with -y: the trace test reads where
// each open led from them, so a line read wrongly would hide an open outside.
#include <gtest/gtest.h>

#include "launcher_trace/TraceLog.h"

namespace {

using launchertrace::parseTracedOpen;
using launchertrace::TracedOpen;

TEST(TraceLogTest, EachOpenIsReadWithWhereItsDescriptorLeads) {
    const struct {
        const char* line;
        bool open;
        const char* resolved;
        bool pathOnly;
    } cases[] = {
        {"openat(AT_FDCWD</g>, \"./zips/z1.zip\", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 14</o/zips/z1.zip>", true,
         "/o/zips/z1.zip", false},
        {"openat(14</g/media>, \"pic1.png\", O_RDONLY|O_NOFOLLOW) = -1 ELOOP (Too many levels of symbolic links)",
         true, "", false},
        {"openat2(3</g>, \"media/x.png\", {flags=O_RDONLY|O_CLOEXEC, resolve=RESOLVE_NO_MAGICLINKS|RESOLVE_BENEATH}, "
         "24) = 5</g/media/x.png>",
         true, "/g/media/x.png", false},
        {"openat2(3</g>, \"media/x.png\", {flags=O_RDONLY, resolve=RESOLVE_BENEATH}, 24) = -1 EXDEV (Invalid "
         "cross-device link)",
         true, "", false},
        {"openat(AT_FDCWD</g>, \"/g/media/shelf\", O_RDONLY|O_PATH|O_DIRECTORY) = 4</o/media/shelf>", true,
         "/o/media/shelf", true},
        {"open(\"/g/texts_UK.lua\", O_RDONLY) = 9</g/.alt-texts_UK.lua (deleted)>", true, "/g/.alt-texts_UK.lua",
         false},
        {"execve(\"/usr/bin/timeout\", [\"timeout\", \"--signal=KILL\"], 0x7ffc5d8 /* 30 vars */) = 0", true,
         "/usr/bin/timeout", false},
        // Cut short by the end of the process: no result.
        {"openat(AT_FDCWD</g>, \"slow.bik\", O_RDONLY <unfinished ...>)", false, "", false},
        // Calls that open nothing.
        {"newfstatat(AT_FDCWD</g>, \"a\", {st_mode=S_IFREG|0644, st_size=3, ...}, 0) = 0", false, "", false},
        {"readlink(\"/proc/self/fd/3\", \"/o/x\", 4095) = 4", false, "", false},
        {"+++ exited with 0 +++", false, "", false},
    };
    for (const auto& c : cases) {
        TracedOpen open;
        ASSERT_EQ(parseTracedOpen(c.line, open), c.open) << c.line;
        if (!c.open) continue;
        EXPECT_EQ(open.resolved, c.resolved) << c.line;
        EXPECT_EQ(open.pathOnly, c.pathOnly) << c.line;
        EXPECT_EQ(open.line, c.line);
    }
}

}  // namespace
