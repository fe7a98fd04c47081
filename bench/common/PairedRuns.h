// Paired runs: our implementation and the one it stands in for, timed in the
// same process, alternately (ours, reference, reference, ours, ...), so that
// the load of a shared machine falls on both sides alike. Each pair gives one
// time ratio (ours / reference); a row prints the median ratio over all pairs
// with its interquartile spread, the median times of each side and what the
// ratio means as speed.
//
// Every benchmark program takes the same options:
//   --reps N        pairs per row (default 15, or QV_BENCH_REPS; CI runs
//                   each program once with QV_BENCH_REPS=1 to see that it
//                   still runs to its end, and reads no time)
//   --filter TEXT   only rows whose name contains TEXT
//   --side ours|reference
//                   run one side only, untimed comparison (for callgrind:
//                   valgrind --tool=callgrind --toggle-collect=... is not
//                   needed, the other side simply never runs)
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qvbench {

// Which clock a row compares.
enum class Clock {
    Wall,          // elapsed time: the only fair clock for work spread over threads
    ThreadCpu,     // CPU time of the calling thread
    ProcessCpu     // CPU time of every thread of the process
};

struct SideTimes {
    std::vector<double> seconds;  // one per repetition, in run order
    double median() const;
};

struct RowResult {
    std::string name;
    SideTimes ours, reference;
    std::vector<double> ratios;  // ours / reference per pair
    double medianRatio = 0, lowQuartile = 0, highQuartile = 0;
};

class PairedRuns {
public:
    PairedRuns(int argc, char** argv, const char* title);

    // Runs both sides `reps` times each, alternately, after one untimed
    // warm-up of each, and prints the row. Each call of a side must do the
    // same amount of work. Returns the result (empty ratios when filtered out).
    RowResult compare(const std::string& name, const std::function<void()>& ours,
                      const std::function<void()>& reference, Clock clock = Clock::Wall);

    // Like compare, but each call of a side returns the seconds it measured
    // itself (for sides that time a part of their work, or several clocks).
    RowResult compareTimed(const std::string& name, const std::function<double()>& ours,
                           const std::function<double()>& reference);

    // Prints a note line under the rows (the workload, a second clock).
    void note(const std::string& text) const;

    int reps() const { return reps_; }
    bool wants(const std::string& name) const;

    // Exit status of the program: 0.
    int finish() const;

    static double now(Clock clock);

private:
    void print(const RowResult& row) const;

    int reps_ = 15;
    std::string filter_;
    enum class Only { Both, Ours, Reference } only_ = Only::Both;
};

// The repetitions QV_BENCH_REPS asks for (at least 1), else defaultReps:
// for the programs that count their own rounds.
int repsFromEnvironment(int defaultReps);

// Median and quartiles of a sample (copied; the input keeps its order).
double quantile(std::vector<double> values, double q);

}  // namespace qvbench
