// Array and String methods as scripts see them: element slots and length,
// the mutating methods, sorting with options and comparators, and the
// character-counting String methods.
#include "ScriptFixture.h"

using namespace script;

namespace {

// Builds `var a = [elements...]` (elements pushed last first).
template <class... T>
void MakeArray(Script& s, const char* name, T... elements)
{
    // The name goes below the array, so SetVariable (0x1D) finds the value on top and the name
    // under it.
    s.Push(name);
    s.Call("Array", elements...);
    s.Op(0x1D);
}

// Calls a.method(args...) and traces the result.
template <class... T>
void TraceCall(Script& s, const char* object, const char* method, T... args)
{
    s.CallMethodOn(object, method, args...).Trace();
}

class ArrayStringTest : public ScriptTest
{
};

TEST_F(ArrayStringTest, ArrayElementsAndLength)
{
    const ScriptCase cases[] = {
        {"constructor with one number makes empty slots", [](Script& s) {
             MakeArray(s, "a", 3);
             s.GetVar("a").GetMember("length").Trace().GetVar("a").Trace();
         }, "3|undefined,undefined,undefined"},
        {"constructor with one string holds it", [](Script& s) {
             MakeArray(s, "a", "3");
             s.GetVar("a").GetMember("length").Trace();
         }, "1"},
        {"setting length empties or grows", [](Script& s) {
             MakeArray(s, "a", 1, 2, 3);
             // Setting length to 1 cuts the array to its first element; setting it to -1 keeps -1
             // as the length read back.
             s.GetVar("a").Push("length", 1).Op(0x4F).GetVar("a").Trace();
             s.GetVar("a").Push("length", -1).Op(0x4F).GetVar("a").GetMember("length").Trace();
         }, "1|-1"},
        {"numeric member names address elements truncated; negative ones are names", [](Script& s) {
             MakeArray(s, "a");
             // Index 2 takes "two" and 1.5 truncates to index 1, leaving slot 0 empty; -1 stays a
             // named member, so the length ends at 3, the text "1.5" finds no element and 2.9
             // finds index 2.
             s.GetVar("a").Push(2, "two").Op(0x4F).GetVar("a").Push(1.5, "half").Op(0x4F);
             s.GetVar("a").Push(-1, "neg").Op(0x4F);
             s.GetVar("a").Trace().GetVar("a").Push("1.5").Op(0x4E).Trace();
             s.GetVar("a").Push(2.9).Op(0x4E).Trace().GetVar("a").Push("-1").Op(0x4E).Trace();
             s.GetVar("a").GetMember("length").Trace();
         }, "undefined,half,two|undefined|two|neg|3"},
        {"deleting an element leaves a slot holding undefined", [](Script& s) {
             MakeArray(s, "a", 1, 2, 3);
             // Delete (0x3A) of "1" returns true and leaves the slot in place, so the array still
             // joins to three values; "1.5" names nothing and returns false.
             s.GetVar("a").Push("1").Op(0x3A).Trace().GetVar("a").Trace().GetVar("a").Push("1.5").Op(0x3A).Trace();
         }, "true|1,undefined,3|false"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(ArrayStringTest, ArrayMethods)
{
    const ScriptCase cases[] = {
        {"push pop shift unshift", [](Script& s) {
             MakeArray(s, "a", 1, 2);
             // push and unshift return the new length, pop and shift the element removed: [1,2]
             // grows to [1,2,3,4], loses 4, then 1, then gains x and y in front.
             TraceCall(s, "a", "push", 3, 4);
             TraceCall(s, "a", "pop");
             TraceCall(s, "a", "shift");
             TraceCall(s, "a", "unshift", "x", "y");
             s.GetVar("a").Trace();
         }, "4|4|1|4|x,y,2,3"},
        {"join reverse concat", [](Script& s) {
             MakeArray(s, "a", 1, nullptr, 3);
             TraceCall(s, "a", "join", "-");
             TraceCall(s, "a", "reverse");
             MakeArray(s, "b", 8, 9);
             // Arguments are pushed last first (7, b, then the count 2), so this is a.concat(b,
             // 7), which spreads b and appends 7; the output also shows that reverse changed a in
             // place.
             s.Push(7).GetVar("b").Push(2).GetVar("a").Push("concat").Op(0x52).Trace();
         }, "1-null-3|3,null,1|3,null,1,8,9,7"},
        {"slice", [](Script& s) {
             MakeArray(s, "a", 1, 2, 3, 4);
             TraceCall(s, "a", "slice", -2);
             // slice(1, -1) counts -1 from the end, giving the elements at indices 1 and 2; a
             // start past the end gives an empty array.
             TraceCall(s, "a", "slice", 1, -1);
             TraceCall(s, "a", "slice", 9);
         }, "3,4|2,3|"},
        {"splice removes and inserts", [](Script& s) {
             MakeArray(s, "a", 1, 2, 3, 4);
             // splice returns the removed elements: (1, 2, "x") removes 2 and 3, (-1, 0, "y")
             // inserts before the last element and removes nothing, and with no arguments it
             // returns undefined.
             TraceCall(s, "a", "splice", 1, 2, "x");
             s.GetVar("a").Trace();
             TraceCall(s, "a", "splice", -1, 0, "y");
             s.GetVar("a").Trace();
             TraceCall(s, "a", "splice");
         }, "2,3|1,x,4||1,x,y,4|undefined"},
        {"a method on something that is no array logs the class",
         [](Script& s) {
             s.New("Object").Store(1).Op(0x17);
             // Copies Array.prototype.pop onto a plain object, so the call below runs an Array
             // method whose this is no array; the error checked after the loop comes from that
             // call.
             s.Push(Reg{1}, "pop").GetVar("Array").GetMember("prototype").GetMember("pop").Op(0x4F);
             // Zero arguments, the object, then the name: CallMethod (0x52) calls pop on the
             // object in register 1.
             s.Push(0, Reg{1}, "pop").Op(0x52).Trace();
         },
         "undefined"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
    EXPECT_TRUE(Logged("Error: Null or invalid 'this' is used for a method of Array class.")) << Log->All();
}

TEST_F(ArrayStringTest, SortingOptionsAndComparators)
{
    const ScriptCase cases[] = {
        {"default sort compares text", [](Script& s) {
             // Without options elements compare as text, so 10 sorts before 9.
             MakeArray(s, "a", 10, 9, 1);
             TraceCall(s, "a", "sort");
         }, "1,10,9"},
        {"numeric, descending, case-insensitive", [](Script& s) {
             MakeArray(s, "a", 10, 9, 1);
             // 16 sorts numerically and 2 reverses the order, combined with |; the default order
             // puts capitals before lowercase letters, and 1 ignores case.
             TraceCall(s, "a", "sort", 16);
             TraceCall(s, "a", "sort", 16 | 2);
             MakeArray(s, "b", "b", "B", "a", "C");
             TraceCall(s, "b", "sort");
             TraceCall(s, "b", "sort", 1);
         }, "1,9,10|10,9,1|B,C,a,b|a,B,b,C"},
        {"numeric reads decimal text only; other text compares as text", [](Script& s) {
             // Hexadecimal text is not read as a number, so "0x10" compares as text and comes
             // before "9"; "-inf" likewise stays text and follows "-5".
             MakeArray(s, "a", "0x10", "9");
             TraceCall(s, "a", "sort", 16);
             MakeArray(s, "b", "-inf", "-5");
             TraceCall(s, "b", "sort", 16);
             MakeArray(s, "c", "1e1", " 2", "-.5", "3.");
             TraceCall(s, "c", "sort", 16);
         }, "0x10,9|-5,-inf| 2,-.5,3.,1e1"},
        {"unique fails on equal elements and keeps the array", [](Script& s) {
             MakeArray(s, "a", 2, 1, 2);
             // Option 4: with two equal elements the sort returns 0 and leaves a as it was.
             TraceCall(s, "a", "sort", 4);
             s.GetVar("a").Trace();
         }, "0|2,1,2"},
        {"indexed copy leaves the array", [](Script& s) {
             MakeArray(s, "a", 3, 1, 2);
             // Option 8 hands back a separate result, and a keeps its order.
             TraceCall(s, "a", "sort", 8);
             s.GetVar("a").Trace();
         }, "1,2,3|3,1,2"},
        {"a comparator orders; a lying one still ends inside the array", [](Script& s) {
             // Subtract (0x0B) with y pushed first yields y - x, so larger values sort first.
             s.Function("down", {"x", "y"}, [](Script& b) { b.GetVar("y").GetVar("x").Op(0x0B).Op(0x3E); });
             // Always -1 for any pair; the sort must still end with all 12 elements.
             s.Function("liar", {"x", "y"}, [](Script& b) { b.Push(-1).Op(0x3E); });
             MakeArray(s, "a", 3, 1, 2, 5, 4, 9, 8, 7, 6, 10, 11, 12);
             // The comparator is pushed first as the only argument, then the count, the array and
             // the method name.
             s.GetVar("down").Push(1).GetVar("a").Push("sort").Op(0x52).Trace();
             s.GetVar("liar").Push(1).GetVar("a").Push("sort").Op(0x52).GetMember("length").Trace();
         }, "12,11,10,9,8,7,6,5,4,3,2,1|12"},
        {"sortOn by a field", [](Script& s) {
             s.Push("a");
             // Each InitObject (0x43) takes a name, a value and a count of 1, making an object
             // with one field n.
             for (int i : {3, 1, 2})
                 s.Push("n", i, 1).Op(0x43);
             // InitArray (0x42) gathers the three objects; the sorted result is kept in register 1
             // and read back by index.
             s.Push(3).Op(0x42).Op(0x1D);
             s.Push("n", 1).GetVar("a").Push("sortOn").Op(0x52).Store(1).Op(0x17);
             for (int i = 0; i < 3; ++i)
                 s.Push(Reg{1}).Push(i).Op(0x4E).GetMember("n").Trace();
         }, "1|2|3"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// How many comparisons the sort's quicksort makes on distinct numbers in
// ascending order: the ranges, the median of three, the runs of i and j
// (i may reach the range's last slot, which the median of three left no
// smaller than the pivot) and the insertion sort of short ranges.
int QuicksortComparisons(std::vector<int> v)
{
    // Each call to less counts one comparison, standing for one call of the script's compare
    // function.
    int calls = 0;
    auto less = [&](int i, int j) { return ++calls, v[size_t(i)] < v[size_t(j)]; };
    auto swap = [&](int i, int j) { std::swap(v[size_t(i)], v[size_t(j)]); };
    std::vector<std::pair<int, int>> ranges;
    int base = 0, limit = int(v.size());
    for (;;) {
        // Ranges of more than 9 elements are partitioned; ranges of 9 or fewer go to the insertion
        // sort.
        if (limit - base > 9) {
            // The middle element is moved to base and becomes the pivot.
            swap(base, base + (limit - base) / 2);
            int i = base + 1, j = limit - 1;
            // These three steps order the slots so that v[i] <= v[base] <= v[j]; the scans below
            // then stop inside the range without a bound check.
            if (less(j, i))
                swap(i, j);
            if (less(base, i))
                swap(base, i);
            if (less(j, base))
                swap(j, base);
            for (;;) {
                // i moves right while its element is below the pivot, and j moves left while its
                // element is above it; every test counts as one comparison.
                do
                    ++i;
                while (less(i, base));
                do
                    --j;
                while (less(base, j));
                if (i > j)
                    break;
                swap(i, j);
            }
            // The pivot goes to j, between the two parts.
            swap(base, j);
            // The larger part is saved on ranges and the loop goes on with the smaller one; saved
            // ranges are taken back last first.
            if (j - base > limit - i) {
                ranges.push_back({base, j});
                base = i;
            } else {
                ranges.push_back({i, limit});
                limit = j;
            }
        } else {
            // Insertion sort moves each element left while it is smaller than its neighbour; j >=
            // base is tested first, so no comparison is counted past the range. Nine values
            // already in order take 8 comparisons.
            for (int i = base + 1; i < limit; ++i)
                for (int j = i - 1; j >= base && less(j + 1, j); --j)
                    swap(j, j + 1);
            // When no saved range is left, every part is sorted.
            if (ranges.empty())
                return calls;
            base = ranges.back().first;
            limit = ranges.back().second;
            ranges.pop_back();
        }
    }
}

// The compare function's this holds the slots being sorted, and it is
// called as often as the quicksort says.
TEST_F(ArrayStringTest, TheCompareFunctionSeesTheSlotsItSorts)
{
    // Ten values sit just over the threshold, twelve are in reverse order, and twenty are mixed.
    const std::vector<int> arrays[] = {
        {0, 1, 2, 3, 4, 8, 5, 6, 7, 9},  // i runs to the last slot of the range
        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {7, 19, 3, 14, 0, 11, 18, 5, 9, 16, 1, 13, 4, 17, 8, 2, 15, 10, 6, 12},
    };
    for (const std::vector<int>& values : arrays) {
        ClearLog();
        Script s;
        s.SetVar("calls", 0);
        s.Function("cmp", {"x", "y"}, [](Script& b) {
            // calls = calls + 1 with Increment (0x50), once per comparison.
            b.Push("calls").GetVar("calls").Op(0x50).Op(0x1D);
            // this.length is the number of slots the comparator's this holds.
            b.Push("seen").GetVar("this").GetMember("length").Op(0x1D);
            // Returns x - y, which gives ascending order.
            b.GetVar("x").GetVar("y").Op(0x0B).Op(0x3E);
        });
        s.Push("a");
        // Values are pushed last first, then the count and "Array" for CallFunction (0x3D), so a
        // holds them in the given order.
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            s.Push(*it);
        s.Push(int(values.size()), "Array").Op(0x3D).Op(0x1D);
        s.GetVar("cmp").Push(1).GetVar("a").Push("sort").Op(0x52).Op(0x17);
        s.GetVar("calls").Trace().GetVar("seen").Trace();
        // The script's count must equal the model's, and seen must equal the array's size.
        const std::string expected =
            std::to_string(QuicksortComparisons(values)) + "|" + std::to_string(values.size());
        EXPECT_EQ(Run(s), expected) << Log->All();
    }
}

TEST_F(ArrayStringTest, StringMethodsCountCharacters)
{
    const ScriptCase cases[] = {
        {"charAt, charCodeAt and length of a two-byte character", [](Script& s) {
             // The second character is two bytes in UTF-8 but one character: charAt(1) gives both
             // bytes, charCodeAt(1) gives 233, length is 5 and not 6, and charAt(9) past the end
             // gives the empty string.
             s.SetVar("s", "h\xC3\xA9llo");
             TraceCall(s, "s", "charAt", 1);
             TraceCall(s, "s", "charCodeAt", 1);
             s.GetVar("s").GetMember("length").Trace();
             TraceCall(s, "s", "charAt", 9);
         }, "\xC3\xA9|233|5|"},
        {"indexOf and lastIndexOf", [](Script& s) {
             s.SetVar("s", "abcabc");
             // In abcabc, indexOf("c", 3) is 5, lastIndexOf("b") is 4 and lastIndexOf("b", 3) is
             // 1; an empty search text is found at 0, and a call with no search text gives -1.
             TraceCall(s, "s", "indexOf", "c", 3);
             TraceCall(s, "s", "lastIndexOf", "b");
             TraceCall(s, "s", "lastIndexOf", "b", 3);
             TraceCall(s, "s", "indexOf", "");
             TraceCall(s, "s", "indexOf");
         }, "5|4|1|0|-1"},
        {"slice, substr and substring", [](Script& s) {
             s.SetVar("s", "abcdef");
             TraceCall(s, "s", "slice", -3);
             TraceCall(s, "s", "slice", 2, -1);
             TraceCall(s, "s", "substr", -2);
             // substring(4, 1) swaps its bounds and gives bcd, while slice and substr count a
             // negative start from the end.
             TraceCall(s, "s", "substring", 4, 1);
         }, "def|cde|ef|bcd"},
        {"split", [](Script& s) {
             s.SetVar("s", "a,b,,c");
             TraceCall(s, "s", "split", ",");
             s.SetVar("t", "aab");
             // "aab" split by "ab" gives "a" and an empty string, length 2; the limit 1 does not
             // shorten the split of "abc" by "", and a limit of 2 keeps only a and b.
             s.CallMethodOn("t", "split", "ab").GetMember("length").Trace();
             s.SetVar("u", "abc");
             s.CallMethodOn("u", "split", "", 1).GetMember("length").Trace();
             s.CallMethodOn("s", "split", ",", 2).Trace();
         }, "a,b,,c|2|3|a,b"},
        {"case and fromCharCode", [](Script& s) {
             s.SetVar("s", "MiXeD");
             TraceCall(s, "s", "toLowerCase");
             TraceCall(s, "s", "toUpperCase");
             // Arguments are pushed last first, so 72 is the first (H) and 105 the second (i);
             // GetVariable (0x1C) fetches String.
             s.Push(105, 72, 2).Push("String").Op(0x1C).Push("fromCharCode").Op(0x52).Trace();
         }, "mixed|MIXED|Hi"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
    // charAt() without an argument: undefined is 0 in SWF 6 and NaN in 7.
    for (auto v : {std::make_pair(6, "a"), std::make_pair(7, "")})
    {
        ClearLog();
        Script s;
        s.SetVar("s", "abc");
        TraceCall(s, "s", "charAt");
        // The second argument to Run is the SWF version the script runs under.
        EXPECT_EQ(Run(s, uint8_t(v.first)), v.second) << v.first;
    }
}

}  // namespace
