// Values made ahead on a thread of their own: handed over once, made again
// only when nothing is waiting, disposed of when nobody took them, and
// failures thrown where the value is taken.
#include "Quivrance/Core/MadeAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qv::core::MadeAhead;

struct Record {
    std::atomic<int> made{0};
    std::vector<int> disposed;
};

std::function<int()> counting(Record& record) {
    return [&record] { return ++record.made; };
}

TEST(MadeAhead, HandsTheValueOverOnceAndMakesAgainOnlyWhenNothingWaits) {
    Record record;
    MadeAhead<int> ahead([&record](int& value) { record.disposed.push_back(value); });
    EXPECT_FALSE(ahead.take().has_value());  // nothing started

    ahead.start(counting(record));
    ahead.start(counting(record));  // one is being made already
    EXPECT_EQ(ahead.take(), 1);
    EXPECT_FALSE(ahead.take().has_value());
    EXPECT_EQ(record.made.load(), 1);

    ahead.start(counting(record));
    EXPECT_EQ(ahead.take(), 2);
    EXPECT_TRUE(record.disposed.empty());
}

TEST(MadeAhead, AValueNobodyTookIsDisposedOfWithItsHolder) {
    Record record;
    {
        MadeAhead<int> ahead([&record](int& value) { record.disposed.push_back(value); });
        ahead.start([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still being made
            return 7;
        });
    }
    EXPECT_EQ(record.disposed, std::vector<int>{7});
}

TEST(MadeAhead, AFailedMakingIsThrownByTakeAndLeavesNothingToDispose) {
    Record record;
    {
        MadeAhead<int> ahead([&record](int& value) { record.disposed.push_back(value); });
        ahead.start([]() -> int { throw std::runtime_error("no memory for the pools"); });
        EXPECT_THROW(ahead.take(), std::runtime_error);
        EXPECT_FALSE(ahead.take().has_value());
        ahead.start([]() -> int { throw std::runtime_error("again"); });
    }  // the second failure is swallowed by the holder
    EXPECT_TRUE(record.disposed.empty());
}

}  // namespace
