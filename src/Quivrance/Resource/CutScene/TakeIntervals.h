#pragma once
// The camera cuts ("takes") of the playing cut-scene as time intervals, in
// which the picture is held still: ordered so that one interval comes before
// another when it ends before the other starts; an overlapping interval is
// not added.

#include <set>

namespace qv::resource {

struct TakeInterval {
    double start = 0.0;
    double end = 0.0;
    // Mutable: the flag changes while the interval sits in the set.
    mutable bool entered = false;
};

struct TakeIntervalOrder {
    bool operator()(const TakeInterval& a, const TakeInterval& b) const { return a.end < b.start; }
};

class TakeIntervals {
public:
    void clear() { mIntervals.clear(); }
    void insert(double start, double end) { mIntervals.insert(TakeInterval{start, end, false}); }
    bool empty() const { return mIntervals.empty(); }
    std::size_t size() const { return mIntervals.size(); }

    // The first interval whose end is at least t, when it also starts at or
    // before t; null otherwise.
    const TakeInterval* containing(double t) const {
        for (const TakeInterval& interval : mIntervals)
            if (interval.end >= t) return interval.start <= t ? &interval : nullptr;
        return nullptr;
    }

    std::set<TakeInterval, TakeIntervalOrder>::const_iterator begin() const { return mIntervals.begin(); }
    std::set<TakeInterval, TakeIntervalOrder>::const_iterator end() const { return mIntervals.end(); }

private:
    std::set<TakeInterval, TakeIntervalOrder> mIntervals;
};

}  // namespace qv::resource
