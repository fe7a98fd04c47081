/*
 * Implements the Selection class on a class object that is also a broadcaster. Its statics read
 * and move the root's keyboard focus, and they read or set the selection of the focused character
 * only when that character is a text field. With extensions on, GetMember and SetMember add
 * captureFocus and moveFocus, the focus options and the modal clip, all read from or written
 * straight to the movie root.
 */
#include "Gmv/Player/GASSelection.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cstring>

namespace {

void NullNative(const GASFnCall& fn) { fn.Result->SetNull(); }
void Placeholder(const GASFnCall& fn) { fn.Result->SetUndefined(); }

GMvMovieRoot* RootOf(const GASFnCall& fn)
{
    return fn.Env ? fn.Env->GetMovieRoot() : nullptr;
}

// Null unless a character has focus and it is a text field, so the selection natives act on
// nothing else.
GMvEditTextCharacter* FocusedTextField(const GASFnCall& fn)
{
    GMvMovieRoot* root = RootOf(fn);
    GMvASCharacter* focus = root ? root->GetFocusedCharacter() : nullptr;
    return focus && focus->GetObjectType() == GMvCharacter::Object_TextField
               ? static_cast<GMvEditTextCharacter*>(focus)
               : nullptr;
}

// The result is the focused character's absolute path, or null when nothing has focus.
void GetFocus(const GASFnCall& fn)
{
    fn.Result->SetNull();
    GMvMovieRoot* root = RootOf(fn);
    GMvASCharacter* focus = root ? root->GetFocusedCharacter() : nullptr;
    if (focus) {
        GString path;
        focus->GetAbsolutePath(&path);
        fn.Result->SetString(fn.Env->CreateString(path));
    }
}

// Returns false only when there is no root, no argument, or a target that cannot take focus. A
// null argument, or a path that resolves to no character, clears the focus and returns true.
void SetFocus(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GMvMovieRoot* root = RootOf(fn);
    if (!root || fn.NArgs < 1)
        return;
    const GASValue& arg = fn.Arg(0);
    GMvASCharacter* target = nullptr;
    if (arg.GetType() == GASValue::STRING) {
        // A target path: "" is the calling clip itself.
        const GASString path = arg.ToString(fn.Env);
        GASValue found;
        // The lookup is made with logging off, so a missing path stays quiet.
        GASEnvironment::GetVarParams params(path, &found, nullptr, nullptr, nullptr, GASEnvironment::GV_NoLogging);
        if (fn.Env->FindVariable(params, false) && found.GetType() == GASValue::CHARACTER)
            target = found.ToASCharacter(fn.Env);
    } else {
        target = arg.ToASCharacter(fn.Env);
    }
    if (target) {
        if (!target->IsFocusEnabled())
            return;
        root->SetFocusTo(target);
    } else {
        root->SetFocusTo(nullptr);
    }
    fn.Result->SetBool(true);
}

// Each reader yields -1 when no text field has focus.
void GetCaretIndex(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = FocusedTextField(fn);
    fn.Result->SetNumber(field ? double(field->GetCaretIndex()) : -1.0);
}

void GetBeginIndex(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = FocusedTextField(fn);
    // The UInt32 conversion keeps a real index non-negative; only the no-field case gives -1.
    fn.Result->SetNumber(field ? double(UInt32(field->GetSelectionBeginIndex())) : -1.0);
}

void GetEndIndex(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = FocusedTextField(fn);
    fn.Result->SetNumber(field ? double(UInt32(field->GetSelectionEndIndex())) : -1.0);
}

void SetSelection(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvEditTextCharacter* field = FocusedTextField(fn);
    if (!field || fn.NArgs < 2)
        return;
    // The second argument is converted before the first, so any script run by the conversions runs
    // in that order.
    const SInt32 end = GASNumberUtil::TruncateToInt32(fn.Arg(1).ToNumber(fn.Env));
    const SInt32 begin = GASNumberUtil::TruncateToInt32(fn.Arg(0).ToNumber(fn.Env));
    field->SetSelection(begin, end);
}

void CaptureFocus(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = RootOf(fn);
    if (!root)
        return;
    // capture defaults to true. With nothing focused, a simulated tab step picks a character
    // first.
    const bool capture = fn.NArgs >= 1 ? fn.Arg(0).ToBool(fn.Env) : true;
    GMvASCharacter* focus = root->GetFocusedCharacter();
    if (!focus) {
        root->ProcessTabKey();
        focus = root->GetFocusedCharacter();
    }
    if (capture) {
        // Setting focus to the current focus is done only for a focus-enabled character; a false
        // argument hides the focus rectangle instead.
        if (focus && focus->IsFocusEnabled())
            root->SetFocusTo(focus);
    } else {
        root->HideFocusRect();
    }
    // The result is read again after the changes above and is undefined when nothing ends up
    // focused.
    focus = root->GetFocusedCharacter();
    if (focus)
        fn.Result->SetCharacter(focus);
}

void MoveFocus(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = RootOf(fn);
    if (!root || fn.NArgs < 1)
        return;
    // moveFocus(direction[, start]) starts from the current focus by default.
    GMvASCharacter* start = fn.NArgs >= 2 ? fn.Arg(1).ToASCharacter(fn.Env) : root->GetFocusedCharacter();
    const GASString dir = fn.Arg(0).ToString(fn.Env);
    static const struct
    {
        const char* Name;
        UInt16 Key;
        UByte Modifiers;
    } directions[] = {{"up", 38, 0},   {"down", 40, 0}, {"left", 37, 0},
                      {"right", 39, 0}, {"tab", 9, 0},  {"shifttab", 9, GMvEvent::Mod_Shift}};
    for (const auto& d : directions) {
        // Names are matched case-sensitively; an unknown direction returns undefined and changes
        // nothing.
        if (std::strcmp(dir.ToCStr(), d.Name) != 0)
            continue;
        GMvMovieRoot::FocusKeyInfo info;
        // Init, process and finalize must run in this order on the same info to complete one focus
        // move.
        root->InitFocusKeyInfo(&info, start);
        root->ProcessFocusKey(d.Key, d.Modifiers, &info);
        root->FinalizeProcessFocusKey(&info);
        if (info.CurFocused)
            fn.Result->SetCharacter(info.CurFocused);
        return;
    }
}

// The focus options by name (exact case).
int OptionIndex(const GASString& name)
{
    // The array index is the FocusOption value, so the names must keep the enum's order.
    static const char* const names[GMvMovieRoot::Opt_Count] = {"disableFocusAutoRelease", "alwaysEnableArrowKeys",
                                                              "disableFocusRolloverEvent", "disableFocusKeys"};
    for (int i = 0; i < GMvMovieRoot::Opt_Count; ++i)
        if (std::strcmp(name.ToCStr(), names[i]) == 0)
            return i;
    return -1;
}

}  // namespace

GASSelectionProto::GASSelectionProto(const GASStringContext* sc, GASObject* prototype,
                                     const GASFunctionRef& constructor)
    : GASPrototype<GASSelection>(sc, prototype, constructor)
{
    // Instances get placeholders; the working methods are the class object's.
    static const NameFunction methods[] = {
        {"addListener", Placeholder}, {"broadcastMessage", Placeholder}, {"getBeginIndex", Placeholder},
        {"getCaretIndex", Placeholder}, {"getEndIndex", Placeholder},    {"getFocus", Placeholder},
        {"setFocus", Placeholder},     {"setSelection", Placeholder},    {"removeListener", Placeholder},
        {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASObject* GASSelectionCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASSelection(env->GetSC()); }

// The broadcaster adds the listener methods that let onSetFocus reach listeners; the working
// statics below are hidden, undeletable and read-only.
GASSelectionCtorFunction::GASSelectionCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, NullNative)
{
    GASAsBroadcaster::Initialize(sc, this);
    static const NameFunction statics[] = {{"getFocus", GetFocus},           {"setFocus", SetFocus},
                                           {"getCaretIndex", GetCaretIndex}, {"getBeginIndex", GetBeginIndex},
                                           {"getEndIndex", GetEndIndex},     {"setSelection", SetSelection},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, statics,
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                            GASPropFlags::PropFlag_ReadOnly);
}

bool GASSelectionCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // Both overrides fall back to ordinary members when there is no root or extensions are off.
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (root && env->GetGC()->AreExtensionsEnabled()) {
        const char* text = name.ToCStr();
        if (std::strcmp(text, "captureFocus") == 0) {
            // Each read builds a new function object.
            out->SetFunction(GASFunctionRef::Adopt(new GASCFunctionObject(env->GetSC(), CaptureFocus)));
            return true;
        }
        if (std::strcmp(text, "moveFocus") == 0) {
            out->SetFunction(GASFunctionRef::Adopt(new GASCFunctionObject(env->GetSC(), MoveFocus)));
            return true;
        }
        const int option = OptionIndex(name);
        if (option >= 0) {
            const UByte v = root->GetFocusOption(GMvMovieRoot::FocusOption(option));
            // A stored 0 means the option was never written and reads as undefined; 1 reads as
            // true and any other value as false.
            if (v == 0)
                out->SetUndefined();
            else
                out->SetBool(v == 1);
            return true;
        }
        if (std::strcmp(text, "modalClip") == 0) {
            out->SetCharacter(root->GetModalClip());
            return true;
        }
    }
    return GASCFunctionObject::GetMember(env, name, out);
}

bool GASSelectionCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                         UByte flags)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (root && env->GetGC()->AreExtensionsEnabled()) {
        const int option = OptionIndex(name);
        if (option >= 0) {
            // Writes store 1 for truthy and 2 for falsy values, so after a write the option never
            // reads undefined again. No ordinary member is stored.
            root->SetFocusOption(GMvMovieRoot::FocusOption(option), value.ToBool(env) ? 1 : 2);
            return true;
        }
        if (std::strcmp(name.ToCStr(), "modalClip") == 0) {
            GMvASCharacter* ch = value.ToASCharacter(env);
            // A character that is not a sprite clears the modal clip.
            root->SetModalClip(ch ? ch->ToSprite() : nullptr);
            return true;
        }
    }
    return GASCFunctionObject::SetMember(env, name, value, flags);
}

GASFunctionRef GAS_RegisterSelectionClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASSelectionCtorFunction, GASSelectionProto>(GASBuiltin_Selection);
}
