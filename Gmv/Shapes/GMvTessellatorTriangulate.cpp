// Triangulation of one monotone piece of GMvTessellator: the stack
// triangulation, the re-triangulation of convex runs into strips and
// zig-zags, and the two-chain triangulation tried first.
//
// A piece lists its vertices top to bottom (by y, then x), left-side ones
// flagged; its first vertex starts both sides and its last one ends both.
// Every triangle comes out with a negative Orient (one winding for all).
// The two-chain triangulation gives up on a piece whose merged order would
// turn a triangle the other way; the stack triangulation then runs. Unlike
// the plain two-chain rule, its merge keeps flat triangles (see MergeChains).
#include "Gmv/Shapes/GMvTessellator.h"

#include <algorithm>

namespace {

inline UInt32 Index(UInt32 v) { return v & GMvTessellator::VertexMask; }
inline bool IsLeft(UInt32 v) { return (v & GMvTessellator::LeftSideFlag) != 0; }

}  // namespace

float GMvTessellator::Orient(UInt32 a, UInt32 b, UInt32 c) const
{
    const Point& pa = OutVertices[Index(a)];
    const Point& pb = OutVertices[Index(b)];
    const Point& pc = OutVertices[Index(c)];
    return (pb.y - pa.y) * (pc.x - pb.x) - (pc.y - pb.y) * (pb.x - pa.x);
}

float GMvTessellator::Dist2(UInt32 a, UInt32 b) const
{
    const Point& pa = OutVertices[Index(a)];
    const Point& pb = OutVertices[Index(b)];
    float dx = pb.x - pa.x, dy = pb.y - pa.y;
    return dx * dx + dy * dy;
}

void GMvTessellator::TriangulatePiece(UPInt piece)
{
    Triangles.Clear();
    RunLeft.Clear();
    RunRight.Clear();
    RunStart = RunShape = LeftTurn = RightTurn = 0;
    GetPieceVertices(piece, &PieceList);
    if (QualityTriangulation && TwoChainTriangulate())
        return;
    StackTriangulate();
}

// ---- stack triangulation

void GMvTessellator::AddStackTriangle(UInt32 a, UInt32 b, UInt32 c)
{
    if (Index(a) == Index(b) || Index(b) == Index(c) || Index(a) == Index(c))
        return;
    if (OptimizeTriangles)
        CollectRun(a, b, c);
    Triangle t = {Index(a), Index(b), Index(c)};
    Triangles.PushBack(t);
}

template <class Emit>
bool GMvTessellator::StackSweep(const GPodVector<UInt32>& order, Emit emit)
{
    UPInt n = order.GetSize();
    if (n < 3)
        return true;
    Stack.Clear();
    Stack.PushBack(order[0]);
    Stack.PushBack(order[1]);
    for (UPInt k = 2; k + 1 < n; ++k) {
        UInt32 b = order[k];
        UInt32 c = Stack.Back();
        if (IsLeft(b) != IsLeft(c)) {
            // b sees every vertex on the stack: a fan, then c and b remain.
            while (Stack.GetSize() > 1) {
                UInt32 d = Stack.Back();
                Stack.PopBack();
                UInt32 f = Stack.Back();
                if (!(IsLeft(b) ? emit(b, f, d) : emit(b, d, f)))
                    return false;
            }
            Stack.PopBack();
            Stack.PushBack(c);
            Stack.PushBack(b);
        } else {
            // Same side: cut off the stack's vertices while they turn convex.
            while (Stack.GetSize() >= 2) {
                UInt32 e = Stack.Back();
                UInt32 f = Stack[Stack.GetSize() - 2];
                if ((Orient(b, e, f) < 0) != IsLeft(e))
                    break;
                if (!(IsLeft(e) ? emit(b, e, f) : emit(b, f, e)))
                    return false;
                Stack.PopBack();
            }
            Stack.PushBack(b);
        }
    }
    UInt32 b = order[n - 1];
    while (Stack.GetSize() >= 2) {
        UInt32 c = Stack.Back();
        Stack.PopBack();
        UInt32 e = Stack.Back();
        if (!(IsLeft(c) ? emit(b, c, e) : emit(b, e, c)))
            return false;
    }
    return true;
}

void GMvTessellator::StackTriangulate()
{
    Triangles.Clear();
    RunLeft.Clear();
    RunRight.Clear();
    RunStart = RunShape = LeftTurn = RightTurn = 0;
    StackSweep(PieceList, [this](UInt32 a, UInt32 b, UInt32 c) {
        AddStackTriangle(a, b, c);
        return true;
    });
    if (OptimizeTriangles)
        FlushRun();
}

// ---- convex runs

void GMvTessellator::SeedRun(UInt32 a, UInt32 b, UInt32 c)
{
    UInt32 shared, own, other;
    if (IsLeft(a) == IsLeft(b)) {
        shared = b;
        own = a;
        other = c;
    } else {
        shared = c;
        own = a;
        other = b;
    }
    RunLeft.PushBack(Index(shared));
    RunRight.PushBack(Index(shared));
    (IsLeft(own) ? RunLeft : RunRight).PushBack(Index(own));
    (IsLeft(own) ? RunRight : RunLeft).PushBack(Index(other));
}

void GMvTessellator::CollectRun(UInt32 a, UInt32 b, UInt32 c)
{
    if (Triangles.GetSize() == UPInt(RunStart)) {
        SeedRun(a, b, c);
        return;
    }
    const Triangle& t = Triangles.Back();
    bool continues = (Index(b) == t.b && Index(c) == t.a) || (Index(c) == t.c && Index(b) == t.a);
    if (continues && RunKeepsConvex(a)) {
        (IsLeft(a) ? RunLeft : RunRight).PushBack(Index(a));
        return;
    }
    FlushRun();
    RunLeft.Clear();
    RunRight.Clear();
    RunShape = LeftTurn = RightTurn = 0;
    RunStart = static_cast<SInt32>(Triangles.GetSize());
    SeedRun(a, b, c);
}

bool GMvTessellator::RunKeepsConvex(UInt32 a)
{
    bool left = IsLeft(a);
    GPodVector<UInt32>& own = left ? RunLeft : RunRight;
    if (own.GetSize() < 2)
        return true;
    float h = Orient(own[own.GetSize() - 2], own.Back(), a);
    if (h == 0)
        return true;
    SInt32 turn = h < 0 ? 3 : 4;
    SInt32& state = left ? LeftTurn : RightTurn;
    if (state == 0)
        state = turn;
    else if (state != turn)
        return false;
    if (RunShape == 0 && LeftTurn && RightTurn) {
        if (LeftTurn == 3)
            RunShape = RightTurn == 3 ? 3 : 1;
        else
            RunShape = RightTurn == 3 ? 2 : 4;
    }
    auto orientLast = [this, a](const GPodVector<UInt32>& list) {
        return list.GetSize() >= 2 ? Orient(list[list.GetSize() - 2], list[list.GetSize() - 1], a) : 0.0f;
    };
    switch (RunShape) {
    case 2:
        return left ? !(orientLast(RunRight) > 0) : !(orientLast(RunLeft) < 0);
    case 3:
        return !left || !(orientLast(RunRight) > 0);
    case 4:
        return left || !(orientLast(RunLeft) < 0);
    default:
        return true;
    }
}

void GMvTessellator::FlushRun()
{
    if (RunLeft.GetSize() <= 3 || RunRight.GetSize() <= 3 || RunShape <= 1)
        return;
    const UPInt start = static_cast<UPInt>(RunStart);
    while (Triangles.GetSize() > start)
        Triangles.PopBack();
    if (RunShape == 2)
        TriangulateConvexRing(RunLeft, RunRight);
    else
        TriangulateStrip(RunLeft, RunRight);
}

void GMvTessellator::EmitDirect(UInt32 a, UInt32 b, UInt32 c)
{
    a = Index(a);
    b = Index(b);
    c = Index(c);
    if (a == b || b == c || a == c)
        return;
    Triangle t = {a, b, c};
    Triangles.PushBack(t);
}

void GMvTessellator::TriangulateStrip(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right)
{
    UPInt nl = left.GetSize(), nr = right.GetSize();
    if (nl < 2 || nr < 2)
        return;
    EmitDirect(left[0], right[1], left[1]);
    UPInt i = 1, j = 1;
    while (i + 1 < nl || j + 1 < nr) {
        bool takeLeft;
        if (i + 1 < nl && j + 1 < nr) {
            bool leftOk = Orient(left[i], right[j], left[i + 1]) <= 0;
            bool rightOk = Orient(left[i], right[j], right[j + 1]) <= 0;
            if (leftOk && rightOk) {
                leftOk = Orient(right[j], right[j + 1], left[i + 1]) <= 0;
                rightOk = Orient(left[i], left[i + 1], right[j + 1]) >= 0;
                if (leftOk && rightOk)
                    takeLeft = !(Dist2(left[i], right[j + 1]) <= Dist2(right[j], left[i + 1]));
                else
                    takeLeft = leftOk;
            } else {
                takeLeft = leftOk;
            }
        } else {
            takeLeft = i + 1 < nl;
        }
        if (takeLeft) {
            EmitDirect(left[i], right[j], left[i + 1]);
            ++i;
        } else {
            EmitDirect(left[i], right[j], right[j + 1]);
            ++j;
        }
    }
}

void GMvTessellator::BuildRing(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right, UPInt* target)
{
    Ring.Clear();
    for (UPInt i = 0; i < right.GetSize(); ++i)
        Ring.PushBack(Index(right[i]));
    *target = right.GetSize() - 1;
    UPInt leftLast = Ring.GetSize();
    // Both sides may end on one vertex: the ring then holds it twice, and
    // the zig-zag skips the flat triangle there.
    for (UPInt i = left.GetSize() - 1; i >= 1; --i)
        Ring.PushBack(Index(left[i]));
    if (Index(left[0]) != Index(right[0]))
        Ring.PushBack(Index(left[0]));
    if (leftLast < Ring.GetSize() &&
        OutVertices[Ring[leftLast]].y > OutVertices[Ring[*target]].y)
        *target = leftLast;
}

void GMvTessellator::TriangulateConvexRing(const GPodVector<UInt32>& left, const GPodVector<UInt32>& right)
{
    if (left.GetSize() < 1 || right.GetSize() < 1)
        return;
    UPInt target;
    BuildRing(left, right, &target);
    UPInt n = Ring.GetSize();
    if (n < 3)
        return;
    auto at = [this, n](SPInt i) { return Ring[UPInt(((i % SPInt(n)) + SPInt(n)) % SPInt(n))]; };

    // The farthest pair of ring vertices, by walking two fronts round the ring.
    SPInt a = 0, b = SPInt(target);
    float best = Dist2(at(a), at(b));
    SPInt p0 = a, p1 = b;
    for (UPInt step = 0; step < n; ++step) {
        SPInt f = (a + 1) % SPInt(n), g = (b + 1) % SPInt(n);
        float da = Dist2(at(f), at(g)), dd = Dist2(at(f), at(b)), de = Dist2(at(a), at(g));
        float chosen;
        if (da > std::max(dd, de)) {
            chosen = da;
            b = g;
            ++step;
        } else if (dd < de) {
            chosen = de;
            b = g;
            f = a;
        } else {
            chosen = dd;
        }
        if (chosen > best) {
            best = chosen;
            p0 = f;
            p1 = b;
        }
        a = f;
    }
    // Zig-zag from p0 towards p1 along both sides of the ring.
    EmitDirect(at(p0), at(p0 + 1), at(p0 - 1));
    SPInt g = (p0 + 1) % SPInt(n), l = ((p0 - 1) % SPInt(n) + SPInt(n)) % SPInt(n);
    for (UPInt guard = 0; (g != p1 || l != p1) && guard < 2 * n; ++guard) {
        if (l == p1) {
            EmitDirect(at(l), at(g), at(g + 1));
            g = (g + 1) % SPInt(n);
        } else if (g == p1) {
            EmitDirect(at(l), at(g), at(l - 1));
            l = (l - 1 + SPInt(n)) % SPInt(n);
        } else if (Dist2(at(g + 1), at(l)) > Dist2(at(l - 1), at(g))) {
            EmitDirect(at(l), at(g), at(l - 1));
            l = (l - 1 + SPInt(n)) % SPInt(n);
        } else {
            EmitDirect(at(l), at(g), at(g + 1));
            g = (g + 1) % SPInt(n);
        }
    }
}

// ---- two-chain triangulation

bool GMvTessellator::TwoChainTriangulate()
{
    UPInt n = PieceList.GetSize();
    if (n < 3)
        return false;
    // Both sides start at the first vertex and end at the last.
    ChainLeft.Clear();
    ChainRight.Clear();
    bool leftConvex = true, rightConvex = true;
    UInt32 first = PieceList[0], last = PieceList[n - 1];
    ChainLeft.PushBack(first | LeftSideFlag);
    ChainRight.PushBack(first & VertexMask);
    for (UPInt i = 1; i < n; ++i) {
        UInt32 v = PieceList[i];
        GPodVector<UInt32>& chain = IsLeft(v) ? ChainLeft : ChainRight;
        chain.PushBack(v);
        UPInt m = chain.GetSize();
        if (m >= 3) {
            float o = Orient(chain[m - 3], chain[m - 2], chain[m - 1]);
            if (IsLeft(v) ? o < 0 : o > 0)
                (IsLeft(v) ? leftConvex : rightConvex) = false;
        }
    }
    GPodVector<UInt32>& other = IsLeft(last) ? ChainRight : ChainLeft;
    if (Index(other.Back()) != Index(last)) {
        other.PushBack(IsLeft(last) ? (last & VertexMask) : (last | LeftSideFlag));
        UPInt m = other.GetSize();
        if (m >= 3) {
            float o = Orient(other[m - 3], other[m - 2], other[m - 1]);
            if (&other == &ChainLeft ? o < 0 : o > 0)
                (&other == &ChainLeft ? leftConvex : rightConvex) = false;
        }
    }
    if (ChainLeft.GetSize() < 2 || ChainRight.GetSize() < 2)
        return false;

    Triangles.Clear();
    if (leftConvex && rightConvex) {
        TriangulateConvexRing(ChainLeft, ChainRight);
        return true;
    }
    if (MergeChains())
        return true;
    Triangles.Clear();
    return false;
}

bool GMvTessellator::MergeChains()
{
    const GPodVector<UInt32>& L = ChainLeft;
    const GPodVector<UInt32>& R = ChainRight;
    UPInt nl = L.GetSize(), nr = R.GetSize();
    // The order in which the two chains are swept, chosen for short diagonals.
    Merged.Clear();
    Merged.PushBack(L[0]);
    UPInt i = 1, j = 1;
    while (i < nl - 1 || j < nr - 1) {
        bool takeLeft;
        if (i >= nl - 1) {
            takeLeft = false;
        } else if (j >= nr - 1) {
            takeLeft = true;
        } else if (i == 1 && j == 1) {
            takeLeft = Index(L[i]) < Index(R[j]);
        } else {
            UInt32 cl = L[i - 1], cr = R[j - 1], nlv = L[i], nrv = R[j];
            bool leftOk = Orient(cl, cr, nlv) <= 0;
            bool rightOk = Orient(cl, cr, nrv) <= 0;
            if (leftOk && rightOk) {
                leftOk = Orient(cr, nrv, nlv) <= 0;
                rightOk = Orient(cl, nlv, nrv) >= 0;
                if (leftOk && rightOk)
                    takeLeft = Dist2(cl, nrv) > Dist2(cr, nlv);
                else if (leftOk || rightOk)
                    takeLeft = leftOk;
                else
                    return false;
            } else if (leftOk || rightOk) {
                takeLeft = leftOk;
            } else {
                return false;
            }
        }
        Merged.PushBack(takeLeft ? L[i++] : R[j++]);
    }
    Merged.PushBack(L[nl - 1]);

    // The stack sweep over that order; any triangle of the wrong winding
    // fails. Flat triangles stay: they join a vertex lying inside a piece's
    // top or bottom edge to the pieces beside it, so that neighbouring
    // triangles share whole edges; an edge without its twin is outline to
    // the edge anti-aliasing, which would fringe it inside the fill.
    return StackSweep(Merged, [this](UInt32 a, UInt32 b, UInt32 c) {
        if (Orient(a, b, c) > 0)
            return false;
        EmitDirect(a, b, c);
        return true;
    });
}
