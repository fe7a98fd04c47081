// Space management of the glyph raster cache: bands, slots and node trees.
#include "Gmv/Text/GMvGlyphRasterCache.h"

#include <algorithm>
#include <new>

// Hands out rectangles of glyph textures, one per glyph key. Each texture is cut into bands of
// SlotHeight rows; bands are opened one after another and cut into slots from the left. Each slot
// holds a tree of nodes: a node whose key has a font holds a glyph, and the others are free space
// that SearchNode can hand out. A request tries the active slots, then a new slot, then eviction
// of old slots found through the LRU list; the chosen node is entered in GlyphHash under its key.
// Slots and nodes live in pools, so Clear or Init ends every node handed out.
typedef GMvGlyphSlotAllocator::GlyphSlot GlyphSlot;
typedef GMvGlyphSlotAllocator::GlyphNode GlyphNode;
typedef GMvGlyphSlotAllocator::GlyphBand GlyphBand;

// ---- pools: blocks of 127, freed items on a list through their first pointer

template <class T>
T* GMvGlyphSlotAllocator::Pool<T>::Alloc()
{
    // An empty free list takes a new block. Its items are threaded in index order, so the block's
    // first item is handed out first. Every item is zeroed before return, and NewSlot and NewNode
    // rely on that for null links, a zero fail count and a key with no font.
    if (!FreeList) {
        Block* b = static_cast<Block*>(::operator new(sizeof(Block), std::nothrow));
        if (!b)
            return nullptr;
        b->Next = Blocks;
        Blocks = b;
        for (int i = BlockSize - 1; i >= 0; --i) {
            *reinterpret_cast<T**>(&b->Items[i]) = FreeList;
            FreeList = &b->Items[i];
        }
    }
    T* item = FreeList;
    FreeList = *reinterpret_cast<T**>(item);
    std::memset(static_cast<void*>(item), 0, sizeof(T));
    return item;
}

// Free writes over the item's first pointer-sized bytes, so T must be at least that large. The
// item returns to the front of the list, and no destructor runs.
template <class T>
void GMvGlyphSlotAllocator::Pool<T>::Free(T* item)
{
    *reinterpret_cast<T**>(item) = FreeList;
    FreeList = item;
}

// FreeAll drops every block at once, including items still in use, so no slot or node pointer held
// elsewhere stays valid after it.
template <class T>
void GMvGlyphSlotAllocator::Pool<T>::FreeAll()
{
    while (Blocks) {
        Block* next = Blocks->Next;
        ::operator delete(Blocks);
        Blocks = next;
    }
    FreeList = nullptr;
}

// ---- lists

void GMvGlyphSlotAllocator::LruPushFront(GlyphSlot* s)
{
    // The LRU front holds the newest slots. AllocateInNewSlot pushes new slots here, while slots
    // split off go to the back, the end Evict starts from.
    s->LruPrev = nullptr;
    s->LruNext = LruFirst;
    if (LruFirst)
        LruFirst->LruPrev = s;
    else
        LruLast = s;
    LruFirst = s;
}

void GMvGlyphSlotAllocator::LruPushBack(GlyphSlot* s)
{
    s->LruNext = nullptr;
    s->LruPrev = LruLast;
    if (LruLast)
        LruLast->LruNext = s;
    else
        LruFirst = s;
    LruLast = s;
}

// Each unlink uses a conditional lvalue to pick either the neighbour's link or the list end to
// rewrite, so first, last and only elements need no separate case.
void GMvGlyphSlotAllocator::LruUnlink(GlyphSlot* s)
{
    (s->LruPrev ? s->LruPrev->LruNext : LruFirst) = s->LruNext;
    (s->LruNext ? s->LruNext->LruPrev : LruLast) = s->LruPrev;
    s->LruPrev = s->LruNext = nullptr;
}

void GMvGlyphSlotAllocator::ActivePushBack(GlyphSlot* s)
{
    s->ActiveNext = nullptr;
    s->ActivePrev = ActiveLast;
    if (ActiveLast)
        ActiveLast->ActiveNext = s;
    else
        ActiveFirst = s;
    ActiveLast = s;
    s->Flags &= ~GlyphSlot::Flag_Inactive;
}

void GMvGlyphSlotAllocator::ActiveUnlink(GlyphSlot* s)
{
    // The Inactive flag tells whether the slot is off the active list. ActivePushBack clears it
    // without checking it, so every caller pushes only inactive slots.
    if (s->Flags & GlyphSlot::Flag_Inactive)
        return;
    (s->ActivePrev ? s->ActivePrev->ActiveNext : ActiveFirst) = s->ActiveNext;
    (s->ActiveNext ? s->ActiveNext->ActivePrev : ActiveLast) = s->ActivePrev;
    s->ActivePrev = s->ActiveNext = nullptr;
    s->Flags |= GlyphSlot::Flag_Inactive;
}

void GMvGlyphSlotAllocator::BandInsertAfter(GlyphBand* band, GlyphSlot* after, GlyphSlot* s)
{
    // A null after inserts at the band's front; BandInsertBefore with a null before inserts at the
    // back.
    s->BandPrev = after;
    s->BandNext = after ? after->BandNext : band->First;
    (s->BandNext ? s->BandNext->BandPrev : band->Last) = s;
    (after ? after->BandNext : band->First) = s;
}

void GMvGlyphSlotAllocator::BandInsertBefore(GlyphBand* band, GlyphSlot* before, GlyphSlot* s)
{
    BandInsertAfter(band, before ? before->BandPrev : band->Last, s);
}

void GMvGlyphSlotAllocator::BandUnlink(GlyphSlot* s)
{
    GlyphBand* band = s->Band;
    (s->BandPrev ? s->BandPrev->BandNext : band->First) = s->BandNext;
    (s->BandNext ? s->BandNext->BandPrev : band->Last) = s->BandPrev;
    s->BandPrev = s->BandNext = nullptr;
}

// ---- set-up

GMvGlyphSlotAllocator::GMvGlyphSlotAllocator() = default;

GMvGlyphSlotAllocator::~GMvGlyphSlotAllocator() { Clear(); }

void GMvGlyphSlotAllocator::Init(unsigned firstTexture, unsigned textureCount, unsigned texWidth, unsigned texHeight,
                                 unsigned slotHeight)
{
    Clear();
    FirstTexture = firstTexture;
    TextureCount = textureCount;
    // Sizes are clamped to 65535 because positions and widths are stored in 16-bit fields. The
    // slot height is kept between 1 and the texture height.
    TexWidth = std::min(texWidth, 65535u);
    TexHeight = std::min(texHeight, 65535u);
    SlotHeight = std::max(1u, std::min(slotHeight, TexHeight));
    // The last band of each texture also takes the leftover rows: TexHeight 1000 and SlotHeight 96
    // give 10 bands, the last at Y 864 with 136 rows.
    BandsPerTexture = TexHeight / SlotHeight;
    BandCount = TextureCount * BandsPerTexture;
    // If the band array cannot be allocated, BandCount stays 0 and Allocate refuses every request.
    Bands.reset(BandCount ? new (std::nothrow) GlyphBand[BandCount] : nullptr);
    if (!Bands)
        BandCount = 0;
    for (unsigned i = 0; i < BandCount; ++i) {
        GlyphBand& b = Bands[i];
        unsigned inTexture = i % BandsPerTexture;
        b.TextureIndex = (SInt16)(FirstTexture + i / BandsPerTexture);
        b.Y = (UInt16)(SlotHeight * inTexture);
        b.Height = (SInt16)(inTexture + 1 == BandsPerTexture ? TexHeight - b.Y : SlotHeight);
        b.FreeWidth = (UInt16)TexWidth;
        b.First = b.Last = nullptr;
    }
    // No band is open yet. AllocateInNewSlot opens bands in index order, so textures fill one
    // after another.
    BandsOpened = 0;
}

void GMvGlyphSlotAllocator::Clear()
{
    // The pools are freed without walking the trees, so GlyphHash, whose entries point into the
    // pools, is cleared first.
    GlyphHash.Clear();
    LruFirst = LruLast = ActiveFirst = ActiveLast = nullptr;
    SlotCount = 0;
    SlotPool.FreeAll();
    NodePool.FreeAll();
    Bands.reset();
    BandCount = BandsOpened = 0;
}

// ---- lookup and allocation

GlyphNode* GMvGlyphSlotAllocator::FindGlyph(const GMvGlyphKey& key)
{
    GlyphNode** node = GlyphHash.Get(key);
    return node ? *node : nullptr;
}

GlyphSlot* GMvGlyphSlotAllocator::NewSlot(GlyphBand* band, unsigned x, unsigned width)
{
    GlyphSlot* s = SlotPool.Alloc();
    if (!s)
        return nullptr;
    s->Band = band;
    s->X = (UInt16)x;
    s->Width = (UInt16)width;
    // The texture index shares the Flags word under TextureMask. A new slot starts off the active
    // list until ActivePushBack adds it.
    s->Flags = (UInt16)(band->TextureIndex & GlyphSlot::TextureMask) | GlyphSlot::Flag_Inactive;
    s->Root = NewNode(s, x, band->Y, width, (unsigned)band->Height);
    if (!s->Root) {
        SlotPool.Free(s);
        return nullptr;
    }
    ++SlotCount;
    return s;
}

GlyphNode* GMvGlyphSlotAllocator::NewNode(GlyphSlot* slot, unsigned x, unsigned y, unsigned w, unsigned h)
{
    GlyphNode* n = NodePool.Alloc();
    if (!n)
        return nullptr;
    n->Slot = slot;
    n->X = (UInt16)x;
    n->Y = (UInt16)y;
    n->Width = (UInt16)w;
    n->Height = (UInt16)h;
    return n;
}

GlyphNode* GMvGlyphSlotAllocator::Allocate(const GMvGlyphKey& key, unsigned w, unsigned h)
{
    // Heights above SlotHeight are refused even for a taller last band, so every band fits every
    // accepted glyph.
    if (h > SlotHeight || w == 0 || h == 0 || w > TexWidth || !BandCount)
        return nullptr;
    // MinSize only ever shrinks, to the smallest side asked for; SearchNode makes no leftover node
    // narrower than it.
    MinSize = std::min(MinSize, std::min(w, h));

    GlyphNode* node = nullptr;
    // 1. The active slots, newest first.
    for (GlyphSlot* s = ActiveLast; s && !node;) {
        GlyphSlot* prev = s->ActivePrev;
        node = InsertIntoSlot(s, w, h);
        s = prev;
    }
    // 2. A new slot; 3. eviction.
    if (!node)
        node = AllocateInNewSlot(w, h);
    if (!node)
        node = Evict(w, h);
    if (!node)
        return nullptr;
    // Setting the key marks the node used: SearchNode skips nodes whose key has a font, and
    // GlyphHash finds the node by this key.
    node->Key = key;
    node->OriginX = node->OriginY = 0;
    MoveToFront(node->Slot);
    GlyphHash.Set(key, node);
    return node;
}

GlyphNode* GMvGlyphSlotAllocator::AllocateInNewSlot(unsigned w, unsigned h)
{
    // Only the last opened band is tried. When it is narrower than w, the next band is opened, and
    // the rest of the old band stays as its FreeWidth.
    GlyphBand* band = BandsOpened ? &Bands[BandsOpened - 1] : nullptr;
    if ((!band || band->FreeWidth < w) && BandsOpened < BandCount)
        band = &Bands[BandsOpened++];
    if (!band || band->FreeWidth < w)
        return nullptr;
    // A leftover narrower than w is not kept: with FreeWidth 100 and w 60 the slot takes all 100,
    // and with FreeWidth 200 it takes 60 and leaves 140.
    unsigned width = (band->FreeWidth - w < w) ? band->FreeWidth : w;
    // A band's free width always sits at its right end, so the new slot starts at TexWidth -
    // FreeWidth.
    GlyphSlot* s = NewSlot(band, TexWidth - band->FreeWidth, width);
    if (!s)
        return nullptr;
    band->FreeWidth = (UInt16)(band->FreeWidth - width);
    LruPushFront(s);
    BandInsertAfter(band, band->Last, s);
    ActivePushBack(s);
    return InsertIntoSlot(s, w, h);
}

void GMvGlyphSlotAllocator::SplitSlot(GlyphSlot* slot, unsigned w)
{
    GlyphNode* root = slot->Root;
    GlyphBand* band = slot->Band;
    // A 300-wide slot with a bare root and w 40 becomes a 40-wide slot plus a 260-wide slot on its
    // right. That new slot goes to the LRU back, where eviction reaches it early.
    if (!root->Child) {
        // The root covers the whole slot: cut the slot at X + w.
        GlyphSlot* right = NewSlot(band, slot->X + w, slot->Width - w);
        if (!right)
            return;
        slot->Width = (UInt16)w;
        root->Width = (UInt16)w;
        LruPushBack(right);
        BandInsertAfter(band, slot, right);
        ActivePushBack(right);
        return;
    }
    // A root left by a merge keeps its w columns next to its children and
    // gives the rest of its width to a new slot at its end of the slot.
    if (root->Sibling || root->Height != (UInt16)band->Height || root->Width <= 2 * w)
        return;
    const bool atLeft = root->X == slot->X;
    const bool atRight = root->X + root->Width == slot->X + slot->Width;
    if (atLeft == atRight)
        return;
    const unsigned give = root->Width - w;
    // A 200-wide root at the slot's left with w 30 gives away its left 170 columns, and root and
    // slot both move right by 170.
    if (atLeft) {
        GlyphSlot* left = NewSlot(band, slot->X, give);
        if (!left)
            return;
        root->X = (UInt16)(root->X + give);
        root->Width = (UInt16)w;
        slot->X = (UInt16)(slot->X + give);
        slot->Width = (UInt16)(slot->Width - give);
        LruPushBack(left);
        BandInsertBefore(band, slot, left);
        ActivePushBack(left);
    } else {
        GlyphSlot* right = NewSlot(band, root->X + w, give);
        if (!right)
            return;
        root->Width = (UInt16)w;
        slot->Width = (UInt16)(slot->Width - give);
        LruPushBack(right);
        BandInsertAfter(band, slot, right);
        ActivePushBack(right);
    }
}

GlyphNode* GMvGlyphSlotAllocator::SearchNode(GlyphNode* node, unsigned w, unsigned h)
{
    // Siblings are tried in order, each subtree depth-first, so the first free node big enough is
    // taken, not the tightest fit.
    for (; node; node = node->Sibling) {
        if (!node->Key.Font) {
            if (node->Width >= w && node->Height >= h) {
                const unsigned dw = node->Width - w, dh = node->Height - h;
                // With MinSize 8, a free 64 x 32 node and a 20 x 30 glyph leave dw 44 and dh 2, so
                // only a 44 x 32 node on the right is made. The 20 x 2 strip stays unused until
                // the slot is emptied. When both leftovers are below MinSize, both strips are lost
                // this way.
                if (dw >= MinSize || dh >= MinSize) {
                    // The leftovers join the node's children; nothing already
                    // there (a merged slot's old tree) is lost.
                    GlyphNode *a = nullptr, *b = nullptr;
                    // The cut keeps the larger leftover at the node's full height (right piece) or
                    // full width (bottom piece).
                    if (dw > dh) {
                        a = NewNode(node->Slot, node->X + w, node->Y, dw, node->Height);
                        if (dh >= MinSize)
                            b = NewNode(node->Slot, node->X, node->Y + h, w, dh);
                    } else {
                        a = NewNode(node->Slot, node->X, node->Y + h, node->Width, dh);
                        if (dw >= MinSize)
                            b = NewNode(node->Slot, node->X + w, node->Y, dw, h);
                    }
                    if (b) {
                        b->Sibling = node->Child;
                        node->Child = b;
                    }
                    // a is linked last so that it becomes the first child searched.
                    if (a) {
                        a->Sibling = node->Child;
                        node->Child = a;
                    }
                }
                node->Width = (UInt16)w;
                node->Height = (UInt16)h;
                return node;
            }
        }
        // Children are searched even under a used or too small node, because a used node's
        // leftovers and a merged root's old tree hang there.
        if (node->Child)
            if (GlyphNode* found = SearchNode(node->Child, w, h))
                return found;
    }
    return nullptr;
}

GlyphNode* GMvGlyphSlotAllocator::InsertIntoSlot(GlyphSlot* slot, unsigned w, unsigned h)
{
    // A free root in a slot more than twice as wide as w is split first, so that a narrow glyph
    // does not take up the whole width.
    if (!slot->Root->Key.Font && slot->Width > 2 * w)
        SplitSlot(slot, w);
    GlyphNode* node = SearchNode(slot->Root, w, h);
    if (!node) {
        // After more than 16 failures, with each success taking one back, the slot leaves the
        // active list until EmptySlot or a merge returns it.
        if (++slot->FailCount > 16)
            ActiveUnlink(slot);
        return nullptr;
    }
    if (slot->FailCount)
        --slot->FailCount;
    return node;
}

// ---- emptying, freeing and merging

void GMvGlyphSlotAllocator::ReleaseTree(GlyphNode* node)
{
    while (node) {
        GlyphNode* next = node->Sibling;
        // Each glyph key leaves GlyphHash as its node returns to the pool, so no key still finds a
        // freed node.
        if (node->Key.Font)
            GlyphHash.Remove(node->Key);
        ReleaseTree(node->Child);
        NodePool.Free(node);
        node = next;
    }
}

void GMvGlyphSlotAllocator::EmptySlot(GlyphSlot* slot)
{
    GlyphNode* root = slot->Root;
    if (root->Key.Font)
        GlyphHash.Remove(root->Key);
    ReleaseTree(root->Child);
    ReleaseTree(root->Sibling);
    GlyphBand* band = slot->Band;
    // Emptying the band's last slot also absorbs the band's free width, so from then on that width
    // is reached only through this slot.
    if (band->Last == slot && band->FreeWidth) {
        slot->Width = (UInt16)(slot->Width + band->FreeWidth);
        band->FreeWidth = 0;
    }
    // Zeroing clears the key, child and sibling, while the same node stays on as the slot's root.
    std::memset(static_cast<void*>(root), 0, sizeof(*root));
    root->Slot = slot;
    root->X = slot->X;
    root->Y = band->Y;
    root->Width = slot->Width;
    root->Height = (UInt16)band->Height;
    slot->FailCount = 0;
    if (slot->Flags & GlyphSlot::Flag_Inactive)
        ActivePushBack(slot);
}

void GMvGlyphSlotAllocator::FreeSlot(GlyphSlot* slot)
{
    // Only the root node is returned to the pool, so the slot is emptied first; Evict calls
    // EmptySlot before FreeSlot.
    LruUnlink(slot);
    BandUnlink(slot);
    ActiveUnlink(slot);
    NodePool.Free(slot->Root);
    SlotPool.Free(slot);
    --SlotCount;
}

GlyphSlot* GMvGlyphSlotAllocator::MergeWithNeighbour(GlyphSlot* slot)
{
    // The right neighbour is preferred. A slot alone in its band cannot merge, and the result is
    // null.
    GlyphSlot* n = slot->BandNext ? slot->BandNext : slot->BandPrev;
    if (!n)
        return nullptr;
    const bool fromLeft = n == slot->BandNext;  // the freed area lies left of the neighbour
    // If the slot is the band's last, emptying adds the band's free width to what the neighbour
    // receives.
    EmptySlot(slot);
    const unsigned x = slot->X, width = slot->Width;
    GlyphNode* freed = slot->Root;
    slot->Root = nullptr;
    LruUnlink(slot);
    BandUnlink(slot);
    ActiveUnlink(slot);
    SlotPool.Free(slot);
    --SlotCount;

    GlyphNode* root = n->Root;
    GlyphBand* band = n->Band;
    const bool touches = fromLeft ? root->X == x + width : (unsigned)root->X + root->Width == x;
    // A free full-height root with no sibling that borders the freed columns is widened in place,
    // and the freed node goes back to the pool.
    if (!root->Key.Font && !root->Sibling && root->Height == (UInt16)band->Height && touches) {
        if (fromLeft)
            root->X = (UInt16)x;
        root->Width = (UInt16)(root->Width + width);
        NodePool.Free(freed);
    } else {
        // The old tree hangs below the free area, so its glyphs stay valid.
        freed->Slot = n;
        freed->Child = root;
        n->Root = freed;
    }
    if (fromLeft)
        n->X = (UInt16)x;
    n->Width = (UInt16)(n->Width + width);
    // The wider slot may now fit requests it failed before, so it rejoins the active list with its
    // fail count reset.
    if (n->Flags & GlyphSlot::Flag_Inactive) {
        ActivePushBack(n);
        n->FailCount = 0;
    }
    return n;
}

GlyphNode* GMvGlyphSlotAllocator::Evict(unsigned w, unsigned h)
{
    // 1. The oldest slots, at most half of them: empty one wide enough, or
    // merge a narrow one into its neighbour.
    UPInt budget = SlotCount / 2 + 1;
    // The budget counts every slot visited, in use or not, so at most SlotCount / 2 + 1 slots are
    // looked at.
    for (GlyphSlot* s = LruLast; s && budget; --budget) {
        GlyphSlot* prev = s->LruPrev;
        // Slots flagged in use are never emptied here; UnlockSlots clears that flag on every slot.
        if (s->Flags & GlyphSlot::Flag_InUse) {
            s = prev;
            continue;
        }
        if (s->Width >= w) {
            EmptySlot(s);
            if (GlyphNode* node = InsertIntoSlot(s, w, h))
                return node;
            s = prev;
            continue;
        }
        if (!s->BandNext && !s->BandPrev) {
            s = prev;
            continue;
        }
        GlyphSlot* merged = MergeWithNeighbour(s);
        if (merged && merged->Root->Width >= w) {
            if (GlyphNode* node = InsertIntoSlot(merged, w, h))
                return node;
        }
        break;  // the merged root is narrower: runs of slots (step 2)
    }

    // 2. Runs of neighbouring old slots not in use, merged into the first.
    UInt32 rank = 0;
    // Rank 0 is the LRU front. A rank below olderHalf marks a slot of the newer half, which ends a
    // run, but the run's first slot s may have any rank.
    for (GlyphSlot* s = LruFirst; s; s = s->LruNext)
        s->Rank = rank++;
    const UInt32 olderHalf = rank / 2;
    for (GlyphSlot* s = LruLast; s; s = s->LruPrev) {
        if (s->Flags & GlyphSlot::Flag_InUse)
            continue;
        GlyphBand* band = s->Band;
        unsigned collected = 0;
        bool takeFree = false;
        GlyphSlot* end = nullptr;  // last slot of the run
        for (GlyphSlot* r = s; r; r = r->BandNext) {
            if (r != s && ((r->Flags & GlyphSlot::Flag_InUse) || r->Rank < olderHalf))
                break;
            // A run slot wide enough on its own is emptied and used alone; if that insertion
            // fails, the whole run is dropped.
            if (r->Width >= w) {
                EmptySlot(r);
                if (GlyphNode* node = InsertIntoSlot(r, w, h))
                    return node;
                break;
            }
            collected += r->Width;
            end = r;
            // The band's free width counts only at the band's last slot, and only when it
            // completes the width. With w 100 and old free slots of 30, 40 and 50 in a row, the
            // run stops at 120 and s grows to 120.
            if (!r->BandNext && collected < w && collected + band->FreeWidth >= w) {
                collected += band->FreeWidth;
                takeFree = true;
            }
            if (collected >= w)
                break;
        }
        if (collected < w || !end)
            continue;
        // Empty and free every slot of the run after the first (the band's
        // free width, which emptying its last slot takes, goes back to it).
        const UInt16 freeWidth = band->FreeWidth;
        while (s->BandNext && s != end) {
            GlyphSlot* r = s->BandNext;
            const bool last = r == end;
            EmptySlot(r);
            FreeSlot(r);
            if (last)
                break;
        }
        // If s is now the band's last slot and the band kept free width, the EmptySlot call below
        // adds that width to s as well.
        band->FreeWidth = takeFree ? 0 : freeWidth;
        s->Width = (UInt16)collected;
        EmptySlot(s);
        MoveToBack(s);
        return InsertIntoSlot(s, w, h);
    }
    return nullptr;
}

// ---- whole-cache operations

void GMvGlyphSlotAllocator::ReleaseTexture(unsigned textureIndex)
{
    // Only opened bands can hold slots. Every slot on the texture is emptied, whatever fonts its
    // glyphs use.
    for (unsigned i = 0; i < BandsOpened; ++i) {
        if ((unsigned)Bands[i].TextureIndex != textureIndex)
            continue;
        for (GlyphSlot* s = Bands[i].First; s; s = s->BandNext) {
            EmptySlot(s);
            MoveToBack(s);
        }
    }
}

bool GMvGlyphSlotAllocator::TreeHasFont(const GlyphNode* node, const GMvFontResource* font) const
{
    for (; node; node = node->Sibling)
        if (node->Key.Font == font || TreeHasFont(node->Child, font))
            return true;
    return false;
}

void GMvGlyphSlotAllocator::RemoveFont(const GMvFontResource* font)
{
    for (unsigned i = 0; i < BandsOpened; ++i)
        for (GlyphSlot* s = Bands[i].First; s; s = s->BandNext)
            if (TreeHasFont(s->Root, font)) {
                EmptySlot(s);
                MoveToBack(s);
            }
}

void GMvGlyphSlotAllocator::UnlockSlots()
{
    // Every slot stays on the LRU list from creation until freed, so this walk reaches all of
    // them.
    for (GlyphSlot* s = LruFirst; s; s = s->LruNext)
        s->Flags &= ~GlyphSlot::Flag_InUse;
}

void GMvGlyphSlotAllocator::ReleaseNode(GlyphNode* node)
{
    // The cleared key makes the node free for SearchNode again. Its child nodes stay, so the space
    // can be reused.
    if (node && node->Key.Font) {
        GlyphHash.Remove(node->Key);
        node->Key = GMvGlyphKey();
    }
}
