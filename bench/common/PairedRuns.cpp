/*
 * Runs and reports the paired benchmark rows. The constructor takes the repetitions from
 * QV_BENCH_REPS, lets --reps, --filter and --side override them, and prints the header. compare
 * wraps each side in a lambda that times one call on the chosen clock and hands both to
 * compareTimed. compareTimed does the warm-up and the alternating pairs, sums them up with
 * quantile, and calls print for the row.
 */
#include "bench/common/PairedRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qvbench {

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Interpolates linearly between neighbouring sorted values: four values and q = 0.5 give at =
    // 1.5, so the result lies halfway between the second and third.
    const double at = q * double(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(at));
    // With q = 1, at equals the last index and low + 1 would run past the end; the min keeps high
    // in range.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

double SideTimes::median() const {
    return quantile(seconds, 0.5);
}

double PairedRuns::now(Clock clock) {
    timespec t{};
    clock_gettime(clock == Clock::Wall        ? CLOCK_MONOTONIC
                  : clock == Clock::ThreadCpu ? CLOCK_THREAD_CPUTIME_ID
                                              : CLOCK_PROCESS_CPUTIME_ID,
                  &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int repsFromEnvironment(int defaultReps) {
    const char* env = std::getenv("QV_BENCH_REPS");
    // atoi gives 0 for text that is not a number, so the max turns that, or a negative count, into
    // one repetition.
    return env ? std::max(1, std::atoi(env)) : defaultReps;
}

PairedRuns::PairedRuns(int argc, char** argv, const char* title) {
    reps_ = repsFromEnvironment(reps_);
    for (int i = 1; i < argc; ++i) {
        // A flag given last without its value is ignored, as is any flag not named here.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--reps") && hasValue)
            reps_ = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--filter") && hasValue)
            filter_ = argv[++i];
        else if (!std::strcmp(argv[i], "--side") && hasValue) {
            const char* side = argv[++i];
            // Any other side text falls back to running both sides.
            only_ = !std::strcmp(side, "ours") ? Only::Ours : !std::strcmp(side, "reference") ? Only::Reference : Only::Both;
        }
    }
    std::printf("%s\n", title);
    std::printf("%d interleaved pairs per row; ratio = our time / reference time, median [quartiles]\n", reps_);
    std::fflush(stdout);
}

bool PairedRuns::wants(const std::string& name) const {
    return filter_.empty() || name.find(filter_) != std::string::npos;
}

RowResult PairedRuns::compareTimed(const std::string& name, const std::function<double()>& ours,
                                   const std::function<double()>& reference) {
    RowResult row;
    row.name = name;
    if (!wants(name))
        return row;
    if (only_ != Only::Both) {
        // One side only, for instruction counts: no timing is printed.
        const auto& side = only_ == Only::Ours ? ours : reference;
        for (int i = 0; i < reps_; ++i)
            side();
        std::printf("%-44s ran %d times (%s side only)\n", name.c_str(), reps_,
                    only_ == Only::Ours ? "our" : "reference");
        return row;
    }
    // The warm-up calls' times are thrown away.
    ours();
    reference();
    for (int i = 0; i < reps_; ++i) {
        // Alternate the order so that neither side always runs second.
        double a, b;
        if (i % 2 == 0) {
            a = ours();
            b = reference();
        } else {
            b = reference();
            a = ours();
        }
        row.ours.seconds.push_back(a);
        row.reference.seconds.push_back(b);
        // A reference time of 0 records a ratio of 0, which pulls the median down.
        row.ratios.push_back(b > 0 ? a / b : 0);
    }
    row.medianRatio = quantile(row.ratios, 0.5);
    row.lowQuartile = quantile(row.ratios, 0.25);
    row.highQuartile = quantile(row.ratios, 0.75);
    print(row);
    return row;
}

RowResult PairedRuns::compare(const std::string& name, const std::function<void()>& ours,
                              const std::function<void()>& reference, Clock clock) {
    auto timed = [clock](const std::function<void()>& side) {
        return [clock, &side] {
            const double start = now(clock);
            side();
            return now(clock) - start;
        };
    };
    return compareTimed(name, timed(ours), timed(reference));
}

namespace {
std::string humanTime(double seconds) {
    char text[32];
    // 0.0004 s prints as "400.0 us" and 0.25 s as "250.00 ms".
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}
}  // namespace

void PairedRuns::print(const RowResult& row) const {
    // A median ratio of 0.5 prints as 2.00x as fast; a ratio of 0 prints 0 rather than dividing by
    // zero.
    const double speed = row.medianRatio > 0 ? 1 / row.medianRatio : 0;
    std::printf("%-44s ours %9s  ref %9s  ratio %.3f [%.3f-%.3f]  (%.2fx as fast)\n", row.name.c_str(),
                humanTime(row.ours.median()).c_str(), humanTime(row.reference.median()).c_str(), row.medianRatio,
                row.lowQuartile, row.highQuartile, speed);
    std::fflush(stdout);
}

void PairedRuns::note(const std::string& text) const {
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
}

int PairedRuns::finish() const {
    std::fflush(stdout);
    return 0;
}

}  // namespace qvbench
