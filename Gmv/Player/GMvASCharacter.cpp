#include "Gmv/Player/GMvASCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <cmath>

GMvASCharacter::GeomData::GeomData(const GMatrix2D& m)
    : X(static_cast<int>(m.GetX())), Y(static_cast<int>(m.GetY())), XScale(m.GetXScale() * 100),
      YScale(m.GetYScale() * 100), Rotation(m.GetRotation() * 180 / 3.141592653589793), OrigMatrix(m)
{
}

GMvASCharacter::GMvASCharacter(GMvMovieDefImpl* bindingDef, GMvASCharacter* parent, int id)
    : GMvCharacter(parent, id), pBindingDef(bindingDef)
{
    if (pBindingDef)
        pBindingDef->AddRef();
}

GMvASCharacter::~GMvASCharacter()
{
    // Script values may still hold the handle; they must see the character gone.
    if (pHandle) {
        pHandle->ResetCharacter();
        pHandle->Release();
    }
    delete pGeomData;
    delete pEventHandlers;
    if (pBindingDef)
        pBindingDef->Release();
}

const GString& GMvASCharacter::GetName() const
{
    return Name;
}

void GMvASCharacter::SetName(const GString& name)
{
    Name = name;
    if (!name.IsEmpty())
        SetASFlag(Flag_Unnamed, false);
    if (pHandle)
        pHandle->SetName(name);
}

GMvCharacterHandle* GMvASCharacter::GetCharacterHandle() const
{
    if (!pHandle)
        pHandle = new GMvCharacterHandle(Name, const_cast<GMvASCharacter*>(this));
    return pHandle;
}

GString GMvASCharacter::GetNamePath() const
{
    const GMvASCharacter* parent = GetParent();
    if (!parent)
        return Name;
    GString path = parent->GetNamePath();
    path += ".";
    path += Name;
    return path;
}

void GMvASCharacter::OnCxformChanged()
{
    const GCxform& cx = GetCxform();
    bool transparent = std::fabs(cx.M[3][0]) < 0.001f && std::fabs(cx.M[3][1]) < 1.0f;
    SetASFlag(Flag_Transparent, transparent);
}

GMvASCharacter::GeomData& GMvASCharacter::EnsureGeomData()
{
    if (!pGeomData)
        pGeomData = new GeomData(GetMatrix());
    return *pGeomData;
}

// ---- clip-event handlers ----------------------------------------------------------

void GMvASCharacter::SetEventHandlers(const GMvEventId& id, const EventHandler& handler)
{
    UInt32 code = id.Id;
    if (code == 0 || code > GMvEventId::Event_LastSingleBit || (code & (code - 1)) == 0) {
        AddEventHandler(id, handler);
        return;
    }
    for (UInt32 bit = 1; bit && bit <= code; bit <<= 1) {
        if (!(code & bit))
            continue;
        GMvEventId single = id;
        single.Id = bit;
        AddEventHandler(single, handler);
    }
}

const GMvASCharacter::HandlerEntry* GMvASCharacter::FindHandlers(const GMvEventId& id) const
{
    if (!pEventHandlers)
        return nullptr;
    GMvEventId key = id.Normalized();
    for (const HandlerEntry& e : *pEventHandlers)
        if (e.Id.SameHandlerKey(key))
            return &e;
    return nullptr;
}

void GMvASCharacter::AddEventHandler(const GMvEventId& id, const EventHandler& handler)
{
    if (!pEventHandlers)
        pEventHandlers = new std::vector<HandlerEntry>();
    if (const HandlerEntry* found = FindHandlers(id)) {
        const_cast<HandlerEntry*>(found)->Handlers.push_back(handler);
        return;
    }
    pEventHandlers->push_back(HandlerEntry{id.Normalized(), {handler}});
}

bool GMvASCharacter::HasEventHandler(const GMvEventId& id) const
{
    return FindHandlers(id) != nullptr;
}

bool GMvASCharacter::RunEventHandlers(const GMvEventId& id)
{
    const HandlerEntry* entry = FindHandlers(id);
    if (!entry)
        return false;
    GMvMovieRoot* root = GetMovieRoot();
    // A copy: a handler may add handlers to this character.
    std::vector<EventHandler> handlers = entry->Handlers;
    for (const EventHandler& h : handlers)
        if (root)
            root->RunActionBuffer(this, h.pActions, h.Size);
    return true;
}

bool GMvASCharacter::ExecuteEvent(const GMvEventId& id)
{
    GPtr<GMvCharacter> keep(this);
    if (id.NestingIndex != 0 || !HasEventHandler(id))
        return false;
    return RunEventHandlers(id);
}
