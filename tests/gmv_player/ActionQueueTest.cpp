// The action queue: level order, insertion points, splicing of the load
// levels, batches, the bounded free list and the reuse of entries.
#include "Gmv/Player/GMvActionQueue.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Inserts an entry at the level and labels it through the event's WcharCode, so Drain can report
// the order in which entries come out.
GMvActionEntry* Queue(GMvActionQueue& q, int level, unsigned tag)
{
    GMvActionEntry* e = q.InsertEntry(level);
    // InsertEntry gives null for a level it does not take; the helper then returns that null
    // instead of writing through it.
    if (e)
        e->Event.WcharCode = tag;  // the event field doubles as a label here
    return e;
}

// Takes entries until TakeNext returns null and appends each label followed by a space, so labels
// 1 and 21 give "1 21 ". Each entry goes back through ReturnEntry, which lets the queue recycle
// it.
std::string Drain(GMvActionQueue& q, UInt32 batch = 0)
{
    std::string order;
    while (GMvActionEntry* e = q.TakeNext(batch)) {
        order += std::to_string(e->Event.WcharCode) + " ";
        // Handing entries back is how Drain refills the free list that the last test counts after
        // each frame.
        q.ReturnEntry(e);
    }
    return order;
}

}  // namespace

// Levels come out in ascending order whatever order they were queued in, and the two entries of
// level 4 keep their queue order: 41 before 42.
TEST(ActionQueue, LevelsRunInOrderAndEntriesOfALevelInQueueOrder)
{
    GMvActionQueue q;
    Queue(q, 4, 41);
    Queue(q, 6, 61);
    Queue(q, 0, 1);
    Queue(q, 4, 42);
    Queue(q, 2, 21);
    // Only levels 0 to 6 get an entry: 7 and -1 both give null and add nothing to the drained
    // order.
    EXPECT_EQ(q.InsertEntry(7), nullptr);
    EXPECT_EQ(q.InsertEntry(-1), nullptr);
    EXPECT_EQ(Drain(q), "1 21 41 42 61 ");
    // Taking an entry removes it from its level, so level 4's count falls from 2 to 0.
    EXPECT_EQ(q.GetEntryCount(4), 0u);
}

TEST(ActionQueue, RestoredInsertionPointPutsChildActionsFirst)
{
    // A sprite queues its own frame action, then its child queues one with
    // the point put back: the child's runs first, later ones come last.
    GMvActionQueue q;
    // The point is saved while the level is still empty, so the child's entry can later go in
    // front of the parent's.
    GMvActionEntry* before = q.GetInsertionPoint(4);
    Queue(q, 4, 1);  // parent's own
    // After the parent's insert, the point is just past entry 1; it is saved so it can be put back
    // once the child is done.
    GMvActionEntry* own = q.GetInsertionPoint(4);
    // Putting back the earlier point makes the next insert land ahead of entry 1.
    q.SetInsertionPoint(4, before);
    Queue(q, 4, 2);  // child's
    // Restoring the parent's point sends 3 after 1 rather than between 2 and 1, which gives "2 1
    // 3".
    q.SetInsertionPoint(4, own);
    Queue(q, 4, 3);  // a later sprite's
    EXPECT_EQ(Drain(q), "2 1 3 ");
}

TEST(ActionQueue, LoadLevelsSpliceIntoFrameLevelAtItsInsertionPoint)
{
    GMvActionQueue q;
    Queue(q, 4, 40);
    Queue(q, 5, 50);
    Queue(q, 6, 60);
    Queue(q, 6, 61);
    // The id is sampled so the test can show that the splice changes it.
    UInt32 mod = q.GetModId();
    // Moves level 5's entries and then level 6's into level 4 at its insertion point, just past
    // 40, and leaves both levels empty.
    q.MoveLevels5And6To4();
    EXPECT_NE(q.GetModId(), mod);
    EXPECT_EQ(q.GetEntryCount(5) + q.GetEntryCount(6), 0u);
    // The insertion point now follows the spliced 61, so 41 comes out last: "40 50 60 61 41 ".
    Queue(q, 4, 41);  // goes after the spliced entries
    EXPECT_EQ(Drain(q), "40 50 60 61 41 ");
}

TEST(ActionQueue, BatchesAndFreeListBound)
{
    GMvActionQueue q;
    Queue(q, 4, 1);
    UInt32 previous = 0;
    // The batch that was current before, which entry 1 belongs to, comes back through the pointer
    // as 1. The new batch is a different number.
    UInt32 batch = q.StartNewBatch(&previous);
    EXPECT_EQ(previous, 1u);
    EXPECT_NE(batch, previous);
    // Entries queued from now on belong to the new batch, whatever their level.
    Queue(q, 3, 2);
    Queue(q, 4, 3);
    // Taking by batch yields only 2 and 3, still in level order (3 before 4). Entry 1 of the older
    // batch is left for the plain drain.
    EXPECT_EQ(Drain(q, batch), "2 3 ");
    EXPECT_EQ(Drain(q), "1 ");

    // Eighty entries spread over all seven levels: more than the free list keeps.
    for (unsigned i = 0; i < 80; ++i)
        Queue(q, i % 7, i);
    q.ClearActionQueue();
    // Clearing gives every entry back, but the free list holds at most MaxFreeEntries of the 80.
    EXPECT_EQ(q.GetFreeEntryCount(), unsigned(GMvActionQueue::MaxFreeEntries));
    EXPECT_EQ(q.TakeNext(), nullptr);
}

namespace {
// Two natives with distinct addresses, so FindEntry can tell two native calls apart by their
// pointer alone.
void NativeA(GMvASCharacter*, const GASValue*, unsigned) {}
void NativeB(GMvASCharacter*, const GASValue*, unsigned) {}
void ScriptNative(const GASFnCall&) {}
}  // namespace

TEST(ActionQueue, FindEntryMatchesKindTargetPayloadAndEvent)
{
    GMvCharacterHandle* first = new GMvCharacterHandle(GString("first"), nullptr);
    GMvCharacterHandle* second = new GMvCharacterHandle(GString("second"), nullptr);
    GMvActionQueue q;
    // Queues at AP_Frame and sets the four things FindEntry compares: kind, target, event and
    // native call. The cases expect these entries at level 4.
    auto queue = [&](GMvActionEntry::EntryType type, GMvCharacterHandle* target, UInt32 event, UInt16 key,
                     GMvActionEntry::NativeCall call) {
        GMvActionEntry* e = q.InsertEntry(GMvActionPriority::AP_Frame);
        e->Type = type;
        e->SetTarget(target);
        e->Event = GMvEventId(event, key);
        e->pNativeCall = call;
        return e;
    };
    GMvActionEntry* press = queue(GMvActionEntry::Entry_Event, first, GMvEventId::Event_Press, 0, nullptr);
    GMvActionEntry* enter = queue(GMvActionEntry::Entry_Event, first, GMvEventId::Event_KeyPress, 13, nullptr);
    GMvActionEntry* native = queue(GMvActionEntry::Entry_CFunction, first, 0, 0, NativeA);

    // One probe: the pattern's fields, the level searched and the entry FindEntry must return, or
    // null for no match.
    struct Case
    {
        const char* what;
        GMvActionEntry::EntryType type;
        GMvCharacterHandle* target;
        UInt32 event;
        UInt16 key;
        GMvActionEntry::NativeCall call;
        int level;
        GMvActionEntry* found;
    };
    const Case cases[] = {
        {"the same event", GMvActionEntry::Entry_Event, first, GMvEventId::Event_Press, 0, nullptr, 4, press},
        {"another level", GMvActionEntry::Entry_Event, first, GMvEventId::Event_Press, 0, nullptr, 3, nullptr},
        {"another target", GMvActionEntry::Entry_Event, second, GMvEventId::Event_Press, 0, nullptr, 4, nullptr},
        {"another event", GMvActionEntry::Entry_Event, first, GMvEventId::Event_Release, 0, nullptr, 4, nullptr},
        {"the same key press", GMvActionEntry::Entry_Event, first, GMvEventId::Event_KeyPress, 13, nullptr, 4, enter},
        {"another key", GMvActionEntry::Entry_Event, first, GMvEventId::Event_KeyPress, 32, nullptr, 4, nullptr},
        {"the same native call", GMvActionEntry::Entry_CFunction, first, 0, 0, NativeA, 4, native},
        {"another native call", GMvActionEntry::Entry_CFunction, first, 0, 0, NativeB, 4, nullptr},
        {"another kind", GMvActionEntry::Entry_Buffer, first, GMvEventId::Event_Press, 0, nullptr, 4, nullptr},
    };
    for (const Case& c : cases) {
        // A stack entry used only as a pattern for the search; it is never queued.
        GMvActionEntry like;
        like.Type = c.type;
        like.SetTarget(c.target);
        like.Event = GMvEventId(c.event, c.key);
        like.pNativeCall = c.call;
        EXPECT_EQ(q.FindEntry(c.level, like), c.found) << c.what;
        like.Clear();
    }

    // A native call asked for twice while pending is queued once.
    q.QueueNativeCallOnce(GMvActionPriority::AP_Frame, second, NativeA);
    // The second request finds the pending entry and adds nothing: three earlier entries plus one
    // gives 4.
    q.QueueNativeCallOnce(GMvActionPriority::AP_Frame, second, NativeA);
    EXPECT_EQ(q.GetEntryCount(GMvActionPriority::AP_Frame), 4u);
    q.ClearActionQueue();
    // With the queue cleared there is no pending entry any more, so the same request queues again
    // and the count is 1.
    q.QueueNativeCallOnce(GMvActionPriority::AP_Frame, second, NativeA);
    EXPECT_EQ(q.GetEntryCount(GMvActionPriority::AP_Frame), 1u);
    q.ClearActionQueue();
    // The handles are released only after the queue is cleared.
    first->Release();
    second->Release();
}

TEST(ActionQueue, ReusedEntriesComeBackClearAndSteadyFramesTakeNoNewStorage)
{
    // More entries than spares are kept, so new entries come both from
    // spares and from the storage of destroyed ones.
    const unsigned perFrame = 3 * GMvActionQueue::MaxFreeEntries;
    GASStringBuiltinManager strings;
    GASStringContext sc(&strings, 8);
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
    const UByte code[] = {0x07, 0x00};
    data->SetData(code, sizeof(code), "test");
    GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(&sc, data));
    GMvCharacterHandle* target = new GMvCharacterHandle(GString("target"), nullptr);
    // A function object around ScriptNative, so each entry also carries a reference-counted
    // Function.
    GASFunctionRef function = GASFunctionRef::Adopt(new GASCFunctionObject(&sc, ScriptNative));

    GMvActionQueue q;
    unsigned capacity = 0;
    // Frame 0 grows the storage; frames 1 to 3 must get by on the spares and on reused storage
    // alone.
    for (int frame = 0; frame < 4; ++frame) {
        for (unsigned i = 0; i < perFrame; ++i) {
            GMvActionEntry* e = q.InsertEntry(GMvActionPriority::AP_Frame);
            ASSERT_NE(e, nullptr);
            SCOPED_TRACE("frame " + std::to_string(frame) + ", entry " + std::to_string(i));
            // Nothing of an earlier entry shows through.
            EXPECT_EQ(e->Type, GMvActionEntry::Entry_None);
            EXPECT_EQ(e->pTarget, nullptr);
            EXPECT_EQ(e->pKeptCharacter, nullptr);
            EXPECT_FALSE(e->pActionBuffer);
            EXPECT_EQ(e->Event.Id, UInt32(GMvEventId::Event_Invalid));
            EXPECT_EQ(e->Event.KeyCode, 0);
            EXPECT_EQ(e->pNativeCall, nullptr);
            EXPECT_TRUE(e->Function.IsNull());
            EXPECT_TRUE(e->Arguments.empty());
            // Every field is filled, including the ones that hold references, so a field that is
            // not reset on reuse would show up in the next frame.
            e->Type = GMvActionEntry::Entry_CFunction;
            e->SetTarget(target);
            e->pActionBuffer = buffer;
            e->Event = GMvEventId(GMvEventId::Event_KeyPress, 13);
            e->pNativeCall = NativeA;
            e->Function = function;
            e->Arguments.assign(3, GASValue(double(i)));
        }
        // Each of the perFrame entries holds one reference to the target, plus the test's own
        // reference.
        EXPECT_EQ(target->GetRefCount(), int(perFrame) + 1);
        // Draining returns every entry; the spares must drop their references, so all three counts
        // fall back to 1.
        Drain(q);
        // Spares hold no target and no byte code.
        EXPECT_EQ(target->GetRefCount(), 1);
        EXPECT_EQ(buffer->GetRefCount(), 1);
        EXPECT_EQ(function->GetRefCount(), 1);
        EXPECT_EQ(q.GetFreeEntryCount(), unsigned(GMvActionQueue::MaxFreeEntries));
        // The capacity after frame 0 is the baseline for later frames.
        if (frame == 0)
            capacity = q.GetEntryCapacity();
        // All perFrame entries were live at once, so the capacity is at least perFrame.
        EXPECT_GE(capacity, perFrame);
        // A later frame that grew the storage would fail here.
        EXPECT_EQ(q.GetEntryCapacity(), capacity);
    }
    target->Release();
}
