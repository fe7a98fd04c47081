// Interned ActionScript strings: a GASString is one pointer to a shared,
// counted node, so equal texts compare by identity. Each node may carry a
// lower-case twin for the case-insensitive names of SWF 6 and older movies.
//
// A node carries two hashes over all its bytes. TextKey (letter case counts,
// first byte to last) places the node in its manager's set; a concatenation
// continues the left text's key over the appended bytes, so building a long
// string by appends costs the appended bytes, not the whole text, per append.
// The name hash (case-blind, in HashFlags) keys member tables; a long text
// gets it on its first GetHash, since most long texts never become names.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GASStringManager;

struct GASStringNode
{
    enum
    {
        Flag_Builtin = 0x80000000u,
        Flag_ConstData = 0x40000000u,
        Flag_NotScopeName = 0x20000000u,  // known to be none of this, arguments, super in any letter case
        Flag_HashPending = 0x10000000u,  // the name hash is not computed yet
        Flag_LengthIsSize = 0x08000000u,
        Flag_PathChecked = 0x04000000u,
        Flag_NotPath = 0x02000000u,
        Flag_NotStandardMember = 0x01000000u,  // known not to name a character property
        Flag_Mask = 0xFF000000u,
        Hash_Mask = 0x00FFFFFFu
    };

    const char* pData;
    GASStringManager* pManager;
    GASStringNode* pLower;  // doubles as the free-list link of a free node
    UInt32 RefCount;
    UInt32 HashFlags;
    UInt32 Size;
    UInt32 TextKey;  // the manager's key: GASStringManager::KeyText of the bytes
    // The character property this name is, plus one (0: not known yet), so
    // that a property name is recognised without comparing its text again.
    UByte PropertyTag;

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0)
            ReleaseNode();
    }
    // The case-blind name hash (GASStringManager::HashText), made on first use.
    UInt32 GetHash()
    {
        if (HashFlags & Flag_HashPending)
            ResolveHash();
        return HashFlags & Hash_Mask;
    }
    void ResolveHash();
    // Frees the node back to its manager (count fell to 0).
    void ReleaseNode();
    // The lower-case twin, interned on first use (null when allocation failed).
    GASStringNode* ResolveLowercase();
};

class GASString
{
public:
    explicit GASString(GASStringNode* node) : pNode(node) { pNode->AddRef(); }
    GASString(const GASString& other) : pNode(other.pNode) { pNode->AddRef(); }
    ~GASString() { pNode->Release(); }

    GASString& operator=(const GASString& other)
    {
        AssignNode(other.pNode);
        return *this;
    }
    // Replaces the held node with the interned text.
    GASString& operator=(const char* text);

    GASStringNode* GetNode() const { return pNode; }
    GASStringManager* GetManager() const { return pNode->pManager; }
    const char* ToCStr() const { return pNode->pData; }
    UPInt GetSize() const { return pNode->Size; }
    bool IsEmpty() const { return pNode->Size == 0; }
    UInt32 GetHash() const { return pNode->GetHash(); }
    bool IsBuiltin() const { return (pNode->HashFlags & GASStringNode::Flag_Builtin) != 0; }

    // Characters (UTF-8 decoded); caches the one-byte-per-character flag.
    UPInt GetLength() const;
    // Code of character index; 0 beyond the end.
    UInt32 GetCharAt(UPInt index) const;
    // Characters [start, end) clipped to the text.
    GASString Substring(UPInt start, UPInt end) const;
    // The lower-case twin (the empty string when it cannot be made).
    GASString ToLower() const;
    GASString ToUpper() const;
    GASString AppendChar(UInt32 code) const;
    GASString operator+(const GASString& other) const;
    GASString operator+(const char* text) const;

    // Identity of interned nodes: letter case counts.
    bool operator==(const GASString& o) const { return pNode == o.pNode; }
    bool operator!=(const GASString& o) const { return pNode != o.pNode; }
    // Same twin nodes. This node's twin must exist already (built-ins have theirs).
    bool EqualsNoCase(const GASString& other) const;
    // Unsigned byte order; a proper prefix is smaller.
    bool operator<(const GASString& o) const { return Compare(o) < 0; }
    bool operator>(const GASString& o) const { return Compare(o) > 0; }
    int Compare(const GASString& o) const;

    // Name comparison of a SWF version: exact from 7, by twins below.
    bool EqualsForVersion(const GASString& other, unsigned version) const;

private:
    void AssignNode(GASStringNode* node)
    {
        node->AddRef();
        pNode->Release();
        pNode = node;
    }
    GASStringNode* pNode;
};
