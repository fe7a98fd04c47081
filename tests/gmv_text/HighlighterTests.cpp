// The highlighter's records, their ranges as the iterators yield them, and
// the adjusted ranges around a composition.
#include "Gmv/Text/GMvTextHighlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a record over [start, start + length) with only a background colour set; the offset stays
// -1 unless one is given, as the composition test does for its clause.
GMvTextHighlightRecord Record(UInt32 start, UInt32 length, UInt32 background, SInt32 offset = -1)
{
    GMvTextHighlightRecord r;
    r.Start = start;
    r.Length = length;
    r.Offset = offset;
    r.Style.SetBackground(background);
    return r;
}

// One yielded range, [Start, End) with its background, compared as a whole so that each case can
// list its expected ranges; the operator below prints mismatches in hex.
struct Range
{
    UInt32 Start, End, Background;
    bool operator==(const Range& o) const { return Start == o.Start && End == o.End && Background == o.Background; }
};

std::ostream& operator<<(std::ostream& os, const Range& r)
{
    return os << "[" << r.Start << "," << r.End << ") bg " << std::hex << r.Background << std::dec;
}

std::vector<Range> Ranges(const GMvTextHighlighter& h)
{
    std::vector<Range> out;
    // The iterator reads adjusted positions (AdjStart, AdjEnd), not Start and Length, so callers
    // compute them first with UpdateAdjustedPositions.
    for (GMvTextHighlightRangeIterator it = h.GetRangeIterator(0); !it.IsFinished(); it.Next()) {
        const GMvTextHighlightRecord r = it.GetCurrent();
        out.push_back({r.AdjStart, r.AdjEnd(), r.Style.BackgroundColor});
        if (out.size() > 100)
            break;  // a broken iterator must not hang the test
    }
    return out;
}

TEST(GMvTextHighlighter, RangesSplitWhereTheCoveringRecordsChange)
{
    struct Case { const char* what; std::vector<GMvTextHighlightRecord> records; std::vector<Range> ranges; } cases[] = {
        {"nothing", {}, {}},
        {"overlap: the later record wins where both set a colour",
         {Record(0, 10, 1), Record(5, 15, 2)}, {{0, 5, 1}, {5, 10, 2}, {10, 20, 2}}},
        {"a gap is skipped", {Record(0, 10, 1), Record(20, 10, 2)}, {{0, 10, 1}, {20, 30, 2}}},
        {"an empty record is never yielded but ends a range at its start",
         {Record(0, 10, 1), Record(4, 0, 2)}, {{0, 4, 1}, {4, 10, 1}}},
        {"a record inside another", {Record(0, 10, 1), Record(3, 2, 2)}, {{0, 3, 1}, {3, 5, 2}, {5, 10, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GMvTextHighlighter h;
        for (const GMvTextHighlightRecord& r : c.records)
            h.CreateNewHighlight(r);
        // With no composition (position 0, length 0) each adjusted range equals the record's own,
        // so the expected ranges below are plain offsets. In the overlap case [0,10) and [5,20)
        // give three ranges: 10 still ends one, although the colour stays 2 on both sides.
        h.UpdateAdjustedPositions(0, 0);
        EXPECT_EQ(Ranges(h), c.ranges);
    }
}

TEST(GMvTextHighlighter, PositionIteratorMergesStylesInIdOrder)
{
    GMvTextHighlighter h;
    GMvTextHighlightRecord under = Record(0, 4, 0x11);
    under.Style.SetUnderlineStyle(GMvTextHighlightStyle::Underline_Thick);
    h.CreateNewHighlight(under);
    GMvTextHighlightRecord text = Record(2, 4, 0x22);
    text.Style.SetTextColor(0xFFFFFFFF);
    h.CreateNewHighlight(text);
    h.UpdateAdjustedPositions(0, 0);

    std::vector<std::string> seen;
    // Steps one position at a time over [0,7): the first record (background 0x11, printed as 17,
    // thick underline) covers 0 to 3, the second (0x22, 34, text colour) covers 2 to 5. At 2 and 3
    // the background comes from the later record while the underline of the earlier one stays; at
    // 6 nothing covers and the style is empty.
    for (GMvTextHighlightPosIterator it = h.GetPosIterator(0, 7); !it.IsFinished(); it.Advance(1)) {
        const GMvTextHighlightStyle& s = it.GetCurrent().Style;
        seen.push_back(std::to_string(s.BackgroundColor) + "/" + std::to_string(s.GetUnderlineStyle()) + "/" +
                       (s.HasTextColor() ? "t" : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"17/2/-", "17/2/-", "34/2/t", "34/2/t", "34/0/t", "34/0/t", "0/0/-"}));
    EXPECT_TRUE(h.HasUnderlineHighlight());
}

TEST(GMvTextHighlighter, CompositionShiftsAndStretchesRecords)
{
    GMvTextHighlighter h;
    const SInt32 around = h.CreateNewHighlight(Record(2, 6, 1))->Id;
    const SInt32 after = h.CreateNewHighlight(Record(6, 3, 2))->Id;
    const SInt32 before = h.CreateNewHighlight(Record(0, 5, 3))->Id;
    const SInt32 clause = h.CreateNewHighlight(Record(5, 2, 4, 1))->Id;
    // A composition of 3 at position 5: "around" [2,8) holds 5 and stretches to 11; "after" [6,9)
    // shifts by 3; "before" [0,5) ends at 5 and is unchanged; "clause" has offset 1 and lands at
    // [6,8).
    h.UpdateAdjustedPositions(5, 3);
    struct Expect { SInt32 id; UInt32 start, end; } expect[] = {
        {around, 2, 11}, {after, 9, 12}, {before, 0, 5}, {clause, 6, 8}};
    for (const Expect& e : expect) {
        const GMvTextHighlightRecord* r = h.GetHighlight(e.id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->AdjStart, e.start) << e.id;
        EXPECT_EQ(r->AdjEnd(), e.end) << e.id;
    }
    // Without a composition every record shows its own range again.
    h.UpdateAdjustedPositions(0, 0);
    EXPECT_EQ(h.GetHighlight(after)->AdjStart, 6u);
}

TEST(GMvTextHighlighter, RecordSetKeepsIdsUnique)
{
    GMvTextHighlighter h;
    GMvTextHighlightRecord sel = Record(0, 1, 1);
    sel.Id = 2;
    ASSERT_TRUE(h.AddHighlight(sel));
    // AddHighlight refuses a record whose id is taken and returns null, leaving the count at one.
    EXPECT_EQ(h.AddHighlight(sel), nullptr);  // the id is taken
    EXPECT_EQ(h.GetCount(), 1u);
    EXPECT_EQ(h.CreateNewHighlight(Record(0, 1, 1))->Id, 1);
    // CreateNewHighlight hands out the next id not in use: 1, then 3 because 2 was added by hand.
    EXPECT_EQ(h.CreateNewHighlight(Record(0, 1, 1))->Id, 3);  // 2 is skipped
    EXPECT_FALSE(h.FreeHighlight(99));
    EXPECT_TRUE(h.FreeHighlight(1));
    EXPECT_TRUE(h.FreeHighlight(2));
    EXPECT_TRUE(h.FreeHighlight(3));
    EXPECT_EQ(h.GetCount(), 0u);
    // Freeing the last record releases the storage too, and an iterator over the empty set is
    // finished at once.
    EXPECT_EQ(h.GetCapacity(), 0u);  // storage freed
    EXPECT_TRUE(h.GetRangeIterator(0).IsFinished());
}

}  // namespace
