// Owner of every interned string node of one global context: a hash set of
// live nodes, node blocks of 127 and pooled 12-byte text buffers, so that
// interning a short new name rarely touches the heap.
//
// Texts are bounded: one text may hold 64 MB, all live texts together 512 MB
// (SetTextLimits changes both). A text past either bound is refused: its
// creation gives the empty string and OnTextRefused reports it, so that a
// script doubling a string in a loop fails with a message instead of
// exhausting the machine.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASString.h"

#include <unordered_map>

class GMvLog;

class GASStringManager
{
public:
    enum
    {
        NodesPerBlock = 127,
        TextBufferSize = 12,
        TextBuffersPerPage = 168,
        TextPageBytes = 2032,
        MaxLeakTexts = 16
    };

    static constexpr UPInt DefaultTextLimit = UPInt(1) << 26;
    static constexpr UPInt DefaultTextBudget = UPInt(1) << 29;

    GASStringManager();
    virtual ~GASStringManager();
    GASStringManager(const GASStringManager&) = delete;
    GASStringManager& operator=(const GASStringManager&) = delete;

    // Each returns a node whose count the caller increments (through GASString).
    GASStringNode* CreateStringNode(const char* text, UPInt byteLength);
    GASStringNode* CreateStringNode(const char* text);
    GASStringNode* CreateStringNode(const wchar16* text);
    // left's text followed by text2: the key continues from left's key.
    GASStringNode* CreateConcatNode(GASStringNode* left, const char* text2, UPInt length2);
    // The node of a text that lies in byte code (a pushed or named literal):
    // the text met again at the same address is found without hashing. A
    // few hundred recent places are kept, each checked against its node's
    // bytes, so that a place reused for other bytes is never mistaken.
    GASStringNode* CreateStringNodeAt(const char* text, UPInt byteLength)
    {
        // The hit stays inline: a frame script pushes its names this way on
        // every run.
        if (text && byteLength - 1 < UPInt(PlacedMaxLength))
        {
            const PlacedText& slot = Placed[PlacedSlotOf(text)];
            if (slot.pText == text && slot.pNode->Size == byteLength && SameBytes(slot.pNode->pData, text, byteLength))
                return slot.pNode;
        }
        return PlaceStringNode(text, byteLength);
    }
    // Interns static text without copying; extraFlags are ORed into a found node.
    GASStringNode* CreateConstStringNode(const char* text, UPInt byteLength, UInt32 extraFlags);

    GASString CreateString(const char* text) { return GASString(CreateStringNode(text)); }
    GASString CreateString(const char* text, UPInt byteLength) { return GASString(CreateStringNode(text, byteLength)); }
    GASString CreateString(const GString& text) { return GASString(CreateStringNode(text.ToCStr(), text.GetSize())); }
    GASString CreateEmptyString() { return GASString(&EmptyStringNode); }
    GASStringNode* GetEmptyStringNode() { return &EmptyStringNode; }

    void SetLeakReportLog(GMvLog* log, const char* fileName);

    // Tests and diagnostics.
    UPInt GetLiveNodeCount() const { return StringSet.size(); }
    // Bytes held by texts of more than a pooled buffer, and by the pools.
    UPInt GetLiveTextBytes() const { return LiveTextBytes; }

    // The bytes one text may hold and all texts together.
    void SetTextLimits(UPInt eachBytes, UPInt allBytes)
    {
        TextLimit = eachBytes;
        TextBudget = allBytes;
    }
    bool IsTooLong(UPInt byteLength) const { return byteLength > TextLimit; }

    // Case-blind hash of all the bytes of a text, masked to the node's hash bits.
    static UInt32 HashText(const char* text, UPInt byteLength);
    // The set's key of a text: every byte, first to last, letter case
    // counting; KeyText(a + b) == KeyText(b, KeyText(a)).
    static constexpr UInt32 KeySeed = 2166136261u;
    static UInt32 KeyText(const char* text, UPInt byteLength, UInt32 key = KeySeed)
    {
        const UByte* bytes = reinterpret_cast<const UByte*>(text);
        for (UPInt i = 0; i < byteLength; ++i)
            key = (key ^ bytes[i]) * 16777619u;
        return key;
    }
    // Texts up to this size get their name hash when made; longer ones on
    // their first GetHash.
    enum { EagerHashBytes = 64 };

protected:
    // Releases the pools and writes the leak report; run by the owner after
    // it dropped its own references (the built-ins).
    void ReportLeaksAndFree();
    // A text of byteLength bytes was refused; the log set for the leak
    // report hears of it.
    virtual void OnTextRefused(UPInt byteLength);
    // The refusal's message, ending in what follows from it.
    void LogTextRefused(GMvLog* log, UPInt byteLength, const char* outcome) const;

private:
    friend struct GASStringNode;

    struct NodeBlock
    {
        GASStringNode Nodes[NodesPerBlock];
        NodeBlock* pNext;
    };
    struct TextPage
    {
        TextPage* pNext;
        void* pAllocation;
    };

    GASStringNode* FindNode(const char* text, UPInt byteLength, UInt32 key) const;
    // A new node of text (already in buffer, or const) under key.
    GASStringNode* AddNode(const char* buffer, UPInt byteLength, UInt32 key, UInt32 flags);
    void DropPlacedTexts();
    bool AdmitText(UPInt byteLength);
    GASStringNode* AllocNode();
    char* AllocTextBuffer(UPInt byteCount);
    void FreeTextBuffer(char* buffer, UPInt byteCount);
    void InsertNode(GASStringNode* node);
    void FreeNode(GASStringNode* node);

    // Bucketed by the nodes' TextKey.
    std::unordered_multimap<UInt32, GASStringNode*> StringSet;
    GASStringNode* FreeStringNodes = nullptr;
    NodeBlock* StringNodePages = nullptr;
    char* FreeTextBuffers = nullptr;
    TextPage* TextBufferPages = nullptr;
    UPInt LiveTextBytes = 0;
    UPInt TextLimit = DefaultTextLimit;
    UPInt TextBudget = DefaultTextBudget;
    GASStringNode EmptyStringNode;
    // Texts found by their place in byte code (one reference each).
    enum { PlacedSlots = 256, PlacedMaxLength = 64 };
    struct PlacedText
    {
        const char* pText;
        GASStringNode* pNode;
    };
    static unsigned PlacedSlotOf(const char* text)
    {
        UPInt place = reinterpret_cast<UPInt>(text);
        return unsigned((place >> 10) ^ place) & (PlacedSlots - 1);
    }
    // Names are short: a loop beats a call to memcmp.
    static bool SameBytes(const char* a, const char* b, UPInt n)
    {
        for (UPInt i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    // CreateStringNodeAt when the text's place is not known yet.
    GASStringNode* PlaceStringNode(const char* text, UPInt byteLength);
    PlacedText Placed[PlacedSlots] = {};
    GPtr<GMvLog> pLog;
    GString FileName;
    bool Freed = false;
};
