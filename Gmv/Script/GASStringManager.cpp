/*
 * Interns texts. A lookup keys the bytes with KeyText and scans that multimap bucket for equal
 * bytes. A new text is copied into a pooled 12-byte buffer or its own heap block and gets a node
 * from a free list carved out of 127-node blocks. The last Release reaches FreeNode through
 * ReleaseNode; FreeNode drops the twin's reference, unlinks the node and returns its buffer and
 * the node to their free lists. The empty node lives inside the manager and is what the Create
 * methods give on empty, refused or failed input. ReportLeaksAndFree frees every page at the end
 * and lists the texts still live.
 */
#include "Gmv/Script/GASStringManager.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
const char EmptyText[] = "";
}

GASStringManager::GASStringManager()
{
    EmptyStringNode.pData = EmptyText;
    EmptyStringNode.pManager = this;
    // The empty text is its own twin. FreeNode skips releasing a self-twin, and ResolveLowercase
    // returns it at once.
    EmptyStringNode.pLower = &EmptyStringNode;
    EmptyStringNode.RefCount = 1;  // never released
    EmptyStringNode.HashFlags = HashText(EmptyText, 0) | GASStringNode::Flag_Builtin | GASStringNode::Flag_ConstData;
    EmptyStringNode.Size = 0;
    // KeyText over zero bytes returns KeySeed, so a concatenation that continues from the empty
    // node's key equals the appended text's own key.
    EmptyStringNode.TextKey = KeySeed;
    EmptyStringNode.PropertyTag = 0;
    // Counted by GetLiveNodeCount like any other node.
    InsertNode(&EmptyStringNode);
}

// When a derived destructor has already run ReportLeaksAndFree, the Freed flag makes this call
// return at once.
GASStringManager::~GASStringManager() { ReportLeaksAndFree(); }

// Every text hashes over all its bytes, case-blind so that twins share the
// hash. A text's hash never depends on a sample: long texts that differ only
// in their middle still spread over the buckets.
UInt32 GASStringManager::HashText(const char* text, UPInt byteLength)
{
    // Masked to the low 24 bits, so the flags in the top byte of HashFlags stay intact.
    return GString::HashFunctionNoCase(text, byteLength) & GASStringNode::Hash_Mask;
}

GASStringNode* GASStringManager::FindNode(const char* text, UPInt byteLength, UInt32 key) const
{
    // Different texts can share a key, so each node in the bucket is checked by size and then
    // bytes; a key match alone never decides.
    auto range = StringSet.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
    {
        GASStringNode* node = it->second;
        if (node->Size == byteLength && std::memcmp(node->pData, text, byteLength) == 0)
            return node;
    }
    return nullptr;
}

void GASStringManager::InsertNode(GASStringNode* node) { StringSet.emplace(node->TextKey, node); }

// The count starts at 0 and the caller's GASString takes the first reference. A text of at most 64
// bytes is hashed now; a 65-byte text gets Flag_HashPending and is hashed on its first GetHash.
GASStringNode* GASStringManager::AddNode(const char* buffer, UPInt byteLength, UInt32 key, UInt32 flags)
{
    GASStringNode* node = AllocNode();
    if (!node)
        return nullptr;
    node->pData = buffer;
    node->Size = UInt32(byteLength);
    node->TextKey = key;
    node->HashFlags = (flags & GASStringNode::Flag_Mask) |
                      (byteLength <= EagerHashBytes ? HashText(buffer, byteLength) : UInt32(GASStringNode::Flag_HashPending));
    node->pLower = nullptr;
    node->RefCount = 0;
    node->PropertyTag = 0;
    InsertNode(node);
    return node;
}

// Blocks are never returned to the heap one by one; only ReportLeaksAndFree frees them. A malloc
// failure gives null, which callers turn into the empty string.
GASStringNode* GASStringManager::AllocNode()
{
    if (!FreeStringNodes)
    {
        NodeBlock* block = static_cast<NodeBlock*>(std::malloc(sizeof(NodeBlock)));
        if (!block)
            return nullptr;
        // Threading backwards through pLower leaves Nodes[0] at the head, so a new block hands out
        // its nodes in index order.
        for (int i = NodesPerBlock - 1; i >= 0; --i)
        {
            GASStringNode& n = block->Nodes[i];
            n.pData = nullptr;
            n.pManager = this;
            n.RefCount = 0;
            n.HashFlags = 0;
            n.Size = 0;
            n.PropertyTag = 0;
            n.pLower = FreeStringNodes;
            FreeStringNodes = &n;
        }
        block->pNext = StringNodePages;
        StringNodePages = block;
    }
    GASStringNode* node = FreeStringNodes;
    FreeStringNodes = node->pLower;
    node->pLower = nullptr;
    return node;
}

// A text of at most 12 bytes is always admitted. A longer one must fit TextLimit, and together
// with LiveTextBytes it must fit TextBudget. For example, with a 512 MB budget and 500 MB live, a
// 20 MB text is refused.
bool GASStringManager::AdmitText(UPInt byteLength)
{
    if (byteLength <= TextBufferSize ||
        (!IsTooLong(byteLength) && LiveTextBytes + byteLength <= TextBudget))
        return true;
    OnTextRefused(byteLength);
    return false;
}

void GASStringManager::OnTextRefused(UPInt byteLength)
{
    // Derived managers may override this to report elsewhere; the base class uses the log set by
    // SetLeakReportLog.
    LogTextRefused(pLog, byteLength, "the empty string is used");
}

void GASStringManager::LogTextRefused(GMvLog* log, UPInt byteLength, const char* outcome) const
{
    if (log)
        log->LogMessage(GMvLog::Log_ScriptError,
                        "Error: a string of %llu bytes passes the limits of strings (%llu bytes each, %llu bytes "
                        "in all); %s\n",
                        static_cast<unsigned long long>(byteLength), static_cast<unsigned long long>(TextLimit),
                        static_cast<unsigned long long>(TextBudget), outcome);
}

// A request over 12 bytes is a plain malloc counted in LiveTextBytes. Smaller requests pop a
// buffer from a free list whose link is stored in each free buffer's first bytes. memcpy moves
// that link, so no alignment of the buffer is assumed.
char* GASStringManager::AllocTextBuffer(UPInt byteCount)
{
    if (byteCount > TextBufferSize)
    {
        char* buffer = static_cast<char*>(std::malloc(byteCount));
        if (buffer)
            LiveTextBytes += byteCount;
        return buffer;
    }
    if (!FreeTextBuffers)
    {
        void* allocation = std::malloc(TextPageBytes);
        if (!allocation)
            return nullptr;
        // The whole page counts once, when it is made, and stays counted until ReportLeaksAndFree,
        // even while its buffers are free.
        LiveTextBytes += TextPageBytes;
        // Rounds the start up to an 8-byte boundary.
        UPInt base = (reinterpret_cast<UPInt>(allocation) + 7) & ~UPInt(7);
        char* buffers = reinterpret_cast<char*>(base);
        // The page link sits behind the buffers, inside the same allocation.
        TextPage* page = reinterpret_cast<TextPage*>(buffers + TextBuffersPerPage * TextBufferSize);
        page->pAllocation = allocation;
        page->pNext = TextBufferPages;
        TextBufferPages = page;
        for (int i = TextBuffersPerPage - 1; i >= 0; --i)
        {
            char* b = buffers + i * TextBufferSize;
            std::memcpy(b, &FreeTextBuffers, sizeof(char*));
            FreeTextBuffers = b;
        }
    }
    char* b = FreeTextBuffers;
    std::memcpy(&FreeTextBuffers, b, sizeof(char*));
    return b;
}

// byteCount must equal the count used at allocation (Size + 1 for texts), or the wrong branch
// frees the buffer. Pooled buffers go back on the free list, not to the heap.
void GASStringManager::FreeTextBuffer(char* buffer, UPInt byteCount)
{
    if (byteCount > TextBufferSize)
    {
        std::free(buffer);
        LiveTextBytes -= byteCount;
        return;
    }
    std::memcpy(buffer, &FreeTextBuffers, sizeof(char*));
    FreeTextBuffers = buffer;
}

// The lookup comes before admission, so a text that is already interned is returned even when it
// exceeds the current limits. The copy is zero-terminated so pData works as a C string.
GASStringNode* GASStringManager::CreateStringNode(const char* text, UPInt byteLength)
{
    if (!text || byteLength == 0)
        return &EmptyStringNode;
    UInt32 key = KeyText(text, byteLength);
    if (GASStringNode* found = FindNode(text, byteLength, key))
        return found;
    if (!AdmitText(byteLength))
        return &EmptyStringNode;
    char* buffer = AllocTextBuffer(byteLength + 1);
    if (!buffer)
        return &EmptyStringNode;
    std::memcpy(buffer, text, byteLength);
    buffer[byteLength] = 0;
    if (GASStringNode* node = AddNode(buffer, byteLength, key, 0))
        return node;
    FreeTextBuffer(buffer, byteLength + 1);
    return &EmptyStringNode;
}

// Slow path of CreateStringNodeAt. An empty text or one longer than 64 bytes bypasses the cache.
// The slot is chosen by address, and a new text evicts the slot's old node.
GASStringNode* GASStringManager::PlaceStringNode(const char* text, UPInt byteLength)
{
    if (!text || byteLength == 0 || byteLength > PlacedMaxLength)
        return CreateStringNode(text, byteLength);
    PlacedText& slot = Placed[PlacedSlotOf(text)];
    if (slot.pText == text && slot.pNode->Size == byteLength && SameBytes(slot.pNode->pData, text, byteLength))
        return slot.pNode;
    GASStringNode* node = CreateStringNode(text, byteLength);
    if (node == &EmptyStringNode)
        return node;  // refused: nothing to keep
    // AddRef comes before releasing the old node. When the same text reappears at a new address
    // and maps to the same node, its count never touches zero in between.
    node->AddRef();
    if (slot.pNode)
        slot.pNode->Release();
    slot.pText = text;
    slot.pNode = node;
    return node;
}

// Each slot is cleared before its Release, so no slot ever points at a node that has just been
// freed.
void GASStringManager::DropPlacedTexts()
{
    for (PlacedText& slot : Placed)
    {
        GASStringNode* node = slot.pNode;
        slot.pText = nullptr;
        slot.pNode = nullptr;
        if (node)
            node->Release();
    }
}

GASStringNode* GASStringManager::CreateStringNode(const char* text)
{
    if (!text)
        return &EmptyStringNode;
    return CreateStringNode(text, std::strlen(text));
}

GASStringNode* GASStringManager::CreateStringNode(const wchar16* text)
{
    if (!text)
        return &EmptyStringNode;
    // The UTF-16 text is converted to UTF-8 first; the temporary dies on return because the node
    // keeps its own copy.
    GString utf8(text);
    return CreateStringNode(utf8.ToCStr(), utf8.GetSize());
}

// The joined text is built in a fresh buffer before the lookup, because FindNode compares
// contiguous bytes. The key continues left's key over text2 only: with left "ab" keyed K,
// KeyText("c", 1, K) equals KeyText("abc"). Admission is checked on the total before the lookup,
// so even an existing result over the limits comes back as the empty string.
GASStringNode* GASStringManager::CreateConcatNode(GASStringNode* left, const char* text2, UPInt length2)
{
    UPInt length1 = left->Size;
    UPInt total = length1 + length2;
    if (total == 0)
        return &EmptyStringNode;
    // Returns left itself; the caller's GASString adds the reference.
    if (length2 == 0)
        return left;
    if (!AdmitText(total))
        return &EmptyStringNode;
    char* buffer = AllocTextBuffer(total + 1);
    if (!buffer)
        return &EmptyStringNode;
    if (length1)
        std::memcpy(buffer, left->pData, length1);
    std::memcpy(buffer + length1, text2, length2);
    buffer[total] = 0;
    UInt32 key = KeyText(text2, length2, left->TextKey);
    GASStringNode* node = FindNode(buffer, total, key);
    if (!node)
        node = AddNode(buffer, total, key, 0);  // the buffer is taken over without a second copy
    // pData differs from the buffer when an existing node was found, so that node keeps its own
    // text and the new copy goes back to the pool.
    if (!node || node->pData != buffer)
        FreeTextBuffer(buffer, total + 1);
    return node ? node : &EmptyStringNode;
}

// The node points at the caller's bytes without copying. Flag_ConstData stops FreeNode and
// ReportLeaksAndFree from freeing them, so the text must outlive the node. There is no admission
// check. A node that is found keeps its copied buffer and only gains the flags.
GASStringNode* GASStringManager::CreateConstStringNode(const char* text, UPInt byteLength, UInt32 extraFlags)
{
    if (!text || byteLength == 0)
    {
        EmptyStringNode.HashFlags |= extraFlags & GASStringNode::Flag_Mask;
        return &EmptyStringNode;
    }
    UInt32 key = KeyText(text, byteLength);
    if (GASStringNode* found = FindNode(text, byteLength, key))
    {
        found->HashFlags |= extraFlags & GASStringNode::Flag_Mask;
        return found;
    }
    GASStringNode* node = AddNode(text, byteLength, key, GASStringNode::Flag_ConstData | extraFlags);
    return node ? node : &EmptyStringNode;
}

// The twin's reference is dropped first, and pLower is cleared before that Release, so a twin
// freed in turn does not come back through this node. A self-twin was never given a reference, so
// it is skipped. Only this node is erased from its bucket, never a neighbour that shares its key.
// The node then joins the free list through pLower.
void GASStringManager::FreeNode(GASStringNode* node)
{
    if (node->pLower && node->pLower != node)
    {
        GASStringNode* twin = node->pLower;
        node->pLower = nullptr;
        twin->Release();
    }
    auto range = StringSet.equal_range(node->TextKey);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == node)
        {
            StringSet.erase(it);
            break;
        }
    }
    if (!(node->HashFlags & GASStringNode::Flag_ConstData))
        FreeTextBuffer(const_cast<char*>(node->pData), node->Size + 1);
    node->pData = nullptr;
    node->HashFlags = 0;
    node->pLower = FreeStringNodes;
    FreeStringNodes = node;
}

// This log also receives the refusal messages of OnTextRefused.
void GASStringManager::SetLeakReportLog(GMvLog* log, const char* fileName)
{
    pLog = log;
    FileName = fileName ? fileName : "";
}

// Walks every slot of every block instead of the set; a free node has null pData and is skipped.
// At most 16 texts appear in the report, but every live node is counted. Afterwards the manager
// holds no memory, and Freed makes later calls return.
void GASStringManager::ReportLeaksAndFree()
{
    if (Freed)
        return;
    // The places hold references of their own, not the owner's.
    DropPlacedTexts();
    Freed = true;
    int leaks = 0;
    GString report;
    for (NodeBlock* block = StringNodePages; block;)
    {
        for (GASStringNode& node : block->Nodes)
        {
            if (!node.pData)
                continue;
            if (leaks < MaxLeakTexts)
            {
                report += leaks == 0 ? "'" : ", '";
                report.AppendString(node.pData, SPInt(node.Size));
                report += "'";
            }
            ++leaks;
            // A large text is freed here. A pooled buffer is freed with its page below.
            if (!(node.HashFlags & GASStringNode::Flag_ConstData))
                FreeTextBuffer(const_cast<char*>(node.pData), node.Size + 1);
            node.pData = nullptr;
        }
        NodeBlock* next = block->pNext;
        std::free(block);
        block = next;
    }
    StringNodePages = nullptr;
    FreeStringNodes = nullptr;
    for (TextPage* page = TextBufferPages; page;)
    {
        TextPage* next = page->pNext;
        std::free(page->pAllocation);
        page = next;
    }
    TextBufferPages = nullptr;
    FreeTextBuffers = nullptr;
    LiveTextBytes = 0;
    // Nothing is logged unless a log exists and wants script warnings.
    if (leaks > 0 && pLog && pLog->WantsScriptWarnings())
    {
        pLog->LogMessage(GMvLog::Log_ScriptError, "ActionScript Memory leaks in movie '%s', including %d string nodes\n",
                         FileName.ToCStr(), leaks);
        pLog->LogMessage(GMvLog::Log_ScriptError, "Leaked string content: %s\n", report.ToCStr());
    }
    pLog = nullptr;
    FileName.Clear();
    StringSet.clear();
}

// ---- nodes ----

void GASStringNode::ReleaseNode()
{
    // The empty node belongs to the manager and is never put on the free list, even when its count
    // reaches 0.
    if (pManager && this != &pManager->EmptyStringNode)
        pManager->FreeNode(this);
}

void GASStringNode::ResolveHash()
{
    // Keeps the flag byte minus the pending bit and fills in the hash bits.
    HashFlags = (HashFlags & Flag_Mask & ~UInt32(Flag_HashPending)) | GASStringManager::HashText(pData, Size);
}

// The twin is interned from the lowered bytes. A text that is already lower case gets itself as
// twin and takes no extra reference, so it never holds itself alive. When the empty node comes
// back for a non-empty text, creation was refused or failed: null is returned and pLower stays
// null, so a later call retries. For example, "Object" gets the built-in "object" node.
GASStringNode* GASStringNode::ResolveLowercase()
{
    if (pLower)
        return pLower;
    GString lower = GString(pData, Size).ToLower();
    GASStringNode* twin = pManager->CreateStringNode(lower.ToCStr(), lower.GetSize());
    if (twin == &pManager->EmptyStringNode && Size != 0)
        return nullptr;
    pLower = twin;
    if (twin != this)
        twin->AddRef();
    return pLower;
}
