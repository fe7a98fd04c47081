// GThread: a waitable thread object that runs a thread function or an
// overridden Run. Waiting on (or acquiring) a thread waits for it to finish.
// The running thread holds a reference on its object until it has finished.
//
// Linux cannot suspend another thread: Suspend works on the calling thread
// only (it blocks until another thread calls Resume) and returns false when
// called from elsewhere. A thread started in state Suspended waits before
// Run until Resume. Exit ends the calling thread only.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GWaitable.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

class GThread : public GWaitable, public GAcquireInterface
{
public:
    enum ThreadState { NotRunning = 0, Running = 1, Suspended = 2 };
    typedef int (*ThreadFn)(GThread* thread, void* userData);

    enum
    {
        Flag_Running = 0x1,
        Flag_Finished = 0x2,
        Flag_StartSuspended = 0x8,
        Flag_Exit = 0x10
    };

    // processor: the affinity mask of the thread (bit n lets it run on CPU n),
    // or -1 to leave the affinity unchanged.
    explicit GThread(unsigned stackSize = 0x20000, int processor = -1);
    GThread(ThreadFn function, void* userData = nullptr, unsigned stackSize = 0x20000, int processor = -1,
            ThreadState initialState = NotRunning);
    ~GThread() override;

    virtual int Run();
    virtual void OnExit() {}
    // Starts (waiting first for a previous run to finish); false when state is NotRunning or creation fails.
    virtual bool Start(ThreadState initialState = Running);
    // Ends the calling thread with code (only when it is this object's thread).
    virtual void Exit(int exitCode);
    virtual bool Sleep(unsigned seconds);
    virtual bool MSleep(unsigned milliseconds);

    bool Suspend();
    bool Resume();
    void SetExitFlag(bool exitFlag);
    bool GetExitFlag() const { return (Flags.load() & Flag_Exit) != 0; }
    bool IsFinished() const { return (Flags.load() & Flag_Finished) != 0; }
    bool IsSuspended() const { return SuspendCount.load() > 0; }
    ThreadState GetThreadState() const;
    int GetExitCode() const { return ExitCode.load(); }

    // Waits until every started thread has finished.
    static void FinishAllThreads();
    static int GetCPUCount();

    bool IsSignaled() const override { return IsFinished(); }
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsFinished(); }
    bool TryAcquire() override { return IsFinished(); }
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override { return true; }

private:
    static void* ThreadEntry(void* arg);
    // Marks the run finished, drops the running thread's reference (which
    // may destroy the object), notifies waiters and leaves the thread set.
    void FinishThread();
    bool IsCurrentThread() const;

    std::atomic<UInt32> Flags{0};
    std::atomic<int> SuspendCount{0};
    unsigned StackSize;
    // Written by the creator after the thread is made and by the thread itself
    // first thing, so that a Run calling Exit or Suspend at once finds it.
    std::atomic<pthread_t> ThreadHandle{};
    std::atomic<bool> HasHandle{false};
    std::atomic<int> ExitCode{0};
    int AffinityMask;
    ThreadFn pFunction = nullptr;
    void* pUserData = nullptr;
    std::mutex SuspendMutex;
    std::condition_variable SuspendCondition;
};
