/*
 * Tests the kernel's waitable objects (events, semaphores, mutexes and wait conditions), the
 * helpers that acquire several of them at once, GTimer ticks and GShortLock. Most tests start a
 * helper thread that sleeps briefly before it changes state, so the main thread is already blocked
 * in a wait. Each helper is joined before the objects it captures by reference go out of scope.
 * Timing checks leave slack, for example a 60 ms wait is expected to take at least 50 ms.
 */
#include "Gmv/Kernel/GEvent.h"
#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Kernel/GShortLock.h"
#include "Gmv/Kernel/GTimer.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using Ms = milliseconds;

// Uses steady_clock so that changes to the wall clock cannot skew a measurement. The result is
// truncated to whole milliseconds.
long ElapsedMs(steady_clock::time_point start)
{
    return (long)duration_cast<Ms>(steady_clock::now() - start).count();
}

TEST(GEvent, PulseReleasesOneWaiterAndSetReleasesAll)
{
    GEvent event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(2000))
                ++released;
        });
    // The 50 ms pause lets all three waiters block before the pulse.
    std::this_thread::sleep_for(Ms(50));
    event.PulseEvent();
    // Polls for the first release for at most 400 × 5 ms = 2 s.
    for (int i = 0; i < 400 && released.load() == 0; ++i)
        std::this_thread::sleep_for(Ms(5));
    std::this_thread::sleep_for(Ms(50)); // time for a wrong second release to show
    EXPECT_EQ(1, released.load());
    // A pulse leaves the event unsignalled. SetEvent then frees the two remaining waiters and the
    // event stays signalled until ResetEvent.
    EXPECT_FALSE(event.IsSignaled());
    event.SetEvent();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(3, released.load());
    EXPECT_TRUE(event.IsSignaled());
    event.ResetEvent();
    EXPECT_FALSE(event.Wait(0));
}

TEST(GSemaphore, CountsUnitsAndRefusesMoreThanTheMaximum)
{
    GSemaphore s(3);
    EXPECT_FALSE(s.ObtainSemaphore(4, GWaitable::Infinite)); // at once, no hang
    // The value counts units taken. After taking 2 of 3, a second request for 2 cannot be met with
    // only 1 free.
    EXPECT_TRUE(s.ObtainSemaphore(2, 0));
    EXPECT_FALSE(s.ObtainSemaphore(2, 0));
    // ++s takes the last unit, so no unit is free and the semaphore reads as unsignalled.
    EXPECT_EQ(3, ++s);
    EXPECT_FALSE(s.IsSignaled());
    std::thread releaser([&] {
        std::this_thread::sleep_for(Ms(50));
        --s;
    });
    auto start = steady_clock::now();
    // Blocks until the helper's --s frees a unit about 50 ms later. The check of 30 ms allows for
    // timer slack.
    EXPECT_TRUE(s.ObtainSemaphore(1, 2000));
    EXPECT_GE(ElapsedMs(start), 30);
    releaser.join();
    // The value is 3 here (2 + 1 - 1 + 1), so releasing 10 goes past zero.
    s -= 10;
    EXPECT_EQ(0, s.GetValue()); // never below zero
}

TEST(GMutex, RecursiveAndPlainOwnership)
{
    GMutex recursive(true, false);
    recursive.Lock();
    // The owner relocks a recursive mutex, so the count becomes 2 and two Unlocks are needed
    // before it is signalled again.
    EXPECT_TRUE(recursive.TryLock());
    EXPECT_FALSE(recursive.IsLockedByAnotherThread());
    bool otherCanLock = true;
    // The thread is joined at once, so otherCanLock is read only after the other thread's TryLock
    // has finished.
    std::thread([&] { otherCanLock = recursive.TryLock(); }).join();
    EXPECT_FALSE(otherCanLock);
    recursive.Unlock();
    recursive.Unlock();
    EXPECT_TRUE(recursive.IsSignaled());

    GMutex plain(false, false);
    plain.Lock();
    // A plain mutex refuses a second lock even from its own holder.
    EXPECT_FALSE(plain.TryLock());
    EXPECT_TRUE(plain.IsLockedByAnotherThread()); // held by the caller still counts
    plain.Unlock();
}

TEST(GWaitCondition, ReleasesEveryLevelOfARecursiveMutexWhileWaiting)
{
    GMutex mutex(true, false);
    GWaitCondition cond;
    mutex.Lock();
    // The mutex is held twice, so the wait must release both levels. Otherwise the other thread's
    // Lock would block and the wait would time out.
    mutex.Lock();
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        std::this_thread::sleep_for(Ms(30));
        mutex.Lock();
        otherGotIt = true;
        cond.Notify();
        mutex.Unlock();
    });
    EXPECT_TRUE(cond.Wait(&mutex, 2000));
    EXPECT_TRUE(otherGotIt.load());
    // The wait gives both levels back to the caller before it returns.
    EXPECT_EQ(2u, mutex.GetLockCount());
    mutex.Unlock();
    mutex.Unlock();
    other.join();

    GMutex notHeld;
    // The caller does not hold this mutex, so the wait fails.
    EXPECT_FALSE(cond.Wait(&notHeld, 10));
    notHeld.Lock();
    auto start = steady_clock::now();
    // Nobody notifies, so this wait can only end by timing out after about 60 ms.
    EXPECT_FALSE(cond.Wait(&notHeld, 60));
    EXPECT_GE(ElapsedMs(start), 50);
    notHeld.Unlock();
}

TEST(GWaitCondition, WaitsOnAPlainMutexOnlyForItsHolder)
{
    GMutex plain(false, false);
    GWaitCondition cond;
    plain.Lock();
    std::thread other([&] {
        plain.Lock();  // free once the wait has released it
        cond.Notify();
        plain.Unlock();
    });
    EXPECT_TRUE(cond.Wait(&plain, 5000));
    // After the wait the caller holds the plain mutex once again.
    EXPECT_EQ(1u, plain.GetLockCount());
    plain.Unlock();
    other.join();

    // Held by another thread: not the caller's to release.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        plain.Lock();
        held = true;
        while (!done)
            std::this_thread::sleep_for(Ms(1));
        plain.Unlock();
    });
    // Polls until the holder thread owns the mutex, so the wait below meets a mutex held by
    // another thread.
    while (!held)
        std::this_thread::sleep_for(Ms(1));
    EXPECT_FALSE(cond.Wait(&plain, 5000));
    // Sets done only after the failed wait, so the holder releases the mutex once the check has
    // run.
    done = true;
    holder.join();
}

TEST(GWaitable, TimedWaitIgnoresChangesThatDoNotSignal)
{
    GSemaphore sem(1, true);
    // Takes the only unit, so the semaphore stays unsignalled until ReleaseSemaphore.
    ASSERT_TRUE(sem.ObtainSemaphore(1, 0)); // no unit left: not signalled
    std::thread churn([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(Ms(15));
            sem.CallWaitHandlers(); // a state notification that leaves it unsignalled
        }
    });
    auto start = steady_clock::now();
    // Five notifications, about 15 ms apart, must not end the 100 ms wait early. The upper bound
    // of 1000 ms checks that the wait does end at its timeout.
    EXPECT_FALSE(sem.Wait(100));
    long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 95);
    EXPECT_LT(elapsed, 1000);
    churn.join();

    std::thread release([&] {
        std::this_thread::sleep_for(Ms(30));
        sem.ReleaseSemaphore(1);
    });
    EXPECT_TRUE(sem.Wait(2000));
    release.join();

    GEvent noMultiWait;
    EXPECT_FALSE(noMultiWait.GWaitable::Wait(10)); // cannot wait without handler support
}

TEST(GAcquireInterface, AcquireMultipleIsAllOrNothing)
{
    GMutex mutex(true, true);
    GEvent event(false, true);
    GWaitable* objects[] = {&mutex, &event};
    // The event is unsignalled, so acquiring both objects fails at once, and the mutex must not
    // stay locked by that failure.
    EXPECT_FALSE(GAcquireInterface::AcquireMultipleObjects(objects, 2, 0));
    EXPECT_TRUE(mutex.IsSignaled()) << "the mutex was left locked";

    std::thread setter([&] {
        std::this_thread::sleep_for(Ms(40));
        event.SetEvent();
    });
    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(objects, 2, 2000));
    // Acquiring both took the mutex once, so one Unlock frees it.
    EXPECT_EQ(1u, mutex.GetLockCount());
    mutex.Unlock();
    setter.join();
}

TEST(GAcquireInterface, AcquireOneOfMultiple)
{
    GEvent first(false, true), second(true, true);
    GWaitable* objects[] = {&first, &second};
    // The result is the index of the object acquired, here 1 for the signalled second event.
    EXPECT_EQ(1, GAcquireInterface::AcquireOneOfMultipleObjects(objects, 2, 0));

    GEvent a(false, true), b(false, true);
    GWaitable* pair[] = {&a, &b};
    // The result is -1 when no object is acquired before the timeout.
    EXPECT_EQ(-1, GAcquireInterface::AcquireOneOfMultipleObjects(pair, 2, 30));
    std::thread pulser([&] {
        std::this_thread::sleep_for(Ms(30));
        a.PulseEvent();
    });
    EXPECT_EQ(0, GAcquireInterface::AcquireOneOfMultipleObjects(pair, 2, 2000));
    EXPECT_FALSE(a.IsSignaled()) << "acquiring a pulsed event consumes the pulse";
    pulser.join();

    GSemaphore sem(2, true);
    // Each Acquire takes one unit, so a third attempt on a semaphore of 2 fails.
    EXPECT_TRUE(sem.Acquire(0));
    EXPECT_TRUE(sem.Acquire(0));
    EXPECT_FALSE(sem.Acquire(0));
}

TEST(GSemaphoreWaitableIncrement, SignalledWhileEnoughUnitsAreFree)
{
    GPtr<GSemaphore> sem = GPtr<GSemaphore>::Adopt(new GSemaphore(4, true));
    // The increment of 2 is signalled while at least 2 of the semaphore's units are free.
    GPtr<GSemaphoreWaitableIncrement> two = GPtr<GSemaphoreWaitableIncrement>::Adopt(sem->CreateWaitableIncrement(2));
    // Taking 3 of 4 units leaves 1 free, which is too few for the increment.
    ASSERT_TRUE(sem->ObtainSemaphore(3, 0));
    EXPECT_FALSE(two->IsSignaled());
    std::thread releaser([&] {
        std::this_thread::sleep_for(Ms(30));
        sem->ReleaseSemaphore(1);
    });
    EXPECT_TRUE(two->Wait(2000));
    releaser.join();
    GWaitable* objects[] = {two.GetPtr()};
    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(objects, 1, 0));
    // Acquiring through the increment takes its 2 units: 3 - 1 + 2 = 4.
    EXPECT_EQ(4, sem->GetValue());
}

TEST(GTimer, TicksAreMicrosecondsOfAMillisecondClock)
{
    UInt64 a = GTimer::GetTicks();
    std::this_thread::sleep_for(Ms(20));
    UInt64 b = GTimer::GetTicks();
    // Whole multiples of 1000 are microsecond ticks from a millisecond clock. The 20 ms sleep
    // therefore expects at least 15000 ticks.
    EXPECT_EQ(0u, a % 1000);
    EXPECT_GE(b - a, 15000u);
}

} // namespace

// More threads than a loaded machine has processors, each taking the lock
// many times: holders get preempted, so waiters go past the spin and sleep.
// Nobody ever finds another thread inside, and no increment is lost.
TEST(GShortLock, ExcludesEveryOtherThreadAlsoWhenWaitersSleep)
{
    GShortLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long counter = 0;
    constexpr int threadCount = 12, rounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lock.Lock();
                // fetch_add returns the earlier count, so any value other than 0 means another
                // thread was inside the lock.
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
                    overlapped = true;
                // counter is a plain long guarded only by the lock, so a lost increment shows as a
                // total below 12 × 20000 = 240000.
                counter = counter + 1;
                // Every 1000th round the holder yields while it still holds the lock, so other
                // threads have to wait longer.
                if (i % 1000 == 0)
                    std::this_thread::yield();  // a holder giving its processor away
                inside.fetch_sub(1, std::memory_order_relaxed);
                lock.Unlock();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, long(threadCount) * rounds);
}
