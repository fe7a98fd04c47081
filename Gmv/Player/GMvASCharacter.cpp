#include "Gmv/Player/GMvASCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASObject.h"

#include <cmath>
#include <cstring>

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
        pHandle->Rename(name, GetParent());
}

GMvCharacterHandle* GMvASCharacter::GetCharacterHandle() const
{
    if (!pHandle)
    {
        GMvASCharacter* self = const_cast<GMvASCharacter*>(this);
        // An unnamed character gets the next instance name of its movie.
        if (Name.IsEmpty())
            if (GMvMovieRoot* root = GetMovieRoot())
                self->Name = root->CreateNewInstanceName();
        pHandle = new GMvCharacterHandle(Name, GetParent(), self);
    }
    return pHandle;
}

GString GMvASCharacter::GetNamePath() const
{
    GString path;
    GetAbsolutePath(&path);
    return path;
}

void GMvASCharacter::GetAbsolutePath(GString* out) const
{
    const GMvASCharacter* parent = GetParent();
    if (!parent)
    {
        *out = Name;
        return;
    }
    parent->GetAbsolutePath(out);
    *out += ".";
    *out += GetName();
}

// ---- the script object part ----

GASEnvironment* GMvASCharacter::GetASEnvironment()
{
    for (GMvASCharacter* p = GetParent(); p; p = p->GetParent())
        if (GMvSprite* sprite = p->ToSprite())
            return sprite->GetASEnvironment();
    return nullptr;
}

GASGlobalContext* GMvASCharacter::GetGlobalContext() const
{
    GMvMovieRoot* root = GetMovieRoot();
    return root ? root->GetGlobalContext() : nullptr;
}

unsigned GMvASCharacter::GetVersion() const
{
    GMvMovieDefImpl* def = GetResourceMovieDef();
    return def ? unsigned(def->GetVersion()) : 0;
}

GMvASCharacter* GMvASCharacter::GetRelativeTarget(const GASString& name, bool first)
{
    return nullptr;
}

namespace {

const char* const StandardMemberNames[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible", "_width", "_height",
    "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url", "_highquality", "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse", "_parent", "blendMode", "cacheAsBitmap", "filters", "enabled",
    "trackAsMenu", "_lockroot", "tabEnabled", "tabIndex", "useHandCursor", "menu", "focusEnabled", "tabChildren",
    "transform", "scale9Grid", "hitArea", "text", "textWidth", "textHeight", "textColor", "length", "html", "htmlText",
    "styleSheet", "autoSize", "wordWrap", "multiline", "border", "variable", "selectable", "embedFonts",
    "antiAliasType", "hscroll", "scroll", "maxscroll", "maxhscroll", "background", "backgroundColor", "borderColor",
    "bottomScroll", "type", "maxChars", "condenseWhite", "mouseWheelEnabled", "password", "shadowStyle",
    "shadowColor", "hitTestDisable", "noTranslate", "caretIndex", "numLines", "verticalAutoSize", "fontScaleFactor",
    "verticalAlign", "textAutoSize", "useRichTextClipboard", "alwaysShowSelection", "selectionBeginIndex",
    "selectionEndIndex", "selectionBkgColor", "selectionTextColor", "inactiveSelectionBkgColor",
    "inactiveSelectionTextColor", "noAutoSelection", "disableIME", "topmostLevel", "noAdvance", "autoFit", "blurX",
    "blurY", "blurStrength", "outline", "shadowAlpha", "shadowAngle", "shadowBlurX", "shadowBlurY", "shadowDistance",
    "shadowHideObject", "shadowKnockOut", "shadowQuality", "shadowStrength", "shadowOutline", "$version"};
const int StandardMemberCount = int(sizeof(StandardMemberNames) / sizeof(StandardMemberNames[0]));

}  // namespace

const char* GMvASCharacter::GetStandardMemberName(int index)
{
    return index >= 0 && index < StandardMemberCount ? StandardMemberNames[index] : "";
}

int GMvASCharacter::GetStandardMemberConstant(const GASStringContext* sc, const GASString& name)
{
    // The 22 SWF 4 property names match in any case; the others exactly.
    // Interned names remember a failed search, so ordinary variable names
    // cost one flag test after their first lookup.
    GASStringNode* node = name.GetNode();
    if (node->HashFlags & GASStringNode::Flag_NotStandardMember)
        return -1;
    const char* text = name.ToCStr();
    if (*text == '_' || *text == '$' || (*text >= 'a' && *text <= 'z'))
    {
        for (int i = 0; i < StandardMemberCount; ++i)
        {
            if (std::strcmp(text, StandardMemberNames[i]) == 0)
                return i;
            if (i <= 21 && GString::CompareNoCase(text, StandardMemberNames[i]) == 0)
                return i;
        }
    }
    node->HashFlags |= GASStringNode::Flag_NotStandardMember;
    return -1;
}

bool GMvASCharacter::GetStandardMember(int index, GASValue* out, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    switch (index)
    {
    case 11:  // _target: the slash form of the path
    {
        GString path;
        GetAbsolutePath(&path);
        const char* p = path.ToCStr();
        GString target;
        const char* dot = std::strchr(p, '.');
        if (std::strncmp(p, "_level0", 7) == 0 && (p[7] == 0 || p[7] == '.'))
            p += 7;
        else
        {
            target.AppendString(p, dot ? SPInt(dot - p) : -1);
            p = dot ? dot : p + std::strlen(p);
        }
        for (; *p; ++p)
            target.AppendChar(*p == '.' ? '/' : UInt32(UByte(*p)));
        if (target.IsEmpty())
            target = "/";
        if (env)
            out->SetString(env->CreateString(target));
        return true;
    }
    case 13:  // _name
        GetCharacterHandle();  // names an unnamed character
        if (env)
            out->SetString(env->CreateString(GetName()));
        return true;
    case 22:  // _parent
        if (GetParent())
            out->SetCharacter(GetParent());
        else
            out->SetUndefined();
        return true;
    default:
        return false;
    }
}

bool GMvASCharacter::SetStandardMember(int index, const GASValue& value, bool fromAction)
{
    if (index == 13)
    {
        GASEnvironment* env = GetASEnvironment();
        if (env)
            SetName(GString(value.ToString(env).ToCStr()));
        return true;
    }
    return false;
}

bool GMvASCharacter::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    int index = GetStandardMemberConstant(env->GetSC(), name);
    if (index >= 0 && SetStandardMember(index, value, false))
        return true;
    GASObject* obj = GetASObject();
    if (!obj)
        return false;
    GPtr<GASObject> hold(obj);
    return obj->SetMember(env, name, value, flags);
}

bool GMvASCharacter::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    int index = GetStandardMemberConstant(env->GetSC(), name);
    if (index >= 0 && GetStandardMember(index, out, false))
        return true;
    GASObject* obj = GetASObject();
    if (!obj)
        return false;
    GPtr<GASObject> hold(obj);
    return obj->GetMember(env, name, out);
}

bool GMvASCharacter::FindMember(const GASStringContext* sc, const GASString& name, GASMember* out)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->FindMember(sc, name, out);
}

bool GMvASCharacter::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    if (GetStandardMemberConstant(sc, name) >= 0)
        return false;
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->DeleteMember(sc, name);
}

bool GMvASCharacter::SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->SetMemberFlags(sc, name, flags);
}

void GMvASCharacter::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    GASObject* obj = const_cast<GMvASCharacter*>(this)->GetASObject();
    GPtr<GASObject> hold(obj);
    if (obj)
        obj->VisitMembers(sc, visitor, visitFlags);
}

bool GMvASCharacter::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    if (GetStandardMemberConstant(sc, name) >= 0)
        return true;
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->HasMember(sc, name, includePrototypes);
}

bool GMvASCharacter::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                                  UByte flags)
{
    GASEnvironment* env = GetASEnvironment();
    return env && SetMember(env, name, value, flags);
}

bool GMvASCharacter::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    GASEnvironment* env = GetASEnvironment();
    return env && GetMember(env, name, out);
}

void GMvASCharacter::Set__proto__(const GASStringContext* sc, GASObject* proto)
{
    if (GASObject* obj = GetASObject())
    {
        GPtr<GASObject> hold(obj);
        obj->Set__proto__(sc, proto);
    }
    if (proto)
        proto->AddRef();
    if (Proto)
        Proto->Release();
    Proto = proto;
}

bool GMvASCharacter::InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces) const
{
    GASObject* obj = const_cast<GMvASCharacter*>(this)->GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->InstanceOf(env, proto, includeInterfaces);
}

bool GMvASCharacter::Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                           const GASValue& userData)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->Watch(sc, name, callback, userData);
}

bool GMvASCharacter::Unwatch(const GASStringContext* sc, const GASString& name)
{
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->Unwatch(sc, name);
}

void GMvASCharacter::RemoveDisplayObject()
{
    if (GMvASCharacter* parent = GetParent())
        if (GMvSprite* sprite = parent->ToSprite())
            sprite->RemoveDisplayObject(GetDepth(), GetId());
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

namespace {
GASActionBufferData* HandlerData(GMvASCharacter* ch, GMvASCharacter::EventHandler& h)
{
    if (!h.Data)
    {
        h.Data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
        GMvMovieDefImpl* def = ch->GetResourceMovieDef();
        h.Data->SetData(h.pActions, h.Size, def ? def->GetFileURL() : "");
    }
    return h.Data;
}
}  // namespace

GASActionBufferData* GMvASCharacter::GetHandlerData(const GMvEventId& id)
{
    HandlerEntry* entry = const_cast<HandlerEntry*>(FindHandlers(id));
    if (!entry || entry->Handlers.empty())
        return nullptr;
    return HandlerData(this, entry->Handlers.front());
}

bool GMvASCharacter::RunEventHandlers(const GMvEventId& id)
{
    HandlerEntry* entry = const_cast<HandlerEntry*>(FindHandlers(id));
    if (!entry)
        return false;
    GASEnvironment* env = GetASEnvironment();
    if (!env)
        return true;
    for (EventHandler& h : entry->Handlers)
        HandlerData(this, h);
    // A copy: a handler may add handlers to this character.
    std::vector<EventHandler> handlers = entry->Handlers;
    for (const EventHandler& h : handlers)
    {
        GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env->GetSC(), h.Data));
        buffer->Execute(env);
    }
    return true;
}

bool GMvASCharacter::ExecuteEvent(const GMvEventId& id)
{
    GPtr<GMvCharacter> keep(this);
    if (id.NestingIndex != 0 || !HasEventHandler(id))
        return false;
    return RunEventHandlers(id);
}
