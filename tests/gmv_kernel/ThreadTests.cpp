#include "Gmv/Kernel/GThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Ms = std::chrono::milliseconds;

struct Gate
{
    std::atomic<bool> Entered{false};
    std::atomic<bool> Open{false};
};

int GatedRun(GThread*, void* data)
{
    Gate* g = static_cast<Gate*>(data);
    g->Entered = true;
    while (!g->Open)
        std::this_thread::sleep_for(Ms(1));
    return 42;
}

TEST(GThread, StatesFromStartToFinish)
{
    EXPECT_NO_FATAL_FAILURE(GThread::FinishAllThreads()); // nothing started yet: returns at once
    Gate gate;
    GPtr<GThread> t = GPtr<GThread>::Adopt(new GThread(&GatedRun, &gate));
    EXPECT_EQ(GThread::NotRunning, t->GetThreadState());
    EXPECT_FALSE(t->Start(GThread::NotRunning));
    ASSERT_TRUE(t->Start());
    EXPECT_EQ(GThread::Running, t->GetThreadState());
    EXPECT_FALSE(t->Resume()); // not suspended
    EXPECT_EQ(0, (int)t->IsSuspended());
    gate.Open = true;
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(GThread::NotRunning, t->GetThreadState());
    EXPECT_EQ(42, t->GetExitCode());
}

TEST(GThread, StartedSuspendedWaitsForResume)
{
    Gate gate;
    gate.Open = true;
    GPtr<GThread> t = GPtr<GThread>::Adopt(new GThread(&GatedRun, &gate, 0, -1, GThread::Suspended));
    EXPECT_EQ(GThread::Suspended, t->GetThreadState());
    std::this_thread::sleep_for(Ms(40));
    EXPECT_FALSE(gate.Entered.load());
    EXPECT_FALSE(t->Suspend()); // another thread cannot be suspended
    EXPECT_TRUE(t->Resume());
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_TRUE(gate.Entered.load());
}

class CountingThread : public GThread
{
public:
    int Run() override
    {
        ++Runs;
        std::this_thread::sleep_for(Ms(30));
        return Runs;
    }
    std::atomic<int> Runs{0};
};

TEST(GThread, RestartWaitsForThePreviousRunAndTheObjectOutlivesItsCreator)
{
    CountingThread* t = new CountingThread;
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(t->Start()); // waits for the first run to end
    EXPECT_GE(t->Runs.load(), 1);
    t->AddRef();
    GPtr<CountingThread> keep = GPtr<CountingThread>::Adopt(t);
    t->Release(); // the creator's reference; the running thread still holds one
    GThread::FinishAllThreads();
    EXPECT_EQ(2, keep->Runs.load());
    EXPECT_EQ(2, keep->GetExitCode());
}

// The thread deletes it before it leaves the thread set: FinishAllThreads
// returns with the object gone (its slow destructor widens the window in
// which the opposite order was seen).
TEST(GThread, ReleasedObjectIsDeletedByItsThreadBeforeFinishAllThreadsReturns)
{
    static std::atomic<int> deaths{0};
    struct Dying : public GThread
    {
        ~Dying() override
        {
            std::this_thread::sleep_for(Ms(20));
            ++deaths;
        }
        int Run() override { std::this_thread::sleep_for(Ms(20)); return 7; }
    };
    Dying* d = new Dying;
    ASSERT_TRUE(d->Start());
    d->Release();
    GThread::FinishAllThreads();
    EXPECT_EQ(1, deaths.load());
}

} // namespace

namespace {

class PollingThread : public GThread
{
public:
    int Run() override
    {
        while (!GetExitFlag())
            MSleep(1);
        Exit(5); // ends the thread here: the line below never runs
        return 99;
    }
    void OnExit() override { ExitedThroughExit = true; }
    std::atomic<bool> ExitedThroughExit{false};
};

int ExitAtOnce(GThread* thread, void*)
{
    thread->Exit(5); // ends the thread here: the line below never runs
    return 9;
}

// The thread knows its own handle from its first instruction on: an Exit or
// Suspend at the very start of Run is not taken for a call from elsewhere
// (the handle was recorded by the creator after the thread had started).
TEST(GThread, ExitAtTheStartOfRunEndsTheThread)
{
    // The creator is late only now and then: many threads, started in batches.
    int ignored = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<GPtr<GThread>> threads;
        for (int i = 0; i < 50; ++i)
            threads.push_back(GPtr<GThread>::Adopt(new GThread(&ExitAtOnce, nullptr, 0, -1, GThread::Running)));
        for (GPtr<GThread>& t : threads) {
            ASSERT_TRUE(t->Wait(5000));
            if (t->GetExitCode() != 5)
                ++ignored;
        }
    }
    EXPECT_EQ(0, ignored) << "Exit calls taken for calls from another thread, of 1000";
}

TEST(GThread, ExitFlagRequestAndExitFromTheThread)
{
    GPtr<PollingThread> t = GPtr<PollingThread>::Adopt(new PollingThread);
    ASSERT_TRUE(t->Start());
    t->Exit(3); // not the caller's thread: ignored
    EXPECT_FALSE(t->IsFinished());
    t->SetExitFlag(true);
    EXPECT_TRUE(t->GetExitFlag());
    GWaitable* objects[] = {t.GetPtr()};
    EXPECT_EQ(0, GAcquireInterface::AcquireOneOfMultipleObjects(objects, 1, 5000));
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(5, t->GetExitCode());
    EXPECT_TRUE(t->ExitedThroughExit.load());
    EXPECT_GE(GThread::GetCPUCount(), 1);
}

} // namespace

namespace {

int ReadOwnAffinity(GThread*, void* data)
{
    pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), static_cast<cpu_set_t*>(data));
    return 0;
}

cpu_set_t AffinityOfThreadMadeWith(int processor)
{
    cpu_set_t seen;
    CPU_ZERO(&seen);
    GPtr<GThread> t = GPtr<GThread>::Adopt(new GThread(&ReadOwnAffinity, &seen, 0, processor, GThread::Running));
    EXPECT_TRUE(t->Wait(5000));
    return seen;
}

// The processor argument is a mask: bit n lets the thread run on CPU n, and
// -1 keeps the affinity the thread inherits.
TEST(GThread, ProcessorArgumentIsAnAffinityMask)
{
    cpu_set_t allowed;
    ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed));
    // Fewer CPUs than the thread inherits, so that the mask's set is not the
    // inherited one: two of three or more, one of two.
    int available = 0;
    for (int cpu = 0; cpu < 31; ++cpu)
        available += CPU_ISSET(cpu, &allowed) ? 1 : 0;
    if (available < 2)
        GTEST_SKIP() << "fewer than two CPUs to choose from";
    const int wanted = available >= 3 ? 2 : 1;
    int mask = 0, chosen = 0;
    for (int cpu = 0; cpu < 31 && chosen < wanted; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            mask |= 1 << cpu;
            ++chosen;
        }

    cpu_set_t seen = AffinityOfThreadMadeWith(mask);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        const bool inMask = cpu < 31 && (mask & (1 << cpu)) != 0;
        const bool runsThere = CPU_ISSET(cpu, &seen) != 0;
        EXPECT_EQ(inMask, runsThere) << "CPU " << cpu;
    }

    seen = AffinityOfThreadMadeWith(-1);
    EXPECT_TRUE(CPU_EQUAL(&seen, &allowed));
}

} // namespace
