// Preloaded (LD_PRELOAD) into the fuzz drivers' replays under valgrind
// only (tools/ci/lib/replay-under-valgrind.sh). FFmpeg's libraries load
// libhwy, whose static initializer calibrates its timer by running RDTSCP;
// valgrind's emulated CPU lacks that instruction where the processor does
// not announce it, and the process dies of SIGILL before any input runs.
// The initializer reaches the calibration through the PLT, so this stand-in
// answers in its place: it gives only the timer's resolution, which no
// replay uses for any result (nothing there times itself through libhwy).

namespace hwy {
namespace platform {

double TimerResolution() { return 1e-9; }

}  // namespace platform
}  // namespace hwy
