// State bags, the tag table lookup and the resource library.
#include "LoaderFixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

// Resource whose key the test sets by hand; when given a counter it adds one on destruction, so a
// test can see the moment its last reference goes.
class TestResource : public GMvResource
{
public:
    explicit TestResource(std::atomic<int>* deaths = nullptr) : Deaths(deaths) {}
    ~TestResource() override { if (Deaths) ++*Deaths; }
    GMvResourceKey GetKey() override { return Key; }
    GMvResourceKey Key;
    std::atomic<int>* Deaths;
};

// Keys by integer: the interface counts nothing.
class IntKeyInterface : public GMvResourceKey::KeyInterface
{
public:
    // The key data is a plain integer, not an object, so there is nothing to count.
    void AddRef(void*) override {}
    void Release(void*) override {}
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_File; }
    // The hash is the integer itself: IntKey(7) hashes to 7.
    UPInt GetHashCode(void* h) const override { return reinterpret_cast<UPInt>(h); }
    bool KeyEquals(void* h, const GMvResourceKey& o) const override
    {
        // A key from another interface never matches, even when it carries the same integer.
        return o.GetKeyInterface() == this && o.GetKeyData() == h;
    }
};
IntKeyInterface IntKeys;
// The integer is stored as the key's pointer-sized data, for example IntKey(7) holds 7.
GMvResourceKey IntKey(UPInt v) { return GMvResourceKey(&IntKeys, reinterpret_cast<void*>(v)); }

}  // namespace

TEST(GMvStateTest, NullStateRemovesAndDelegatesAnswer)
{
    GPtr<GMvSharedStateImpl> parent = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl());
    // The child is built over the parent, so a state the child lacks is looked up in the parent.
    GPtr<GMvSharedStateImpl> child = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl(parent));
    GPtr<GMvParseControl> outer = GPtr<GMvParseControl>::Adopt(new GMvParseControl(1));
    GPtr<GMvParseControl> inner = GPtr<GMvParseControl>::Adopt(new GMvParseControl(2));
    parent->SetState(GMvState::State_ParseControl, outer);
    EXPECT_EQ(child->GetState<GMvParseControl>(GMvState::State_ParseControl).GetPtr(), outer.GetPtr());
    child->SetState(GMvState::State_ParseControl, inner);
    EXPECT_EQ(child->GetState<GMvParseControl>(GMvState::State_ParseControl).GetPtr(), inner.GetPtr());
    EXPECT_EQ(parent->GetState<GMvParseControl>(GMvState::State_ParseControl).GetPtr(), outer.GetPtr());
    // Setting null removes the child's own entry rather than storing a null, so the lookup falls
    // through to the parent again.
    child->SetState(GMvState::State_ParseControl, nullptr);
    EXPECT_EQ(child->GetState<GMvParseControl>(GMvState::State_ParseControl).GetPtr(), outer.GetPtr());

    GMvState* states[2] = {nullptr, inner};
    inner->AddRef();  // the array slot holds a reference the call must not replace
    GMvState::StateType types[2] = {GMvState::State_ParseControl, GMvState::State_ParseControl};
    // Only the empty slot is filled, with the parent's state and a reference added; the preset
    // slot keeps what it held.
    child->GetStatesAddRef(states, types, 2);
    EXPECT_EQ(states[0], outer.GetPtr());
    EXPECT_EQ(states[1], inner.GetPtr());
    // The first release balances the reference the call added, the second the AddRef above.
    states[0]->Release();
    states[1]->Release();
}

TEST(GMvStateTest, TagTableCoversTheKnownCodesOnly)
{
    GMvLoader loader;
    // These codes all have loaders because the runtime environment registers them before any test
    // runs; the second list holds neighbours of registered codes and a negative one.
    for (int code : {0, 2, 6, 20, 21, 35, 36, 39, 43, 56, 57, 71, 77, 78, 84, 1000, 1001, 1005})
        EXPECT_TRUE(loader.CheckTagLoader(code)) << code;
    for (int code : {1, 3, 14, 60, 85, 500, 999, 1006, -1})
        EXPECT_FALSE(loader.CheckTagLoader(code)) << code;
}

TEST(GMvResourceLibTest, SecondLookupWaitsForTheFirstAndGetsItsResource)
{
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
    GMvResourceKey key = IntKey(7);
    auto first = std::make_unique<GMvResourceLib::BindHandle>();
    // The first lookup of an unknown key makes this handle the one that must resolve it.
    ASSERT_EQ(lib->BindResourceKey(first.get(), key), GMvResourceLib::BindHandle::RS_NeedsResolve);

    std::promise<GMvResource*> waited;
    std::promise<void> bound;
    std::thread waiter([&] {
        GMvResourceLib::BindHandle second;
        // A lookup while the key is pending does not start a second load; it waits for the first
        // handle.
        EXPECT_EQ(lib->BindResourceKey(&second, key), GMvResourceLib::BindHandle::RS_WaitingResolve);
        bound.set_value();
        // WaitForResolve blocks until the first handle resolves and hands back the resource with a
        // reference of its own, released further down.
        waited.set_value(second.WaitForResolve());
    });
    // The waiter must have found the pending entry before it is resolved; the
    // pause then lets it reach its wait on most runs.
    bound.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto* res = new TestResource();
    res->Key = key;
    first->Resolve(res);
    first.reset();
    waiter.join();
    GMvResource* got = waited.get_future().get();
    EXPECT_EQ(got, res);
    got->Release();
    // The entry lives as long as the resource: only the creation reference is left now.
    EXPECT_EQ(lib->GetWeakLib()->GetEntryCount(), 1u);
    res->Release();  // last reference: the entry leaves the table
    EXPECT_EQ(lib->GetWeakLib()->GetEntryCount(), 0u);
    GMvResourceLib::BindHandle again;
    EXPECT_EQ(lib->BindResourceKey(&again, key), GMvResourceLib::BindHandle::RS_NeedsResolve);
    // Closes the entry this lookup opened, so the library is left with nothing pending.
    again.CancelResolve("done");
}

// A resource that is looked up again while its last release takes it out
// of the library, as another thread's lookup may do at that moment.
struct DyingLookup
{
    // Stays null until the test arms it, so calls to GetKey during Resolve do nothing.
    GMvResourceLib* Lib = nullptr;
    // Makes the nested lookup run once only.
    bool Done = false;
    // Starts as an error so that a lookup that never ran cannot pass the test.
    GMvResourceLib::BindHandle::BindStateType Found = GMvResourceLib::BindHandle::RS_Error;
    GMvResourceLibBase* OwnerAfter = nullptr;
};

class LookedUpWhileDying : public GMvResource
{
public:
    LookedUpWhileDying(const GMvResourceKey& key, DyingLookup* spy) : Key(key), Spy(spy) {}
    GMvResourceKey GetKey() override
    {
        // A zero count means the call comes from the last release taking the entry out of the
        // library.
        if (GetRefCount() == 0 && Spy->Lib && !Spy->Done) {
            Spy->Done = true;
            GMvResourceLib::BindHandle handle;
            Spy->Found = Spy->Lib->BindResourceKey(&handle, Key);
            Spy->OwnerAfter = GetOwnerResourceLib();
            // Closes the pending entry the nested lookup opened, leaving the table empty.
            handle.CancelResolve("gone");
        }
        return Key;
    }
    GMvResourceKey Key;
    DyingLookup* Spy;
};

TEST(GMvResourceLibTest, ALookupOfADyingResourceWritesNothingIntoIt)
{
    // The releasing thread reads the resource's owner without the library's
    // lock: a lookup that finds the resource dying takes its entry out and
    // leaves the owner to the release.
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
    DyingLookup spy;
    auto* res = new LookedUpWhileDying(IntKey(9), &spy);
    {
        GMvResourceLib::BindHandle first;
        ASSERT_EQ(lib->BindResourceKey(&first, res->Key), GMvResourceLib::BindHandle::RS_NeedsResolve);
        first.Resolve(res);
    }
    // The handle has gone, so the creation reference is the only one: the library itself counts
    // none.
    ASSERT_EQ(res->GetRefCount(), 1);
    ASSERT_TRUE(res->GetOwnerResourceLib());
    // Armed only now, after Resolve has finished with the key.
    spy.Lib = lib;
    // The last release; the assertion that follows shows the library asked for the key with the
    // count already at zero.
    res->Release();
    ASSERT_TRUE(spy.Done);
    // A dying resource is not handed out: the nested lookup sees the key as absent and must
    // resolve it.
    EXPECT_EQ(spy.Found, GMvResourceLib::BindHandle::RS_NeedsResolve);
    EXPECT_TRUE(spy.OwnerAfter) << "the lookup wrote the dying resource's owner";
    // Both the dying entry and the one the nested lookup opened are gone.
    EXPECT_EQ(lib->GetWeakLib()->GetEntryCount(), 0u);
}

TEST(GMvResourceLibTest, CancelAndAbandonWakeEveryWaiterWithTheText)
{
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
    // The first round cancels with a text, the second destroys the owning handle with neither
    // Resolve nor CancelResolve.
    for (bool abandon : {false, true}) {
        GMvResourceKey key = IntKey(abandon ? 2 : 1);
        auto owner = std::make_unique<GMvResourceLib::BindHandle>();
        ASSERT_EQ(lib->BindResourceKey(owner.get(), key), GMvResourceLib::BindHandle::RS_NeedsResolve);
        std::promise<std::string> text;
        std::promise<void> bound;
        std::thread waiter([&] {
            GMvResourceLib::BindHandle h;
            EXPECT_EQ(lib->BindResourceKey(&h, key), GMvResourceLib::BindHandle::RS_WaitingResolve);
            bound.set_value();
            // A failed load wakes the waiter with a null resource; the text comes from the
            // handle's slot.
            GMvResource* r = h.WaitForResolve();
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(h.GetState(), GMvResourceLib::BindHandle::RS_Error);
            text.set_value(h.GetResourceSlot() ? h.GetResourceSlot()->GetError().ToCStr() : "");
        });
        bound.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!abandon)
            owner->CancelResolve("no such movie");
        owner.reset();  // an owner leaving without an answer must not strand the waiter
        auto f = text.get_future();
        // A bounded wait, so a stranded waiter ends the test instead of hanging it.
        ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        waiter.join();
        EXPECT_EQ(f.get(), abandon ? "Resource load was abandoned" : "no such movie");
        GMvResourceLib::BindHandle next;
        // A failed entry is not kept: the next lookup starts a fresh load.
        EXPECT_EQ(lib->BindResourceKey(&next, key), GMvResourceLib::BindHandle::RS_NeedsResolve);
        next.CancelResolve("");
    }
}

TEST(GMvResourceLibTest, PinningHoldsOneReferenceUntilTheLibraryGoes)
{
    std::atomic<int> deaths{0};
    auto* res = new TestResource(&deaths);
    {
        GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
        // Pinning the same resource twice takes one reference only: the count is the creation
        // reference plus one.
        lib->GetWeakLib()->PinResource(res);
        lib->GetWeakLib()->PinResource(res);
        EXPECT_EQ(res->GetRefCount(), 2);
        // With the creation reference gone the pin alone keeps the resource alive, until the
        // library is destroyed at the end of the block.
        res->Release();
        EXPECT_EQ(deaths.load(), 0);
    }
    EXPECT_EQ(deaths.load(), 1);
}

TEST(GMvResourceLibTest, BindingGrowsInSixteens)
{
    GMvResourceBinding binding;
    std::atomic<int> deaths{0};
    auto* res = new TestResource(&deaths);
    // The slot count is the next multiple of 16 above the index: 40 gives 48, and 16 gives 32
    // rather than 16.
    struct Case { unsigned index, size; } cases[] = {{0, 16}, {15, 16}, {16, 32}, {40, 48}};
    for (const auto& c : cases) {
        binding.SetResourceData(c.index, {res, nullptr});
        EXPECT_EQ(binding.GetResourceCount(), c.size) << c.index;
    }
    GMvResourceBindData out;
    // Index 48 is past the 48 slots, so the result is empty rather than an error.
    binding.GetResourceData(&out, 48);
    EXPECT_EQ(out.pResource, nullptr);
    // The read adds a reference to the resource it returns, which is released just after.
    binding.GetResourceData(&out, 40);
    EXPECT_EQ(out.pResource, res);
    out.pResource->Release();
    // The binding's four slots keep the resource alive; Destroy releases them all.
    res->Release();
    EXPECT_EQ(deaths.load(), 0);
    binding.Destroy();
    EXPECT_EQ(deaths.load(), 1);
}

TEST(GMvResourceLibTest, ABindingsPairIsTakenWhileAnotherThreadReplacesIt)
{
    // The binding's reference is the last one of each resource: replacing
    // the pair frees the old resource, which a reader must have counted
    // before that (the sanitized build sees a reference taken too late).
    GMvResourceBinding binding;
    std::atomic<int> deaths{0};
    const int rounds = 20000;
    auto* first = new TestResource(&deaths);
    binding.SetResourceData(0, {first, nullptr});
    // From here the binding holds the only reference to each resource.
    first->Release();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            GMvResourceBindData out;
            binding.GetResourceData(&out, 0);
            if (out.pResource)
                out.pResource->Release();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        auto* next = new TestResource(&deaths);
        binding.SetResourceData(0, {next, nullptr});
        next->Release();
    }
    done.store(true);
    reader.join();
    // Every replaced resource dies: the first and the first 19999 new ones, while the last new one
    // stays in the slot until Destroy.
    EXPECT_EQ(deaths.load(), rounds);
    binding.Destroy();
    EXPECT_EQ(deaths.load(), rounds + 1);
}

TEST(GMvResourceLibTest, ImageFileKeysCompareOpenerCreatorAndName)
{
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
    GPtr<GMvImageCreator> c1 = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator());
    GPtr<GMvImageCreator> c2 = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator());
    auto info = [](const char* name) {
        GPtr<GMvImageFileInfo> i = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo());
        i->FileName = name;
        return i;
    };
    GMvResourceKey a = GMv_CreateImageFileKey(info("a.tga"), opener, c1);
    GMvResourceKey b = GMv_CreateImageFileKey(info("a.tga"), opener, c1);
    GMvResourceKey c = GMv_CreateImageFileKey(info("a.tga"), opener, c2);
    GMvResourceKey d = GMv_CreateImageFileKey(info("b.tga"), opener, c1);
    // The two keys are built from separate info objects, so equality is decided by the opener, the
    // creator and the name, not by the info objects.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
}
