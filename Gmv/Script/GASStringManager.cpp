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
    EmptyStringNode.pLower = &EmptyStringNode;
    EmptyStringNode.RefCount = 1;  // never released
    EmptyStringNode.HashFlags = HashText(EmptyText, 0) | GASStringNode::Flag_Builtin | GASStringNode::Flag_ConstData;
    EmptyStringNode.Size = 0;
    InsertNode(&EmptyStringNode);
}

GASStringManager::~GASStringManager() { ReportLeaksAndFree(); }

// Every text hashes over all its bytes, case-blind so that twins share the
// hash. A text's hash never depends on a sample: long texts that differ only
// in their middle still spread over the buckets.
UInt32 GASStringManager::HashText(const char* text, UPInt byteLength)
{
    return GString::HashFunctionNoCase(text, byteLength) & GASStringNode::Hash_Mask;
}

GASStringNode* GASStringManager::FindNode(const char* text, UPInt byteLength, UInt32 hash) const
{
    auto range = StringSet.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
    {
        GASStringNode* node = it->second;
        if (node->Size == byteLength && std::memcmp(node->pData, text, byteLength) == 0)
            return node;
    }
    return nullptr;
}

void GASStringManager::InsertNode(GASStringNode* node) { StringSet.emplace(node->GetHash(), node); }

GASStringNode* GASStringManager::AllocNode()
{
    if (!FreeStringNodes)
    {
        NodeBlock* block = static_cast<NodeBlock*>(std::malloc(sizeof(NodeBlock)));
        if (!block)
            return nullptr;
        for (int i = NodesPerBlock - 1; i >= 0; --i)
        {
            GASStringNode& n = block->Nodes[i];
            n.pData = nullptr;
            n.pManager = this;
            n.RefCount = 0;
            n.HashFlags = 0;
            n.Size = 0;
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
        LiveTextBytes += TextPageBytes;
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

GASStringNode* GASStringManager::CreateStringNode(const char* text, UPInt byteLength)
{
    if (!text || byteLength == 0)
        return &EmptyStringNode;
    UInt32 hash = HashText(text, byteLength);
    if (GASStringNode* found = FindNode(text, byteLength, hash))
        return found;
    if (!AdmitText(byteLength))
        return &EmptyStringNode;
    GASStringNode* node = AllocNode();
    if (!node)
        return &EmptyStringNode;
    char* buffer = AllocTextBuffer(byteLength + 1);
    if (!buffer)
    {
        node->pLower = FreeStringNodes;
        FreeStringNodes = node;
        return &EmptyStringNode;
    }
    std::memcpy(buffer, text, byteLength);
    buffer[byteLength] = 0;
    node->pData = buffer;
    node->Size = UInt32(byteLength);
    node->HashFlags = hash;
    node->pLower = nullptr;
    node->RefCount = 0;
    InsertNode(node);
    return node;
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
    GString utf8(text);
    return CreateStringNode(utf8.ToCStr(), utf8.GetSize());
}

GASStringNode* GASStringManager::CreateStringNode(const char* text1, UPInt length1, const char* text2, UPInt length2)
{
    UPInt total = length1 + length2;
    if (total == 0)
        return &EmptyStringNode;
    if (!AdmitText(total))
        return &EmptyStringNode;
    char* buffer = AllocTextBuffer(total + 1);
    if (!buffer)
        return &EmptyStringNode;
    if (length1)
        std::memcpy(buffer, text1, length1);
    if (length2)
        std::memcpy(buffer + length1, text2, length2);
    buffer[total] = 0;
    UInt32 hash = HashText(buffer, total);
    if (GASStringNode* found = FindNode(buffer, total, hash))
    {
        FreeTextBuffer(buffer, total + 1);
        return found;
    }
    GASStringNode* node = AllocNode();
    if (!node)
    {
        FreeTextBuffer(buffer, total + 1);
        return &EmptyStringNode;
    }
    node->pData = buffer;  // taken over without a second copy
    node->Size = UInt32(total);
    node->HashFlags = hash;
    node->pLower = nullptr;
    node->RefCount = 0;
    InsertNode(node);
    return node;
}

GASStringNode* GASStringManager::CreateConstStringNode(const char* text, UPInt byteLength, UInt32 extraFlags)
{
    if (!text || byteLength == 0)
    {
        EmptyStringNode.HashFlags |= extraFlags & GASStringNode::Flag_Mask;
        return &EmptyStringNode;
    }
    UInt32 hash = HashText(text, byteLength);
    if (GASStringNode* found = FindNode(text, byteLength, hash))
    {
        found->HashFlags |= extraFlags & GASStringNode::Flag_Mask;
        return found;
    }
    GASStringNode* node = AllocNode();
    if (!node)
        return &EmptyStringNode;
    node->pData = text;
    node->Size = UInt32(byteLength);
    node->HashFlags = hash | GASStringNode::Flag_ConstData | (extraFlags & GASStringNode::Flag_Mask);
    node->pLower = nullptr;
    node->RefCount = 0;
    InsertNode(node);
    return node;
}

void GASStringManager::FreeNode(GASStringNode* node)
{
    if (node->pLower && node->pLower != node)
    {
        GASStringNode* twin = node->pLower;
        node->pLower = nullptr;
        twin->Release();
    }
    auto range = StringSet.equal_range(node->GetHash());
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

void GASStringManager::SetLeakReportLog(GMvLog* log, const char* fileName)
{
    pLog = log;
    FileName = fileName ? fileName : "";
}

void GASStringManager::ReportLeaksAndFree()
{
    if (Freed)
        return;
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
    if (pManager && this != &pManager->EmptyStringNode)
        pManager->FreeNode(this);
}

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
