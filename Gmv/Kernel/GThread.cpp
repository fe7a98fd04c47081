/*
 * Runs GThread objects on detached POSIX threads. Start takes a reference and enters the object in
 * a process-wide ThreadSet. ThreadEntry then applies the affinity mask, waits if the thread was
 * started suspended, calls Run and hands over to FinishThread. FinishThread marks the run
 * finished, drops the reference, calls the wait handlers and leaves the set. FinishAllThreads
 * waits on the set's condition until the set is empty and then deletes it. Suspension is a counter
 * guarded by SuspendMutex and SuspendCondition.
 */
#include "Gmv/Kernel/GThread.h"
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Kernel/GThreadId.h"

#include <sched.h>
#include <climits>
#include <ctime>
#include <new>

namespace {

// Running threads. A count per object: a restarted thread can enter the set
// again before its previous run has left it.
struct ThreadSet
{
    GHash<GThread*, unsigned> Threads;
    GMutex Mutex{true, false};
    GWaitCondition Empty;

    void Add(GThread* t)
    {
        unsigned* n = Threads.Get(t);
        if (n)
            ++*n;
        else
            Threads.Set(t, 1);
    }
    void Remove(GThread* t)
    {
        unsigned* n = Threads.Get(t);
        if (n && --*n == 0)
            Threads.Remove(t);
        // Empty is notified whenever the table is empty after a Remove; waiters in
        // FinishAllThreads check again under the mutex.
        if (Threads.IsEmpty())
            Empty.NotifyAll();
    }
};

// Guards only the creation and deletion of gThreadSet; the set's contents are guarded by its own
// Mutex.
std::mutex gThreadSetCreation;
ThreadSet* gThreadSet = nullptr;

// With create false it returns null when no set exists, so FinishThread and FinishAllThreads never
// create one.
ThreadSet* GetThreadSet(bool create)
{
    std::lock_guard<std::mutex> lock(gThreadSetCreation);
    if (!gThreadSet && create)
        gThreadSet = new ThreadSet;
    return gThreadSet;
}

// Bit n of the mask lets the calling thread run on CPU n. A mask that names
// no CPU the system has is refused by the system and changes nothing.
void ApplyAffinityMask(UInt32 mask)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Only 32 bits are read, so CPUs from 32 up cannot be named; for example, mask 0x5 allows CPUs
    // 0 and 2.
    for (unsigned cpu = 0; cpu < 32 && cpu < CPU_SETSIZE; ++cpu)
        if (mask & (1u << cpu))
            CPU_SET(cpu, &cpus);
    if (CPU_COUNT(&cpus) > 0)
        pthread_setaffinity_np(pthread_self(), sizeof(cpus), &cpus);
}

} // namespace

GThread::GThread(unsigned stackSize, int processor)
    : GWaitable(true), StackSize(stackSize), AffinityMask(processor)
{
}

GThread::GThread(ThreadFn function, void* userData, unsigned stackSize, int processor, ThreadState initialState)
    : GWaitable(true), StackSize(stackSize), AffinityMask(processor), pFunction(function), pUserData(userData)
{
    if (initialState != NotRunning)
        Start(initialState);
}

GThread::~GThread() {}

int GThread::Run()
{
    return pFunction ? pFunction(this, pUserData) : 0;
}

GThread::ThreadState GThread::GetThreadState() const
{
    if (SuspendCount.load() > 0)
        return Suspended;
    return (Flags.load() & Flag_Running) ? Running : NotRunning;
}

bool GThread::Start(ThreadState initialState)
{
    if (initialState == NotRunning)
        return false;
    // A previous run is waited for without limit; if Wait fails, the object stays unstarted.
    if (GetThreadState() != NotRunning && !Wait(Infinite))
        return false;

    // The reference and the set entry are made before pthread_create, so the new thread can finish
    // and release them at any time without racing its creator.
    AddRef(); // held by the running thread until it finishes
    ThreadSet* set = GetThreadSet(true);
    {
        GMutex::Locker lock(&set->Mutex);
        set->Add(this);
    }
    ExitCode = 0;
    // The counter and flags are set before the thread exists, so ThreadEntry reads the
    // started-suspended state as Start left it.
    SuspendCount = initialState == Suspended ? 1 : 0;
    Flags = Flag_Running | (initialState == Suspended ? Flag_StartSuspended : 0);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The thread is detached and never joined; its end is seen through Flag_Finished and the
    // waitable instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (StackSize) {
        // A nonzero stack size is raised to at least PTHREAD_STACK_MIN; 0 keeps the system
        // default.
        size_t size = StackSize < (unsigned)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : StackSize;
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t handle;
    int r = pthread_create(&handle, &attr, &ThreadEntry, this);
    pthread_attr_destroy(&attr);
    // Failure undoes the start steps in reverse, leaving the object NotRunning with its reference
    // count as before.
    if (r != 0) {
        Flags = 0;
        SuspendCount = 0;
        {
            GMutex::Locker lock(&set->Mutex);
            set->Remove(this);
        }
        Release();
        return false;
    }
    ThreadHandle = handle;
    HasHandle = true;
    return true;
}

void* GThread::ThreadEntry(void* arg)
{
    GThread* self = static_cast<GThread*>(arg);
    self->ThreadHandle = pthread_self();
    self->HasHandle = true;
    if (self->AffinityMask != -1)
        ApplyAffinityMask((UInt32)self->AffinityMask);
    if (self->Flags.load() & Flag_StartSuspended) {
        std::unique_lock<std::mutex> lock(self->SuspendMutex);
        // If Resume came before the wait and already brought SuspendCount to 0, the predicate lets
        // the thread pass without blocking.
        self->SuspendCondition.wait(lock, [self] { return self->SuspendCount.load() <= 0; });
        self->Flags.fetch_and(~(UInt32)Flag_StartSuspended);
    }
    int code = self->Run();
    self->ExitCode = code;
    self->FinishThread();
    return nullptr;
}

void GThread::FinishThread()
{
    // The handlers are taken with their own reference before Release, because Release may destroy
    // this object.
    HandlerArray* handlers = GetHandlerArrayAddRef();
    UInt32 flags = Flags.load();
    // Clears Running and sets Finished in one atomic step, retrying if another flag changed in the
    // meantime, so IsFinished is true before any waiter is called.
    while (!Flags.compare_exchange_weak(flags, (flags & ~(UInt32)Flag_Running) | Flag_Finished)) {
    }
    // The running thread's reference goes first: an object its creator let go
    // is destroyed before its waiters and FinishAllThreads hear it finished.
    // Nothing of it is touched afterwards; the set only compares the pointer.
    GThread* const self = this;
    Release();
    if (handlers) {
        handlers->CallWaitHandlers();
        handlers->Release();
    }
    if (ThreadSet* set = GetThreadSet(false)) {
        GMutex::Locker lock(&set->Mutex);
        set->Remove(self);
    }
}

bool GThread::IsCurrentThread() const
{
    return HasHandle.load() && pthread_equal(ThreadHandle.load(), pthread_self());
}

void GThread::Exit(int exitCode)
{
    // Does nothing from another thread or when not running; otherwise OnExit and FinishThread run
    // before pthread_exit, and Run never returns.
    if (!IsCurrentThread() || !(Flags.load() & Flag_Running))
        return;
    OnExit();
    ExitCode = exitCode;
    FinishThread();
    pthread_exit(nullptr);
}

bool GThread::Sleep(unsigned seconds)
{
    return MSleep(seconds * 1000u);
}

bool GThread::MSleep(unsigned milliseconds)
{
    timespec ts{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    // When a signal interrupts nanosleep it writes the time left into ts, so the loop sleeps only
    // the remainder; for example, 1500 ms starts as {1 s, 500000000 ns}.
    while (nanosleep(&ts, &ts) != 0) {
    }
    return true;
}

bool GThread::Suspend()
{
    if (!(Flags.load() & Flag_Running) || !IsCurrentThread())
        return false;
    std::unique_lock<std::mutex> lock(SuspendMutex);
    ++SuspendCount;
    // Each Suspend adds one, and the thread continues only once Resumes bring the count to 0 or
    // below.
    SuspendCondition.wait(lock, [this] { return SuspendCount.load() <= 0; });
    return true;
}

bool GThread::Resume()
{
    if (!(Flags.load() & Flag_Running))
        return false;
    std::lock_guard<std::mutex> lock(SuspendMutex);
    // A Resume with nothing suspended returns false and does nothing, so no credit is stored for a
    // later Suspend.
    if (SuspendCount.load() <= 0)
        return false;
    --SuspendCount;
    SuspendCondition.notify_all();
    return true;
}

void GThread::SetExitFlag(bool exitFlag)
{
    if (exitFlag)
        Flags.fetch_or(Flag_Exit);
    else
        Flags.fetch_and(~(UInt32)Flag_Exit);
}

void GThread::FinishAllThreads()
{
    ThreadSet* set = GetThreadSet(false);
    if (!set)
        return;
    {
        GMutex::Locker lock(&set->Mutex);
        // Waits on the set's condition with the set's mutex and checks emptiness again after each
        // wake-up.
        while (!set->Threads.IsEmpty())
            set->Empty.Wait(&set->Mutex, Infinite);
    }
    std::lock_guard<std::mutex> lock(gThreadSetCreation);
    // The set is deleted only if no Start filled it between the two locks; a Start in that gap
    // keeps it alive.
    if (gThreadSet == set && set->Threads.IsEmpty()) {
        delete set;
        gThreadSet = nullptr;
    }
}

int GThread::GetCPUCount()
{
    return (int)GThreadId::CpuCount();
}
