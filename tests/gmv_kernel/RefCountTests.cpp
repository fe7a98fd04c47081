#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GPtr.h"
#include "gmv_kernel/RefusingAllocator.h"

#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

struct Tracked : public GRefCountBase<Tracked>
{
    explicit Tracked(int* deaths) : pDeaths(deaths) {}
    ~Tracked() override { ++*pDeaths; }
    int* pDeaths;
};

struct Holder : public GRefCountBase<Holder>
{
    explicit Holder(int* deaths) : Inner(deaths) {}
    Tracked Inner; // embedded: never counted
};

TEST(GRefCount, HeapObjectsStartAtOneAndDieAtTheLastRelease)
{
    int deaths = 0;
    Tracked* t = new Tracked(&deaths);
    EXPECT_TRUE(t->IsHeapObject());
    EXPECT_EQ(1, t->GetRefCount());
    t->AddRef();
    t->Release();
    EXPECT_EQ(0, deaths);
    t->Release();
    EXPECT_EQ(1, deaths);
}

TEST(GRefCount, EmbeddedStackAndStaticObjectsAreNotCounted)
{
    int deaths = 0;
    {
        Tracked onStack(&deaths);
        EXPECT_FALSE(onStack.IsHeapObject());
        EXPECT_EQ(0, onStack.GetRefCount());
        onStack.AddRef();
        onStack.Release();
        onStack.Release(); // a second release does nothing either
        EXPECT_EQ(0, deaths);
        EXPECT_FALSE(onStack.SetRefCountMode(1));
    }
    EXPECT_EQ(1, deaths);

    Holder* h = new Holder(&deaths);
    EXPECT_TRUE(h->IsHeapObject());
    EXPECT_FALSE(h->Inner.IsHeapObject());
    h->Inner.Release();
    EXPECT_EQ(1, deaths);
    h->Release();
    EXPECT_EQ(2, deaths);
}

TEST(GRefCount, ObjectsBuiltOutOfAllocationOrderAreStillHeapObjects)
{
    // Two blocks handed out before either object is built: the first one
    // built claims the older record, and the other still finds its own.
    int deaths = 0;
    void* first = Tracked::operator new(sizeof(Tracked));
    void* second = Tracked::operator new(sizeof(Tracked));
    Tracked* a = new (first) Tracked(&deaths);
    Tracked* b = new (second) Tracked(&deaths);
    EXPECT_TRUE(a->IsHeapObject());
    EXPECT_TRUE(b->IsHeapObject());
    Tracked onStack(&deaths);
    EXPECT_FALSE(onStack.IsHeapObject());
    a->Release();
    b->Release();
    EXPECT_EQ(2, deaths);
}

TEST(GRefCount, StorageThatMerelyLooksSignedIsEmbedded)
{
    // Placement construction in storage holding an old signature pattern.
    alignas(Tracked) unsigned char storage[sizeof(Tracked)];
    UInt32 fake[2] = {0x56471E89u, 0x9FE1234Au};
    std::memcpy(storage + sizeof(void*), fake, sizeof(fake));
    int deaths = 0;
    Tracked* t = new (storage) Tracked(&deaths);
    EXPECT_FALSE(t->IsHeapObject());
    t->Release();
    EXPECT_EQ(0, deaths);
    t->~Tracked();
}

TEST(GRefCount, SetRefCountModeSwitchesHeapObjectsOnly)
{
    int deaths = 0;
    Tracked* t = new Tracked(&deaths);
    t->AddRef();
    EXPECT_TRUE(t->SetRefCountMode(1));
    EXPECT_TRUE(t->IsThreadSafe());
    EXPECT_EQ(2, t->GetRefCount());
    EXPECT_FALSE(t->SetRefCountMode(7));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([t] {
            for (int k = 0; k < 10000; ++k) {
                t->AddRef();
                t->Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(2, t->GetRefCount());
    t->Release();
    t->Release();
    EXPECT_EQ(1, deaths);
}

// A link of a chain that only its predecessor holds; it notes how many of
// the chain were destroyed while the head's delete was still running.
struct Link : public GRefCountBase<Link>
{
    Link(int* deaths, const bool* headDying) : pDeaths(deaths), pHeadDying(headDying) {}
    ~Link() override
    {
        ++*pDeaths;
        if (*pHeadDying)
            ++DiedInsideHead;
    }
    GPtr<Link> Next;
    int* pDeaths;
    const bool* pHeadDying;
    static int DiedInsideHead;
};
int Link::DiedInsideHead = 0;

struct Head : public GRefCountBase<Head>
{
    ~Head() override
    {
        Dying = true;
        First.Clear();
        Dying = false;
    }
    GPtr<Link> First;
    bool Dying = false;
};

// Releasing the head of a long chain frees every link without a native
// frame per link (so many frames would overflow the stack), and every
// link dies inside the delete that released it.
TEST(GRefCount, ReleasingALongChainFreesItWithinTheFirstDelete)
{
    const int length = 200000;
    int deaths = 0;
    Head* head = new Head();
    GPtr<Link> last;
    for (int i = 0; i < length; ++i) {
        GPtr<Link> link = GPtr<Link>::Adopt(new Link(&deaths, &head->Dying));
        if (last)
            last->Next = link;
        else
            head->First = link;
        last = link;
    }
    last = nullptr;
    Link::DiedInsideHead = 0;
    head->Release();
    EXPECT_EQ(deaths, length);
    EXPECT_EQ(Link::DiedInsideHead, length);
}

// Out of memory, new gives the caller null to test, and no constructor runs
// on the missing block.
struct Built : public GRefCountBase<Built>
{
    Built() { ++Count; }
    static int Count;
};
int Built::Count = 0;

struct BuiltOnHeap : public GNewOverrideBase
{
    BuiltOnHeap() { ++Built::Count; }
};

TEST(GRefCount, ARefusedAllocationGivesNullWithoutAConstructorRun)
{
    RefusingAllocator refusing;
    refusing.RefuseAfter(0);
    Built::Count = 0;
    EXPECT_EQ(nullptr, new Built());
    EXPECT_EQ(nullptr, new BuiltOnHeap());
    EXPECT_EQ(nullptr, new BuiltOnHeap[3]);
    EXPECT_EQ(0, Built::Count);
    EXPECT_EQ(3, refusing.Refused);

    refusing.GrantAll();
    Built* counted = new Built();
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(1, counted->GetRefCount());  // still a heap object after a refusal
    counted->Release();
    EXPECT_EQ(1, Built::Count);
}

TEST(GPtr, HoldsOneReferenceAndAssignsSafely)
{
    int deaths = 0;
    Tracked* raw = new Tracked(&deaths);
    {
        GPtr<Tracked> a = GPtr<Tracked>::Adopt(raw);
        GPtr<Tracked> b = a;
        EXPECT_EQ(2, raw->GetRefCount());
        b = b; // self-assignment keeps the object
        a = nullptr;
        EXPECT_EQ(0, deaths);
        EXPECT_EQ(1, raw->GetRefCount());
    }
    EXPECT_EQ(1, deaths);
}

TEST(GWeakPtr, ResolvesWhileAliveAndFreesTheProxyAfter)
{
    int deaths = 0;
    GPtr<Tracked> strong = GPtr<Tracked>::Adopt(new Tracked(&deaths));
    GWeakPtr<Tracked> weak(strong);
    GWeakPtr<Tracked> copy = weak;
    EXPECT_EQ(strong.GetPtr(), weak.GetPtr().GetPtr());
    EXPECT_EQ(1, strong->GetRefCount()); // weak pointers hold no reference
    strong = nullptr;
    EXPECT_EQ(1, deaths);
    EXPECT_FALSE(weak.IsAlive());
    EXPECT_EQ(nullptr, weak.GetPtr().GetPtr());
    EXPECT_EQ(nullptr, copy.GetPtr().GetPtr()); // the last holder frees the proxy (checked by ASan)
}

} // namespace
