/*
 * Holds the state one script run works in: the target character and the one it started on, a
 * string context whose version decides how names compare, the value stack, four global registers,
 * the local frames with their registers, and the call stack and recursion guards. A variable read
 * first tries a plain path: GetVariable asks FindPlainVariable for a local, or for the running
 * sprite's own variable. Only when that fails, or finds a getter or __resolve handler, does it go
 * to GetVariableInFull. That goes through GetVariableByPath, GetVariableRaw and
 * GetNonLocalVariable, and FindVariable walks a path one token at a time. A frame list entry may
 * stand for a deferred frame that is made only when written to, so readers must search through
 * DeferredLinks without making it. Names keep tags in their HashFlags saying they were checked and
 * are no path or scope name, so later tests cost one mask.
 */
#include "Gmv/Script/GASEnvironment.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASActionLogger.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASCalleeLookup.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASSuperObject.h"
#include "Gmv/Script/GASValueStack.h"

#include <cstdlib>
#include <cstring>

// ---- string context ----

GASStringContext::GASStringContext(GASGlobalContext* context, unsigned version)
    : pStrings(context), pContext(context), SWFVersion(version) {}

GASString GASStringContext::CreateConstString(const char* text) const
{
    // A null text makes a zero-length string rather than being passed to strlen.
    return GASString(pStrings->CreateConstStringNode(text, text ? std::strlen(text) : 0, 0));
}

bool GASStringContext::CompareNames(const GASString& a, const GASString& b) const
{
    // Identical strings always match. Otherwise only a case-insensitive context goes on to compare
    // the lower-case twins of both names. A missing twin for the first name means no match, even
    // if the second also has none.
    if (a == b)
        return true;
    if (IsCaseSensitive())
        return false;
    GASStringNode* ta = a.GetNode()->ResolveLowercase();
    return ta && ta == b.GetNode()->ResolveLowercase();
}

// ---- with-stack entries ----

GASWithStackEntry::GASWithStackEntry(GASObjectInterface* object, int blockEnd) : pObject(object), BlockEnd(blockEnd)
{
    // The entry owns one reference to its object. The destructor and operator= give it back.
    if (pObject)
        pObject->GetRefCountBase()->AddRef();
}

// Delegating to the main constructor makes the copy take its own reference.
GASWithStackEntry::GASWithStackEntry(const GASWithStackEntry& other) : GASWithStackEntry(other.pObject, other.BlockEnd)
{}

GASWithStackEntry& GASWithStackEntry::operator=(const GASWithStackEntry& other)
{
    // The new object is referenced before the old one is released, so assigning an entry to itself
    // never drops the last reference and frees the object it still points to.
    if (other.pObject)
        other.pObject->GetRefCountBase()->AddRef();
    if (pObject)
        pObject->GetRefCountBase()->Release();
    pObject = other.pObject;
    BlockEnd = other.BlockEnd;
    return *this;
}

GASWithStackEntry::~GASWithStackEntry()
{
    if (pObject)
        pObject->GetRefCountBase()->Release();
}

// True only for a non-character object. An entry with no object is neither a character nor an
// object.
bool GASWithStackEntry::IsObject() const { return pObject && !pObject->IsASCharacter(); }

// ---- construction ----

namespace {
// Stands in the frame list for a deferred frame whose call has a closure
// frame to lead to (the environment's DeferredLinks, innermost last): not
// on the heap, so its references are not counted.
GASLocalFrame* DeferredLinkedFrameMark()
{
    // A single function-local static shared by every environment. Frames are compared against its
    // address, so it must never be reset or given out as a real frame.
    static GASLocalFrame mark;
    return &mark;
}
}  // namespace

// Every constructor runs Init first, so the stack, the registers and the throwing value always
// exist before the string context is set.
GASEnvironment::GASEnvironment() { Init(); }

GASEnvironment::GASEnvironment(GASGlobalContext* context, unsigned version)
{
    Init();
    StringContext = GASStringContext(context, version);
}

GASEnvironment::GASEnvironment(GASStringBuiltinManager* strings, unsigned version)
{
    Init();
    StringContext = GASStringContext(strings, version);
}

void GASEnvironment::Init()
{
    // Kept in a member so the frame code compares against a field rather than calling the function
    // each time.
    DeferredLinkedMark = DeferredLinkedFrameMark();
    pStack = new GASValueStack();
    // Exactly four global registers; GetGlobalRegister bounds its index to 0..3 to match this
    // allocation.
    GlobalRegisters = new GASValue[4];
    // The throwing value starts as Unset, which is also the state ClearThrowing returns it to.
    pThrowingValue = new GASValue(GASValue::Unset());
}

GASEnvironment::~GASEnvironment()
{
    // Gives back the extra reference held on a switched-to target before anything else is torn
    // down.
    HoldTarget(nullptr);
    LocalFrames.clear();
    // DeferredLinks and SpareFrames hold plain pointers that each own one reference, so they are
    // released by hand. The GPtr entries of LocalFrames release themselves on clear.
    for (GASLocalFrame* frame : DeferredLinks)
        frame->Release();
    DeferredLinks.clear();
    for (GASLocalFrame* frame : SpareFrames)
        frame->Release();
    SpareFrames.clear();
    delete pThrowingValue;
    TryBlocks.clear();
    Guards.clear();
    // Each call-stack function holds an outside reference that is given back with
    // ReleaseOutsideRef, not Release.
    for (GASFunctionObject* f : CallStack)
        f->ReleaseOutsideRef();
    CallStack.clear();
    LocalRegisters.clear();
    delete[] GlobalRegisters;
    delete pStack;
}

void GASEnvironment::SetTargetAndContext(GMvASCharacter* target, GASGlobalContext* context)
{
    // The version comes from the new target, and the old one is kept when there is none. The
    // string context is rebuilt, since the global context may change too.
    StringContext = GASStringContext(context, target ? target->GetVersion() : StringContext.SWFVersion);
    Target = target;
    // The new target becomes the own target, which HoldTarget never references. OwnSprite is its
    // sprite view or null, and the plain lookups use it only while Target is still OwnTarget.
    OwnTarget = target;
    OwnSprite = target ? target->ToSprite() : nullptr;
    // Called after OwnTarget is set, so a held reference on any earlier switched-to target is
    // released.
    HoldTarget(nullptr);
    InvalidTarget = false;
}

void GASEnvironment::HoldTarget(GMvASCharacter* target)
{
    // The own target is never held, since it already outlives the run. Passing it, or null, just
    // releases whatever target was held before.
    if (target == OwnTarget)
        target = nullptr;
    // The new target is referenced before the old one is released, so holding the same target
    // again never frees it in between.
    if (target)
        target->AddRef();
    if (HeldTarget)
        HeldTarget->Release();
    HeldTarget = target;
}

GASString GASEnvironment::CreateString(const wchar16* text) const
{
    return GASString(StringContext.pStrings->CreateStringNode(text));
}

GASObject* GASEnvironment::GetGlobal() const { return GetGC() ? GetGC()->GetGlobal() : nullptr; }

GASObject* GASEnvironment::GetPrototype(GASBuiltinType classIndex) const
{
    return GetGC() ? GetGC()->GetPrototype(classIndex) : nullptr;
}

// ---- target ----

void GASEnvironment::SetTarget(GMvASCharacter* target)
{
    // The switched-to target is kept alive for as long as it is Target.
    HoldTarget(target);
    Target = target;
    InvalidTarget = false;
    // The version follows the target, and with it whether names compare case-sensitively.
    if (target)
        StringContext.SWFVersion = target->GetVersion();
}

void GASEnvironment::SetInvalidTarget(GMvASCharacter* target)
{
    SetTarget(target);
    // Unlike SetTarget, this makes FindTarget answer null for an empty path while Target still
    // points to the character.
    InvalidTarget = true;
}

GMvMovieRoot* GASEnvironment::GetMovieRoot() const
{
    // Prefers the target's movie root, falling back to the global context's; null when there is
    // neither.
    if (Target)
        return Target->GetMovieRoot();
    return GetGC() ? GetGC()->GetMovieRoot() : nullptr;
}

GMvLog* GASEnvironment::GetLog() const
{
    GMvMovieRoot* root = GetMovieRoot();
    // With no movie root, logging goes to the environment's own log, which may be null.
    return root ? root->GetCachedLog() : pOwnLog.GetPtr();
}

bool GASEnvironment::IsVerboseAction() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root && root->IsVerboseAction();
}

bool GASEnvironment::WantsScriptErrors() const
{
    GMvMovieRoot* root = GetMovieRoot();
    // Errors are wanted unless a movie root suppresses them, so an environment with no root
    // reports them.
    return root ? !root->IsSuppressActionErrors() : true;
}

// ---- stack ----

void GASEnvironment::Push(const GASValue& v) { pStack->Push(v); }
void GASEnvironment::Push(bool b) { pStack->Push().SetBool(b); }
void GASEnvironment::Push(double d) { pStack->Push().SetNumber(d); }
void GASEnvironment::Push(int i) { pStack->Push().SetInt(i); }
void GASEnvironment::Push(const GASString& s) { pStack->Push().SetString(s); }
void GASEnvironment::Push(GASObject* o) { pStack->Push().SetObject(o); }
GASValue& GASEnvironment::Top(int n) { return pStack->Top(n); }
GASValue& GASEnvironment::Bottom(int index) { return pStack->At(index); }
void GASEnvironment::Drop1() { pStack->Drop1(); }
void GASEnvironment::Drop(int n) { pStack->Drop(n); }
int GASEnvironment::GetTopIndex() const { return pStack->GetTopIndex(); }

void GASEnvironment::ClearThrowing() { pThrowingValue->SetUnset(); }

GASValue GASEnvironment::GetCallStackFunction(unsigned depth) const
{
    // Depth 0 is the innermost call, the last entry; any depth at or past the stack's size gives
    // Null.
    if (depth >= CallStack.size())
        return GASValue::Null();
    return GASValue(static_cast<GASObject*>(CallStack[CallStack.size() - 1 - depth]));
}

// ---- registers ----

GASValue* GASEnvironment::GetGlobalRegister(int n) { return (n >= 0 && n < 4) ? &GlobalRegisters[n] : nullptr; }

GASValue* GASEnvironment::InvalidLocalRegister(unsigned n)
{
    // Only the count of live local registers goes into the message.
    unsigned count = LocalRegisterTop - LocalRegisterBase;
    if (GMvLog* log = GetLog())
        log->LogMessage(Log_Error, "Invalid local register %u, stack only has %u entries\n", n, count);
    // Hands back global register 0, so the caller always gets a writable slot instead of null.
    return &GlobalRegisters[0];
}

void GASEnvironment::ClearRegistersFrom(unsigned i)
{
    // Clears from i up to LocalRegisterTop only; when i is already at or past the top, nothing
    // happens.
    for (; i < LocalRegisterTop; ++i)
        LocalRegisters[i].SetUndefined();
}

// ---- local frames ----

GASLocalFrame* GASEnvironment::MakeTopLocalFrame(int n)
{
    // n counts frames from the top, 0 being the running call's frame. A deferred frame sitting
    // above the list is the top one, so n 0 makes it now and any other n steps past it.
    if (DeferredTop)
    {
        // The deferred frame above the list is the top one.
        if (n == 0)
        {
            DeferredTop = false;
            return CreateNewLocalFrame();
        }
        --n;
    }
    // Example: with three listed frames and no deferred top, n 0 is index 2 and n 3 gives index
    // -1, so null.
    int index = int(LocalFrames.size()) - 1 - n;
    if (index < 0)
        return nullptr;
    GPtr<GASLocalFrame>& entry = LocalFrames[size_t(index)];
    // A linked mark is replaced here by a real frame whose PrevFrame is the mark's closure link.
    if (entry.GetPtr() == DeferredLinkedMark)
    {
        // Its link is the one of the linked marks counted from the top.
        size_t link = DeferredLinks.size() - 1;
        // Marks and links pair up innermost last, so each mark above index takes one link from the
        // back. Example: list [F, M, G, M] with links [L1, L2]; for index 1 one mark lies above,
        // so link 0, L1.
        for (size_t i = LocalFrames.size() - 1; i > size_t(index); --i)
            if (LocalFrames[i].GetPtr() == DeferredLinkedMark)
                --link;
        GASLocalFrame* frame = TakeSpareFrame();
        frame->PrevFrame = DeferredLinks[link];
        // PrevFrame has taken the link before the list's own reference is released and the link is
        // erased. Marks below shift down one link, which matches counting from the back.
        DeferredLinks[link]->Release();
        DeferredLinks.erase(DeferredLinks.begin() + std::ptrdiff_t(link));
        // Adopt hands the frame's single reference from TakeSpareFrame to the list.
        entry = GPtr<GASLocalFrame>::Adopt(frame);
    }
    return entry.GetPtr();
}

GASLocalFrame* GASEnvironment::TakeSpareFrame()
{
    // A spare frame was Reset when it was popped, so it comes back empty. The caller owns the one
    // reference either way.
    if (SpareFrames.empty())
        return new GASLocalFrame();
    GASLocalFrame* frame = SpareFrames.back();
    SpareFrames.pop_back();
    return frame;
}

GASLocalFrame* GASEnvironment::CreateNewLocalFrame()
{
    GASLocalFrame* frame = TakeSpareFrame();
    LocalFrames.push_back(GPtr<GASLocalFrame>::Adopt(frame));
    return frame;
}

GASLocalFrame* GASEnvironment::GetMadeLocalFrame(size_t index) const
{
    // Never makes a frame: out of range and a not-yet-made linked mark both give null.
    if (index >= LocalFrames.size())
        return nullptr;
    GASLocalFrame* frame = LocalFrames[index].GetPtr();
    return frame == DeferredLinkedMark ? nullptr : frame;
}

void GASEnvironment::PopLocalFrames(size_t count)
{
    // Pops until count frames remain. Each popped entry's reference is taken over by Detach.
    while (LocalFrames.size() > count)
    {
        GASLocalFrame* frame = LocalFrames.back().Detach();
        LocalFrames.pop_back();
        if (!frame)
            continue;
        // The topmost mark owns the innermost link, which is the last one in DeferredLinks.
        if (frame == DeferredLinkedMark)
        {
            GASLocalFrame* link = DeferredLinks.back();
            DeferredLinks.pop_back();
            link->Release();
            continue;
        }
        // A frame nothing else references is kept for reuse, up to MaxSpareFrames. Frames still
        // shared, for example as a closure's PrevFrame, are released.
        if (frame->GetRefCount() == 1 && SpareFrames.size() < MaxSpareFrames)
        {
            frame->Reset();
            // Reset may have run destructors that added references.
            if (frame->GetRefCount() == 1)
            {
                SpareFrames.push_back(frame);
                continue;
            }
        }
        frame->Release();
    }
}

GASValue* GASEnvironment::FindLocalInFrames(const GASString& name)
{
    // A deferred frame leads only to its call's closure frame (FindLocal
    // has answered for one without).
    GASLocalFrame* frame = LocalFrames.back().GetPtr();
    bool first = true;
    if (frame == DeferredLinkedMark)
    {
        // The deferred frame would hold the call's "arguments" and "super" and has none yet, so
        // they are not taken from the closure's frames.
        if (MayBeScopeName(name) && (StringContext.CompareConstString_CaseCheck(name, GASBuiltin_arguments) ||
                                     StringContext.CompareConstString_CaseCheck(name, GASBuiltin_super)))
            return nullptr;
        // Reads search the closure frame without making the deferred one. first is cleared, since
        // the closure frame is not the running call's.
        frame = DeferredLinks.back();
        first = false;
    }
    // The list must not be empty here, since back() is read above.
    bool caseSensitive = IsCaseSensitive();
    while (frame)
    {
        // Inner frames are searched first, so a local shadows one of the same name further out.
        if (GASValue* v = frame->FindVariable(name, caseSensitive))
            return v;
        // "arguments" and "super" belong to the running call only.
        if (first && MayBeScopeName(name) && (StringContext.CompareConstString_CaseCheck(name, GASBuiltin_arguments) ||
                      StringContext.CompareConstString_CaseCheck(name, GASBuiltin_super)))
            return nullptr;
        first = false;
        frame = frame->PrevFrame.GetPtr();
    }
    return nullptr;
}

void GASEnvironment::AddLocal(const GASString& name, const GASValue& value)
{
    // Makes the top frame if it was deferred. With no frame at all, the value is dropped.
    if (GASLocalFrame* frame = GetTopLocalFrame(0))
        frame->SetVariable(name, value, IsCaseSensitive());
}

void GASEnvironment::DeclareLocal(const GASString& name)
{
    // Adds an undefined local only when no frame in the chain already has the name.
    if (GetTopLocalFrame(0) && !FindLocal(name))
        AddLocal(name, GASValue());
}

void GASEnvironment::SetLocal(const GASString& name, const GASValue& value)
{
    // The running call's frame, made now if it was deferred.
    GASLocalFrame* top = GetTopLocalFrame(0);
    if (!top)
        return;
    // An existing local anywhere in the chain is overwritten. Only a new name is created in the
    // top frame.
    if (GASValue* v = IsPlainName(name) ? FindPlainLocal(name.GetNode()) : FindLocal(name))
        *v = value;
    else
        top->SetVariable(name, value, IsCaseSensitive());
}

bool GASEnvironment::CheckScopeName(const GASString& name) const
{
    // Answers whether the name may be "this", "arguments" or "super". A false answer is cached as
    // Flag_NotScopeName; a true one is not cached.
    GASStringNode* node = name.GetNode();
    static const GASBuiltinType Names[] = {GASBuiltin_this, GASBuiltin_arguments, GASBuiltin_super};
    // The node's text is read from its first byte without a length check.
    const unsigned char first = static_cast<unsigned char>(node->pData[0]);
    // Setting bit 0x20 folds an ASCII capital to lower case, so 'T' and 't' both give 't'. Bytes
    // from 0x80 up also go to the full test.
    const unsigned char lower = first | 0x20;
    // Only these first bytes can make one of the names in some letter case.
    if (lower == 't' || lower == 'a' || lower == 's' || first >= 0x80)
    {
        for (GASBuiltinType builtin : Names)
            if (name == GetBuiltin(builtin))
                return true;
        GASStringNode* twin = node->ResolveLowercase();
        // Without a lower-case twin the name can't be ruled out, so it is reported as possible and
        // left untagged to be tested again.
        if (!twin)
            return true;  // unknown: not tagged
        for (GASBuiltinType builtin : Names)
            if (twin == GetBuiltin(builtin).GetNode()->ResolveLowercase())
                return true;
    }
    node->HashFlags |= GASStringNode::Flag_NotScopeName;
    return false;
}

// ---- paths ----

bool GASEnvironment::CheckPath(const GASString& name)
{
    // The path tags are set on the shared string node, so every later use of the same name skips
    // the scan.
    GASStringNode* node = name.GetNode();
    bool path = std::strpbrk(node->pData, ":/.") != nullptr;
    // Flag_PathChecked is always set and Flag_NotPath only when there is no ':', '/' or '.'.
    // Example: "a.b" is tagged checked only, and "ab" both.
    node->HashFlags |= GASStringNode::Flag_PathChecked | (path ? 0u : UInt32(GASStringNode::Flag_NotPath));
    return path;
}

bool GASEnvironment::ParsePath(const GASStringContext* sc, const GASString& path, GASString* target, GASString* var)
{
    // Splits "target:var" or "target.var" into its parts. On false both outputs are left
    // untouched.
    const char* text = path.ToCStr();
    UPInt size = path.GetSize();
    // The first ':' wins. Only without one is the last '.' used, so "a.b.c" gives target "a.b" and
    // var "c".
    const char* sep = std::strchr(text, ':');
    if (!sep)
        sep = std::strrchr(text, '.');
    if (!sep)
    {
        // A slash-only path names a whole target with an empty variable part; a name with no
        // separator is no path.
        if (!std::strchr(text, '/'))
            return false;
        *target = path;
        *var = sc->GetBuiltin(GASBuiltin_empty_);
        return true;
    }
    UPInt targetEnd = UPInt(sep - text);
    UPInt varStart = targetEnd + 1;
    // One slash before the separator belongs to neither part. Example: "a/:x" has ':' at 2, so
    // targetEnd drops from 2 to 1 and the target is "a".
    if (targetEnd > 0 && text[targetEnd - 1] == '/')
        --targetEnd;
    *target = sc->CreateString(text, targetEnd);
    *var = sc->CreateString(text + varStart, size - varStart);
    return true;
}

GMvASCharacter* GASEnvironment::ResolveCharacterStep(GMvASCharacter* from, const GASString& token, bool first)
{
    // A null start, such as a failed earlier step, stays null.
    return from ? from->GetRelativeTarget(token, first) : nullptr;
}

GMvASCharacter* GASEnvironment::FindTarget(const GASString& path, unsigned flags)
{
    if (path.IsEmpty())
        return InvalidTarget ? nullptr : Target;
    GMvASCharacter* current = Target;
    const char* text = path.ToCStr();
    const char* end = text + path.GetSize();
    const char* p = text;
    // A leading '/' starts from the target's root movie instead of the target itself.
    if (*p == '/')
    {
        current = Target ? Target->GetASRootMovie() : nullptr;
        ++p;
    }
    bool first = true;
    while (current && p < end)
    {
        // A component ends at '/' or at a '.' that is not part of "..".
        const char* q = p;
        // Example: "../x" reads '.', sees a second '.', skips both and stops at '/', giving the
        // token ".." and then "x". "a.b" gives "a" and "b".
        while (q < end && *q != '/')
        {
            if (*q == '.')
            {
                if (q + 1 < end && q[1] == '.')
                {
                    q += 2;
                    continue;
                }
                if (q == p || q[-1] != '.')
                    break;
            }
            ++q;
        }
        // An empty component, as in "a//b" or a leading '.', makes the whole path invalid.
        if (q == p)
        {
            if (!(flags & GV_NoLogging))
                if (GMvLog* log = GetLog())
                    log->LogMessage(Log_Error, "Error: invalid path '%s'\n", text);
            return nullptr;
        }
        GASString token = StringContext.CreateString(p, UPInt(q - p));
        // first is true only for the first step, telling GetRelativeTarget that the token is the
        // path's first. A null step ends the loop and the result is null.
        current = ResolveCharacterStep(current, token, first);
        first = false;
        // The separator is skipped, so a trailing '/' just ends the walk with the last character
        // found.
        p = q < end ? q + 1 : q;
    }
    return current;
}

GMvASCharacter* GASEnvironment::FindTargetByValue(const GASValue& value)
{
    // A character value is its own target; a string is read as a path, with logging on.
    if (value.IsCharacter())
        return value.ToASCharacter(this);
    if (value.IsString())
        return FindTarget(value.GetStringRaw(), 0);
    if (WantsScriptErrors())
        LogScriptError("Error: Invalid movie clip path; neither string nor object\n");
    return nullptr;
}

// ---- variables ----

inline bool GASEnvironment::IsPlainName(const GASString& name) const
{
    // Most names have been seen before: their tags answer in one test.
    const UInt32 plain = GASStringNode::Flag_PathChecked | GASStringNode::Flag_NotPath |
                         GASStringNode::Flag_NotScopeName;
    // The three tags together mean the name was already found to be neither a path nor a possible
    // scope name. Otherwise both tests run in full.
    return (name.GetNode()->HashFlags & plain) == plain || (!IsPath(name) && !MayBeScopeName(name));
}

namespace {

// The variable of the name in the first frame of the chain that has one.
template <bool CaseSensitive>
GASValue* FindInFrameChain(GASLocalFrame* frame, GASStringNode* name)
{
    for (; frame; frame = frame->PrevFrame.GetPtr())
        if (GASValue* v = frame->FindVariable(name, CaseSensitive))
            return v;
    return nullptr;
}

// The variable when its value is read as it is: no getter or __resolve
// handler to run.
inline const GASValue* PlainValue(const GASValue* variable)
{
    // A getter or resolve handler needs code to run, so such a variable counts as not found here
    // and the caller takes the full way.
    return variable && !variable->IsProperty() && variable->GetType() != GASValue::RESOLVEHANDLER ? variable
                                                                                                : nullptr;
}

// The same before version 7, where a name matches its lower-case twin too:
// out of the way of the common search, which then calls nothing.
__attribute__((noinline)) GASValue* FindInFrameChainByTwins(GASLocalFrame* frame, GASStringNode* name)
{
    // With no bool parameter, so the case-insensitive search stays out of the inlined common path.
    return FindInFrameChain<false>(frame, name);
}

}  // namespace

__attribute__((always_inline)) inline GASLocalFrame* GASEnvironment::FirstPlainFrame() const
{
    // No frame is an "arguments" or "super" to step aside for: the name is
    // none of them.
    if (DeferredTop || LocalFrames.empty())
        return nullptr;
    GASLocalFrame* frame = LocalFrames.back().GetPtr();
    // A linked mark is searched from its closure link without making the deferred frame.
    return frame == DeferredLinkedMark ? DeferredLinks.back() : frame;
}

__attribute__((always_inline)) inline GASValue* GASEnvironment::FindPlainLocal(GASStringNode* name)
{
    GASLocalFrame* frame = FirstPlainFrame();
    if (!frame)
        return nullptr;
    // Only the case-insensitive search goes through the out-of-line call.
    return IsCaseSensitive() ? FindInFrameChain<true>(frame, name) : FindInFrameChainByTwins(frame, name);
}

__attribute__((always_inline)) inline GASValue* GASEnvironment::FindPlainVariable(const GASString& name, const GASWithStack* withStack,
                                                   unsigned flags, PlainFind* found)
{
    // Scope names are looked up after the locals by the general way.
    if ((withStack && !withStack->empty()) || !IsPlainName(name))
        return nullptr;
    // With GV_NoLocals the locals are skipped, and found still says the name is not local.
    if (!(flags & GV_NoLocals))
    {
        if (GASValue* local = FindPlainLocal(name.GetNode()))
        {
            *found = Plain_Local;
            return local;
        }
    }
    // From here the general way would go on with the target's members.
    *found = Plain_NotLocal;
    // Only the running sprite's own variables are searched here, and only while the target has not
    // been switched.
    if (!Target || Target != OwnTarget || !OwnSprite)
        return nullptr;
    GASValue* variable = OwnSprite->FindOwnVariable(name);
    if (variable)
        *found = Plain_OnTarget;
    return variable;
}

const GASValue* GASEnvironment::FindPlainValue(const GASString& name, const GASWithStack* withStack, PlainFind* found)
{
    *found = Plain_Unknown;
    // found still says where the search ended even when a getter is filtered out and null comes
    // back.
    return PlainValue(FindPlainVariable(name, withStack, 0, found));
}


__attribute__((always_inline)) inline const GASValue* GASEnvironment::PlainValueFrom(const GASValue* variable,
                                                                                      GASStringNode* name) const
{
    // From here the general way goes on with the target's members.
    if (!variable && OwnSprite && Target == OwnTarget)
        variable = OwnSprite->FindRememberedVariable(name);
    return PlainValue(variable);
}

const GASValue* GASEnvironment::FindLocalValue(GASStringNode* name, const GASWithStack& withStack)
{
    const UInt32 plain = GASStringNode::Flag_PathChecked | GASStringNode::Flag_NotPath |
                         GASStringNode::Flag_NotScopeName;
    // Uses only tags already set and computes none, so an untagged name takes the caller's general
    // way.
    if ((name->HashFlags & plain) != plain || !withStack.empty())
        return nullptr;
    const GASValue* local = nullptr;
    if (GASLocalFrame* frame = FirstPlainFrame())
    {
        if (!IsCaseSensitive())
            return FindLocalValueByTwins(frame, name);
        local = FindInFrameChain<true>(frame, name);
    }
    return PlainValueFrom(local, name);
}

const GASValue* GASEnvironment::FindAndRememberCallee(GASStringNode* name, const GASWithStack& withStack,
                                                      GASCalleeSite* site)
{
    const GASValue* variable = FindLocalValue(name, withStack);
    // Found on the clip (no with scope: FindLocalValue found nothing then),
    // with no frame before it.
    if (variable && (DeferredTop || LocalFrames.empty()))
        *site = GASCalleeSite{OwnSprite->GetVariableStamp(), variable};
    return variable;
}

const GASValue* GASEnvironment::FindLocalValueByTwins(GASLocalFrame* frame, GASStringNode* name)
{
    // The case-insensitive chain search, followed by the same fall-back to the clip.
    return PlainValueFrom(FindInFrameChain<false>(frame, name), name);
}

bool GASEnvironment::GetVariable(const GASString& name, GASValue* result, const GASWithStack* withStack,
                                 GMvASCharacter** outCharacter, GASValue* outOwner, unsigned flags)
{
    // Most names are a local or a variable of the running clip.
    PlainFind found = Plain_Unknown;
    // The plain path copies only a plain value. A getter or handler found here is looked up again
    // in full.
    if (GASValue* variable = FindPlainVariable(name, withStack, flags, &found))
    {
        if (!variable->IsProperty() && variable->GetType() != GASValue::RESOLVEHANDLER)
        {
            *result = *variable;
            if (outOwner)
            {
                // A variable on the clip is owned by the target. A local is given int 0, the same
                // mark GetVariableRaw writes for no owner.
                if (found == Plain_OnTarget)
                    outOwner->SetCharacter(Target);
                else
                    outOwner->SetInt(0);
            }
            return true;
        }
    }
    return GetVariableInFull(name, result, withStack, outCharacter, outOwner, flags, found);
}

bool GASEnvironment::GetVariableAndThis(const GASString& name, GASValue* result, const GASWithStack* withStack,
                                        GASObjectInterface** outThis, GASValue* ownerHold)
{
    PlainFind found = Plain_Unknown;
    if (GASValue* variable = FindPlainVariable(name, withStack, 0, &found))
    {
        if (!variable->IsProperty() && variable->GetType() != GASValue::RESOLVEHANDLER)
        {
            *result = *variable;
            // The running clip stays alive while its script runs.
            *outThis = found == Plain_OnTarget ? static_cast<GASObjectInterface*>(Target) : nullptr;
            return true;
        }
    }
    // The slow path's owner goes into ownerHold, which keeps the this object alive for as long as
    // the caller keeps ownerHold.
    bool ok = GetVariableInFull(name, result, withStack, nullptr, ownerHold, 0, found);
    *outThis = ownerHold->ToObjectInterface(this);
    return ok;
}

bool GASEnvironment::GetVariableInFull(const GASString& name, GASValue* result, const GASWithStack* withStack,
                                       GMvASCharacter** outCharacter, GASValue* outOwner, unsigned flags,
                                       PlainFind found)
{
    // The owner matters to a __resolve handler only; such a rare find looks
    // the name up again for it instead of every lookup setting it.
    GetVarParams params(name, result, withStack, outCharacter, outOwner, flags);
    // Plain_NotLocal means the name is plain with no with scope and its locals were already
    // searched or excluded, so the search goes straight to the target and the globals.
    if (found == Plain_NotLocal ? !GetNonLocalVariable(params) : !GetVariableByPath(params))
        return false;
    // A getter runs with the current "this" as its object; a failing getter leaves the result
    // undefined.
    if (result->IsProperty())
    {
        GASValue thisValue;
        if (!GetVariable(GetBuiltin(GASBuiltin_this), &thisValue))
            thisValue.SetUndefined();
        GASObjectInterface* thisObject = thisValue.ToObjectInterface(this);
        GASValue property(*result);
        if (!property.GetPropertyValue(this, thisObject, result))
            result->SetUndefined();
    }
    else if (result->GetType() == GASValue::RESOLVEHANDLER)
    {
        GASValue handler(result->ToResolveHandler());
        GASValue owner;
        // Without an owner from the caller, the name is looked up again quietly just to learn
        // which object holds the handler.
        if (!outOwner)
        {
            GASValue again;
            GetVarParams ownerParams(name, &again, withStack, nullptr, &owner, flags | GV_NoLogging);
            GetVariableByPath(ownerParams);
            outOwner = &owner;
        }
        GASObjectInterface* ownerObject = outOwner->ToObjectInterface(this);
        // The handler gets the name as its only argument on the stack, with the owner as its this;
        // Drop1 removes the name again afterwards.
        Push(name);
        result->SetUndefined();
        GAS_Invoke(handler, result, ownerObject, this, 1, GetTopIndex(), nullptr);
        Drop1();
    }
    // A getter or handler that fails still counts as found, with an undefined result.
    return true;
}

bool GASEnvironment::GetVariableByPath(const GetVarParams& params)
{
    // A non-path name goes through the scope order of GetVariableRaw; a path is walked by
    // FindVariable.
    if (!IsPath(*params.Name))
        return GetVariableRaw(params);
    if (FindVariable(params, false))
        return true;
    if (!(params.Flags & GV_NoLogging) && WantsScriptErrors())
        LogScriptError("Error: GetVariable failed: can't resolve the path \"%s\"\n", params.Name->ToCStr());
    return false;
}

GASEnvironment::RootName GASEnvironment::ResolveRootName(const GASString& name, GASValue* result)
{
    // Maps _root, _global and _levelN names to their objects. NotOne means the name is none of
    // them.
    const char* text = name.ToCStr();
    if (StringContext.CompareConstString_CaseCheck(name, GASBuiltin__root))
    {
        result->SetCharacter(Target ? Target->GetASRootMovie() : nullptr);
        return RootName::Found;
    }
    if (StringContext.CompareConstString_CaseCheck(name, GASBuiltin__global))
    {
        result->SetObject(GetGlobal());
        return RootName::Found;
    }
    const char* rest = nullptr;
    int level = GMvMovieRoot::ParseLevelName(text, &rest, IsCaseSensitive());
    // A level past range with nothing after its number is an empty level, not an ordinary name.
    if (level == GMvMovieRoot::LevelPastRange)
        return rest && *rest ? RootName::NotOne : RootName::EmptyLevel;
    if (level >= 0)
    {
        if (rest && *rest)
            return RootName::NotOne;
        // The target's own view of the level comes first, then the movie root's.
        GMvSprite* movie = Target ? Target->GetLevelMovie(level) : nullptr;
        if (!movie && GetMovieRoot())
            movie = GetMovieRoot()->GetLevelMovie(level);
        // An empty level makes GetNonLocalVariable skip the global object too.
        if (!movie)
            return RootName::EmptyLevel;
        result->SetCharacter(movie);
        return RootName::Found;
    }
    return RootName::NotOne;
}

bool GASEnvironment::GetVariableRaw(const GetVarParams& params)
{
    if (!params.Result)
        return false;
    // int 0 marks that there is no owner; a with scope or the target replaces it below.
    if (params.OutOwner)
        params.OutOwner->SetInt(0);
    const GASString& name = *params.Name;

    if (params.WithStack && !params.WithStack->empty())
    {
        // An entry without object ends the search. A scope counts only the
        // members it has: a name its __resolve handler would answer is
        // looked up further down (the handler is left out of the result).
        const GASWithStack& ws = *params.WithStack;
        // The innermost scope comes first. An entry with no object ends the search, and the whole
        // lookup fails.
        for (size_t i = ws.size(); i-- > 0;)
        {
            GASObjectInterface* obj = ws[i].GetObjectInterface();
            if (!obj)
            {
                params.Result->SetUndefined();
                return false;
            }
            if (obj->GetMember(this, name, params.Result))
            {
                if (params.OutOwner)
                    params.OutOwner->SetObjectInterface(obj);
                return true;
            }
        }
        params.Result->SetUndefined();
    }

    if (!(params.Flags & GV_NoLocals))
    {
        // Locals come before the scope names. Only when no frame has the name is it tried as
        // "arguments", "super" or "this".
        if (GASValue* local = FindLocal(name))
        {
            *params.Result = *local;
            return true;
        }
        unsigned version = GetVersion();
        const bool scopeName = MayBeScopeName(name);
        // "arguments" exists from version 5, "super" from version 6, and "this" in every version.
        if (scopeName && version > 4 && StringContext.CompareConstString_CaseCheck(name, GASBuiltin_arguments))
        {
            if (GASLocalFrame* frame = GetTopLocalFrame(0))
            {
                GPtr<GASArrayObject> args = GPtr<GASArrayObject>::Adopt(new GASArrayObject(this));
                // The arguments lie on the stack of the environment that made
                // the call, which is another clip's when the function was
                // defined elsewhere.
                GASEnvironment* callerEnv = frame->Env ? frame->Env : this;
                for (int i = 0; i < frame->NArgs; ++i)
                {
                    // The arguments run downward from FirstArgBottomIndex. Example: with NArgs 2
                    // and index 7, they are Bottom(7) then Bottom(6). An index outside the
                    // caller's stack gives undefined.
                    int index = frame->FirstArgBottomIndex - i;
                    args->PushBack(index > 0 && index <= callerEnv->GetTopIndex() ? callerEnv->Bottom(index)
                                                                                    : GASValue());
                }
                // Stored as a local, so later reads in the same call find the same array through
                // FindLocal.
                AddLocal(name, GASValue(args.GetPtr()));
                UByte hidden = GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                               GASPropFlags::PropFlag_ReadOnly;
                args->SetMemberRaw(GetSC(), GetBuiltin(GASBuiltin_callee), frame->Callee, hidden);
                args->SetMemberRaw(GetSC(), GetBuiltin(GASBuiltin_caller), frame->Caller, hidden);
                params.Result->SetObject(args);
                return true;
            }
        }
        else if (scopeName && version > 5 && StringContext.CompareConstString_CaseCheck(name, GASBuiltin_super))
        {
            GASLocalFrame* frame = GetTopLocalFrame(0);
            // super starts one step up the chain from SuperThis's prototype, with the current
            // "this" as its this and the prototype's constructor as its constructor.
            GASObjectInterface* superThis = frame ? frame->SuperThis : nullptr;
            GASObject* proto = superThis ? superThis->Get__proto__() : nullptr;
            if (proto)
            {
                GASValue thisValue;
                GetVariable(GetBuiltin(GASBuiltin_this), &thisValue);
                GASObjectInterface* realThis = thisValue.ToObjectInterface(this);
                GPtr<GASSuperObject> super = GPtr<GASSuperObject>::Adopt(
                    new GASSuperObject(GetSC(), proto->Get__proto__(), realThis, proto->GetConstructor(GetSC())));
                params.Result->SetObject(super);
                // Stored as a local, so the same super object answers later reads in the call.
                SetLocal(name, *params.Result);
                return true;
            }
        }
        else if (scopeName && StringContext.CompareConstString_CaseCheck(name, GASBuiltin_this))
        {
            // "this" is always found: the target, or undefined when there is none.
            if (Target)
                params.Result->SetCharacter(Target);
            else
                params.Result->SetUndefined();
            return true;
        }
    }

    return GetNonLocalVariable(params);
}

bool GASEnvironment::GetNonLocalVariable(const GetVarParams& params)
{
    if (!params.Result)
        return false;
    // int 0 marks that there is no owner.
    if (params.OutOwner)
        params.OutOwner->SetInt(0);
    const GASString& name = *params.Name;
    if (!Target)
        return false;
    // The sprite's own variables are checked first, and only while Target is still the own target.
    if (Target == OwnTarget && OwnSprite)
    {
        if (GASMember* variable = OwnSprite->FindOwnVariable(name))
        {
            *params.Result = *variable;
            if (params.OutOwner)
                params.OutOwner->SetCharacter(Target);
            return true;
        }
    }
    if (Target->GetMemberRaw(GetSC(), name, params.Result))
    {
        if (params.OutOwner)
            params.OutOwner->SetCharacter(Target);
        return true;
    }

    RootName rootName = RootName::NotOne;
    // Only names starting with '_' can be root names, and GV_NoRootNames turns the check off.
    if (!(params.Flags & GV_NoRootNames) && !name.IsEmpty() && name.ToCStr()[0] == '_')
        rootName = ResolveRootName(name, params.Result);
    if (rootName == RootName::Found)
        return true;

    // Only a name that is no root name reaches the global object, so an empty _levelN is not
    // looked up there.
    GASObject* global = rootName == RootName::NotOne ? GetGlobal() : nullptr;
    if (global)
    {
        if (global->GetMember(this, name, params.Result))
        {
            if (params.OutOwner)
                params.OutOwner->SetObject(global);
            return true;
        }
    }
    if (!(params.Flags & GV_NoLogging))
        LogAction("GetVariableRaw(\"%s\") failed, returning UNDEFINED.\n", name.ToCStr());
    return false;
}

bool GASEnvironment::FindVariable(const GetVarParams& params, bool onlyCharacters, GASString* outLastToken)
{
    const GASString& path = *params.Name;
    GASValue current;
    // An empty path is the target itself, and it fails only when there is no target.
    if (path.IsEmpty())
    {
        params.Result->SetCharacter(Target);
        return Target != nullptr;
    }
    const char* text = path.ToCStr();
    const char* end = text + path.GetSize();
    const char* p = text;
    // Dot mode takes ':', '.' and '/' as separators, while slash mode takes only ':' and '/'.
    bool dotMode = true;  // separators ":./"; slash mode ":/"
    bool haveCurrent = false;
    // A leading '/' starts at the root movie in slash mode; a leading '.' only switches to slash
    // mode.
    if (*p == '/')
    {
        dotMode = false;
        current.SetCharacter(Target ? Target->GetASRootMovie() : nullptr);
        haveCurrent = true;
        ++p;
    }
    else if (*p == '.')
        dotMode = false;

    GASValue previous;
    if (params.OutCharacter)
        *params.OutCharacter = nullptr;
    bool firstToken = true;
    while (p < end)
    {
        const char* q = p;
        while (q < end)
        {
            char c = *q;
            if (c == ':' || c == '/')
                break;
            if (c == '.' && dotMode)
            {
                // ".." is read as a token only where a token starts; any other '.' in dot mode
                // ends the token.
                if (q + 1 < end && q[1] == '.' && q == p)
                {
                    q += 2;  // ".." is a token of its own
                    continue;
                }
                break;
            }
            ++q;
        }
        char sep = q < end ? *q : 0;
        // An empty token only switches the mode: ':' enters dot mode and '/' leaves it.
        if (q == p)
        {
            p = q + 1;
            if (sep == ':' && !dotMode)
                dotMode = true;
            else if (sep == '/' && dotMode)
                dotMode = false;
            continue;
        }
        GASString token = StringContext.CreateString(p, UPInt(q - p));
        if (outLastToken)
            *outLastToken = token;
        bool last = q >= end;
        previous = current;
        bool ok = false;
        GASValue next;
        if (!haveCurrent)
        {
            // The first token is resolved as a parent step when it is ".." or _parent. Such a step
            // starts from the innermost with scope's character, if it has one, and otherwise from
            // the target.
            bool parent = (token.GetSize() == 2 && token.ToCStr()[0] == '.' && token.ToCStr()[1] == '.') ||
                          StringContext.CompareConstString_CaseCheck(token, GASBuiltin__parent);
            if (parent)
            {
                GMvASCharacter* from = Target;
                if (params.WithStack && !params.WithStack->empty())
                    if (GASObjectInterface* o = params.WithStack->back().GetObjectInterface())
                        if (o->IsASCharacter())
                            from = o->ToASCharacter();
                GMvASCharacter* ch = ResolveCharacterStep(from, token, true);
                if (ch)
                {
                    next.SetCharacter(ch);
                    ok = true;
                }
            }
            else
            {
                // The verbose log says when the path's first name is not found.
                GetVarParams sub(token, &next, params.WithStack, nullptr, nullptr, 0);
                // Any other first token is an ordinary variable lookup: with scopes, locals, scope
                // names, the target and the globals.
                ok = GetVariableRaw(sub);
            }
        }
        else
        {
            GMvASCharacter* ch = current.ToASCharacter(this);
            if (ch)
            {
                // Later tokens are tried first as a character step from a character, then as a
                // member of an object-like value.
                if (GMvASCharacter* rel = ResolveCharacterStep(ch, token, firstToken))
                {
                    next.SetCharacter(rel);
                    ok = true;
                }
            }
            if (!ok)
            {
                GASValue::type t = current.GetType();
                if (t == GASValue::OBJECT || t == GASValue::CHARACTER || t == GASValue::FUNCTION ||
                    t == GASValue::FUNCTIONNAME)
                {
                    if (GASObjectInterface* obj = current.ToObjectInterface(this))
                    {
                        GASObjectHold hold(obj);
                        ok = obj->GetMember(this, token, &next);
                    }
                }
            }
        }
        firstToken = false;
        haveCurrent = true;
        // The owner is the value before the token, which holds the last token's member once the
        // walk ends.
        if (params.OutOwner)
            *params.OutOwner = previous;
        if (!ok || (onlyCharacters && !next.IsCharacter()))
        {
            // A failure on the last token keeps the owner and the token, which SetVariableByPath
            // uses to create the member. A failure earlier clears them.
            if (!last)
            {
                if (params.OutOwner)
                    params.OutOwner->SetUndefined();
                if (params.OutCharacter)
                    *params.OutCharacter = nullptr;
                if (outLastToken)
                    *outLastToken = GetBuiltin(GASBuiltin_empty_);
            }
            return false;
        }
        current = next;
        // Example: for "a/b:c", "b" is followed by ':' in slash mode, so b becomes the character.
        // The mode then switches to dot mode, and "c" is read as a member of b.
        if (params.OutCharacter && ((sep == '.' && dotMode) || (sep == ':' && !dotMode)))
            if (GMvASCharacter* ch = current.ToASCharacter(this))
                *params.OutCharacter = ch;
        if (sep == ':' && !dotMode)
            dotMode = true;
        else if (sep == '/' && dotMode)
            dotMode = false;
        p = q < end ? q + 1 : q;
    }
    if (!haveCurrent)
        return false;
    if (params.OutCharacter)
        if (GMvASCharacter* ch = current.ToASCharacter(this))
            *params.OutCharacter = ch;
    if (params.OutOwner)
    {
        // An owner that is not object-like is reported as undefined.
        GASValue::type t = params.OutOwner->GetType();
        if (t != GASValue::OBJECT && t != GASValue::CHARACTER && t != GASValue::FUNCTION &&
            t != GASValue::FUNCTIONNAME)
            params.OutOwner->SetUndefined();
    }
    *params.Result = current;
    return true;
}

bool GASEnvironment::SetVariable(const GASString& name, const GASValue& value, const GASWithStack* withStack,
                                 bool logErrors)
{
    // The running code's logger knows; asking the movie root costs two calls.
    if (ActionLogger ? ActionLogger->IsVerboseAction() : IsVerboseAction())
        LogAssignment(name, value);
    // A path assigns into the object that holds its last token.
    if (IsPath(name))
        return SetVariableByPath(name, value, withStack, logErrors);
    // Mirrors SetVariableRaw without scopes: an existing local wins, otherwise the value goes to
    // the target. A plain name is never created as a new local.
    if ((!withStack || withStack->empty()) && IsPlainName(name))
    {
        // SetVariableRaw without with scopes: a local, else the target's.
        if (GASValue* local = FindPlainLocal(name.GetNode()))
            *local = value;
        else if (Target && Target == OwnTarget && OwnSprite)
            OwnSprite->SetVariable(this, name, value);
        else if (Target)
            Target->SetMember(this, name, value, 0);
        return true;
    }
    SetVariableRaw(name, value, withStack);
    return true;
}

void GASEnvironment::LogAssignment(const GASString& name, const GASValue& value) const
{
    LogAction("-------------- %s = %s\n", name.ToCStr(), value.ToDebugString(this).ToCStr());
}

bool GASEnvironment::SetVariableByPath(const GASString& name, const GASValue& value, const GASWithStack* withStack,
                                       bool logErrors)
{
    GASString token = GetBuiltin(GASBuiltin_empty_);
    GASValue owner, result;
    GetVarParams params(name, &result, withStack, nullptr, &owner, GV_NoLogging);
    // The walk is quiet. On success, or on a failure at the last token only, owner holds the
    // object before the last token and token holds that token.
    FindVariable(params, false, &token);
    GASObjectInterface* obj = owner.ToObjectInterface(this);
    // Example: for "a.b.c" the owner is a.b and c is set on it, even when c did not exist yet. A
    // failure earlier in the path leaves the token empty, and it is reported.
    if (obj && !token.IsEmpty())
    {
        GASObjectHold hold(obj);
        obj->SetMember(this, token, value, 0);
        return true;
    }
    if (logErrors && WantsScriptErrors())
        LogScriptError("Error: SetVariable failed: can't resolve the path \"%s\"\n", name.ToCStr());
    return false;
}

void GASEnvironment::SetVariableRaw(const GASString& name, const GASValue& value, const GASWithStack* withStack)
{
    // Only a with scope that already has the member takes the value.
    if (withStack && !withStack->empty() && SetWithScopeVariable(name, value, *withStack))
        return;
    if (GASValue* local = FindLocal(name))
    {
        *local = value;
        return;
    }
    // A new name goes to the target's variables, not to a local frame.
    if (Target && Target == OwnTarget && OwnSprite)
        OwnSprite->SetVariable(this, name, value);
    else if (Target)
        Target->SetMember(this, name, value, 0);
}

bool GASEnvironment::SetWithScopeVariable(const GASString& name, const GASValue& value, const GASWithStack& withStack)
{
    // The innermost scope comes first, and a scope gets the value only if it already has the
    // member.
    for (size_t i = withStack.size(); i-- > 0;)
    {
        GASObjectInterface* obj = withStack[i].GetObjectInterface();
        GASValue dummy;
        if (obj && obj->GetMember(this, name, &dummy))
        {
            GASObjectHold hold(obj);
            obj->SetMember(this, name, value, 0);
            return true;
        }
    }
    return false;
}

bool GASEnvironment::FindOwnerOfMember(const GASString& name, GASValue* outOwner, const GASWithStack* withStack)
{
    // The owner order is the innermost with scope, then the target, then the global object; locals
    // are not searched.
    if (withStack)
    {
        for (size_t i = withStack->size(); i-- > 0;)
        {
            GASObjectInterface* obj = (*withStack)[i].GetObjectInterface();
            if (obj && obj->HasMember(GetSC(), name, true))
            {
                outOwner->SetObjectInterface(obj);
                return true;
            }
        }
    }
    if (Target && Target->HasMember(GetSC(), name, true))
    {
        outOwner->SetCharacter(Target);
        return true;
    }
    if (GASObject* global = GetGlobal())
    {
        if (global->HasMember(GetSC(), name, true))
        {
            outOwner->SetObject(global);
            return true;
        }
    }
    return false;
}

bool GASEnvironment::IsAvailable(const GASString& name, const GASWithStack* withStack)
{
    // An empty name is never available.
    if (name.IsEmpty())
        return false;
    GASValue result;
    GetVarParams params(name, &result, withStack, nullptr, nullptr, GV_NoLogging);
    if (GetVariableByPath(params))
        return true;
    GASString targetPart = GetBuiltin(GASBuiltin_empty_), varPart = GetBuiltin(GASBuiltin_empty_);
    // A name that splits into target and variable is answered by that split alone, and the later
    // checks are skipped.
    if (ParsePath(GetSC(), name, &targetPart, &varPart))
    {
        GMvASCharacter* ch = FindTarget(targetPart, GV_NoLogging);
        return ch && ch->GetMemberRaw(GetSC(), varPart, &result);
    }
    if (withStack)
        for (const GASWithStackEntry& e : *withStack)
            if (e.GetObjectInterface() && e.GetObjectInterface()->GetMemberRaw(GetSC(), name, &result))
                return true;
    if (FindLocal(name))
        return true;
    if (Target && Target->GetMemberRaw(GetSC(), name, &result))
        return true;
    // These names always count as available, whether or not they resolve to anything.
    if (StringContext.CompareConstString_CaseCheck(name, GASBuiltin_this) ||
        StringContext.CompareConstString_CaseCheck(name, GASBuiltin__root) ||
        StringContext.CompareConstString_CaseCheck(name, GASBuiltin__global))
        return true;
    // An empty level is not available, but a member of _global by that
    // name is.
    if (ResolveRootName(name, &result) == RootName::Found)
        return true;
    GASObject* global = GetGlobal();
    return global && global->GetMemberRaw(GetSC(), name, &result);
}

// ---- recursion guards ----

bool GASEnvironment::RecursionGuardStart(int kind, const void* object, int limit) const
{
    // Counts nesting per kind and object pair. Example with limit 2: the first start makes the
    // count 1, the second 2, and the third returns false.
    for (GuardEntry& g : Guards)
    {
        if (g.Kind == kind && g.Object == object)
        {
            // A refused start adds no count, so it must not be matched by a RecursionGuardEnd.
            if (g.Count >= limit)
                return false;
            ++g.Count;
            return true;
        }
    }
    Guards.push_back({kind, object, 1});
    return true;
}

void GASEnvironment::RecursionGuardEnd(int kind, const void* object) const
{
    // The entry is erased once its count reaches zero, so a new start begins again at 1.
    for (size_t i = Guards.size(); i-- > 0;)
    {
        if (Guards[i].Kind == kind && Guards[i].Object == object)
        {
            if (--Guards[i].Count <= 0)
                Guards.erase(Guards.begin() + SPInt(i));
            return;
        }
    }
}
