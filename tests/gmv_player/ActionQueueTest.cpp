// The action queue: level order, insertion points, splicing of the load
// levels, batches and the bounded free list.
#include "Gmv/Player/GMvActionQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

GMvActionEntry* Queue(GMvActionQueue& q, int level, unsigned tag)
{
    GMvActionEntry* e = q.InsertEntry(level);
    if (e)
        e->Event.WcharCode = tag;  // the event field doubles as a label here
    return e;
}

std::string Drain(GMvActionQueue& q, UInt32 batch = 0)
{
    std::string order;
    while (GMvActionEntry* e = q.TakeNext(batch)) {
        order += std::to_string(e->Event.WcharCode) + " ";
        q.ReturnEntry(e);
    }
    return order;
}

}  // namespace

TEST(ActionQueue, LevelsRunInOrderAndEntriesOfALevelInQueueOrder)
{
    GMvActionQueue q;
    Queue(q, 4, 41);
    Queue(q, 6, 61);
    Queue(q, 0, 1);
    Queue(q, 4, 42);
    Queue(q, 2, 21);
    EXPECT_EQ(q.InsertEntry(7), nullptr);
    EXPECT_EQ(q.InsertEntry(-1), nullptr);
    EXPECT_EQ(Drain(q), "1 21 41 42 61 ");
    EXPECT_EQ(q.GetEntryCount(4), 0u);
}

TEST(ActionQueue, RestoredInsertionPointPutsChildActionsFirst)
{
    // A sprite queues its own frame action, then its child queues one with
    // the point put back: the child's runs first, later ones come last.
    GMvActionQueue q;
    GMvActionEntry* before = q.GetInsertionPoint(4);
    Queue(q, 4, 1);  // parent's own
    GMvActionEntry* own = q.GetInsertionPoint(4);
    q.SetInsertionPoint(4, before);
    Queue(q, 4, 2);  // child's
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
    UInt32 mod = q.GetModId();
    q.MoveLevels5And6To4();
    EXPECT_NE(q.GetModId(), mod);
    EXPECT_EQ(q.GetEntryCount(5) + q.GetEntryCount(6), 0u);
    Queue(q, 4, 41);  // goes after the spliced entries
    EXPECT_EQ(Drain(q), "40 50 60 61 41 ");
}

TEST(ActionQueue, BatchesAndFreeListBound)
{
    GMvActionQueue q;
    Queue(q, 4, 1);
    UInt32 previous = 0;
    UInt32 batch = q.StartNewBatch(&previous);
    EXPECT_EQ(previous, 1u);
    EXPECT_NE(batch, previous);
    Queue(q, 3, 2);
    Queue(q, 4, 3);
    EXPECT_EQ(Drain(q, batch), "2 3 ");
    EXPECT_EQ(Drain(q), "1 ");

    for (unsigned i = 0; i < 80; ++i)
        Queue(q, i % 7, i);
    q.ClearActionQueue();
    EXPECT_EQ(q.GetFreeEntryCount(), unsigned(GMvActionQueue::MaxFreeEntries));
    EXPECT_EQ(q.TakeNext(), nullptr);
}
