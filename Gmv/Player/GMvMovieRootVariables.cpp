// The host's variables of a movie: values and arrays read and written by
// path in level 0's environment, and sticky variables kept for paths that
// no movie holds yet and set when one arrives there.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvFpuGuard.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Kernel/GUTF8Util.h"

#include <cstring>

// Converts a host value to a script value by its type tag. A null narrow or wide string pointer
// becomes an empty script string, not null, so a VT_String with no text still reads back as "" in
// script.
void GMvMovieRoot::GMvValueToASValue(GASEnvironment* env, const GMvValue& value, GASValue* out)
{
    // A type outside the list (a conversion request among them) leaves the
    // value as it was.
    switch (value.Type) {
    case GMvValue::VT_Undefined: out->SetUndefined(); break;
    case GMvValue::VT_Null: out->SetNull(); break;
    case GMvValue::VT_Boolean: out->SetBool(value.BValue); break;
    case GMvValue::VT_Number: out->SetNumber(value.NValue); break;
    case GMvValue::VT_String: out->SetString(env->CreateString(value.pString ? value.pString : "")); break;
    case GMvValue::VT_StringW:
        out->SetString(env->CreateString(value.pStringW ? value.pStringW : reinterpret_cast<const wchar16*>(L"")));
        break;
    default: break;
    }
}

// False when there is no level 0 environment or the path is null; otherwise the environment
// decides whether the path resolves, using the same path syntax as GetVariable.
bool GMvMovieRoot::IsAvailable(const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    return env && path && env->IsAvailable(env->CreateString(path));
}

// Reads a path in level 0's environment and converts the result to the host's form. False when the
// environment, the output or the path is missing, or when the lookup fails; in each of these cases
// out is left untouched.
bool GMvMovieRoot::GetVariable(GMvValue* out, const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !out || !path)
        return false;
    GMvFpuGuard fpu;
    GASValue value;
    if (!env->GetVariable(env->CreateString(path), &value))
        return false;
    // Runs only after a successful lookup, just before the conversion, so a failed read leaves the
    // host string buffer as it was.
    ClearHostStringBuffer();
    ASValueToGMvValue(env, value, out);
    return true;
}

// A null path is the only failure that is logged. A missing level 0 environment returns false
// silently. The value is converted with GMvValueToASValue, so its type tags map as they do there.
bool GMvMovieRoot::SetVariable(const char* path, const GMvValue& value, int setMode)
{
    if (!path) {
        if (pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error, "Error: NULL pathToVar passed to SetVariable/SetDouble()\n");
        return false;
    }
    GASEnvironment* env = GetLevel0Environment();
    if (!env)
        return false;
    GMvFpuGuard fpu;
    GASValue v;
    GMvValueToASValue(env, value, &v);
    return SetVariableValue(env, path, v, setMode);
}

// Stores a script value at a path and records it as a sticky variable when setMode asks. The
// environment's last argument is true only for SV_Normal. SV_Permanent is always recorded, even
// after a successful set, so it is applied again when a movie later arrives at that path. Any
// other non-normal mode is recorded only when the direct set failed. The result is that of the
// direct set alone, so a value kept only as sticky still returns false.
bool GMvMovieRoot::SetVariableValue(GASEnvironment* env, const char* path, const GASValue& value, int setMode)
{
    GASString name = env->CreateString(path);
    bool set = env->SetVariable(name, value, nullptr, setMode == SV_Normal);
    if ((!set && setMode != SV_Normal) || setMode == SV_Permanent)
        AddStickyVariable(env, name, value, setMode);
    return set;
}

// Null when the path is null, the lookup fails, the value is not an object, or the object is not
// of the array type. env must not be null: it is used without a check.
GASArrayObject* GMvMovieRoot::GetArrayAt(GASEnvironment* env, const char* path)
{
    GASValue value;
    if (!path || !env->GetVariable(env->CreateString(path), &value) || !value.IsObject())
        return nullptr;
    GASObject* object = value.ToObject(env);
    return object && object->GetObjectType() == GASObjectInterface::ObjectType_Array
               ? static_cast<GASArrayObject*>(object)
               : nullptr;
}

// Gives 0 for a missing environment, a null path or a non-array value, so the caller cannot tell
// these apart from an empty array.
unsigned GMvMovieRoot::GetVariableArraySize(const char* path)
{
    GASEnvironment* env = GetLevel0Environment();
    GASArrayObject* array = env ? GetArrayAt(env, path) : nullptr;
    return array ? unsigned(array->GetSize()) : 0;
}

// An existing array is resized in place and is not stored again, so setMode and the sticky list
// play no part on that path. Only a newly made array goes through SetVariableValue.
bool GMvMovieRoot::SetVariableArraySize(const char* path, unsigned count, int setMode)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path)
        return false;
    GMvFpuGuard fpu;
    if (GASArrayObject* array = GetArrayAt(env, path)) {
        if (array->GetSize() != count)
            array->Resize(int(count));
        return true;
    }
    // Adopt takes the new object's first reference, and the GPtr holds it until the value stored
    // below keeps its own.
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
    array->Resize(int(count));
    GASValue v;
    v.SetObject(array);
    return SetVariableValue(env, path, v, setMode);
}

// Writes count host values into the array at a path, starting at index start. data may be null
// only when count is zero. An existing array is reused and only ever grown: with size 3, start 5
// and count 2, it is resized to 7 and elements 3 and 4 are not written here. The array is always
// stored back through SetVariableValue, so setMode and the sticky rules apply even when the array
// was already there.
bool GMvMovieRoot::SetVariableArray(int type, const char* path, unsigned start, const void* data, unsigned count,
                                    int setMode)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !path || (count && !data))
        return false;
    GMvFpuGuard fpu;
    GPtr<GASArrayObject> array(GetArrayAt(env, path));
    if (!array)
        array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
    if (array->GetSize() < UPInt(start) + count)
        array->Resize(int(start + count));
    for (unsigned i = 0; i < count; ++i) {
        GASValue v;
        switch (type) {
        case SA_Int: v.SetInt(static_cast<const SInt32*>(data)[i]); break;
        case SA_Double: v.SetNumber(static_cast<const double*>(data)[i]); break;
        case SA_Float: v.SetNumber(static_cast<const float*>(data)[i]); break;
        case SA_String: {
            const char* s = static_cast<const char* const*>(data)[i];
            v.SetString(env->CreateString(s ? s : ""));
            break;
        }
        case SA_StringW: {
            const wchar16* s = static_cast<const wchar16* const*>(data)[i];
            static const wchar16 empty[1] = {0};
            v.SetString(env->CreateString(s ? s : empty));
            break;
        }
        case SA_Value: GMvValueToASValue(env, static_cast<const GMvValue*>(data)[i], &v); break;
        // An unknown type stops at the first element, before the array is stored back. With count
        // zero the type is never checked.
        default: return false;
        }
        array->SetElement(int(start + i), v);
    }
    GASValue arrayValue;
    arrayValue.SetObject(array);
    return SetVariableValue(env, path, arrayValue, setMode);
}

// Copies up to count elements from index start into data and converts each to the requested type.
// Entries of data beyond the copied number are left untouched. The result is true even when
// nothing is copied.
bool GMvMovieRoot::GetVariableArray(int type, const char* path, unsigned start, void* data, unsigned count)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env)
        return false;
    GMvFpuGuard fpu;
    GASArrayObject* array = GetArrayAt(env, path);
    if (!array || (count && !data))
        return false;
    // Holds the array while its elements are converted, because ToString and ToNumber may run
    // script.
    GPtr<GASArrayObject> keep(array);
    ClearHostStringBuffer();
    const unsigned length = unsigned(array->GetSize());
    // The number copied is clamped to what the array holds past start. With length 10, start 8 and
    // count 5, n is 2. With start 12, n is 0.
    const unsigned n = start >= length ? 0 : (count < length - start ? count : length - start);
    if (type == SA_StringW) {
        // Every string is decoded into one buffer before any pointer is
        // handed out, so that growing it cannot move what was given.
        std::vector<size_t> offsets(n);
        // Cleared on every wide read, so pointers from an earlier wide read no longer point into
        // this buffer.
        HostWideStrings.clear();
        for (unsigned i = 0; i < n; ++i) {
            offsets[i] = HostWideStrings.size();
            // Decoded as a single wide value is: a character beyond 16 bits
            // becomes U+FFFD.
            if (const GASValue* e = array->GetElementPtr(int(start + i))) {
                const GASString text = e->ToString(env);
                // One extra slot holds the terminator that DecodeString writes after the decoded
                // characters.
                HostWideStrings.resize(offsets[i] + size_t(GUTF8Util::GetLength(text.ToCStr())) + 1);
                GUTF8Util::DecodeString(HostWideStrings.data() + offsets[i], text.ToCStr());
            } else {
                // A missing element gives an empty wide string. The narrow form below gives a null
                // pointer instead.
                HostWideStrings.push_back(0);
            }
        }
        for (unsigned i = 0; i < n; ++i)
            static_cast<const wchar16**>(data)[i] = HostWideStrings.data() + offsets[i];
        return true;
    }
    for (unsigned i = 0; i < n; ++i) {
        const GASValue* e = array->GetElementPtr(int(start + i));
        switch (type) {
        case SA_Int: static_cast<SInt32*>(data)[i] = e ? e->ToInt32(env) : 0; break;
        case SA_Double: static_cast<double*>(data)[i] = e ? e->ToNumber(env) : 0.0; break;
        case SA_Float: static_cast<float*>(data)[i] = e ? float(e->ToNumber(env)) : 0.0f; break;
        case SA_String:
            if (e) {
                HostStrings.push_back(GString(e->ToString(env).ToCStr()));
                static_cast<const char**>(data)[i] = HostStrings.back().ToCStr();
            } else {
                static_cast<const char**>(data)[i] = nullptr;
            }
            break;
        case SA_Value: {
            // Each record may ask for its own kind, as GetVariable's does.
            GMvValue* out = static_cast<GMvValue*>(data) + i;
            if (e)
                ASValueToGMvValue(env, *e, out);
            else
                out->Type = GMvValue::VT_Undefined;
            break;
        }
        // Reached at the first element, so no entry of data has been written yet. With n zero, an
        // unknown type returns true.
        default: return false;
        }
    }
    return true;
}

// ---- sticky variables -------------------------------------------------------------

void GMvMovieRoot::AddStickyVariable(GASEnvironment* env, const GASString& path, const GASValue& value, int setMode)
{
    // Splits the path into a target and a member name, then writes the target in _levelN form. A
    // target of "_root.clip" becomes "_level0.clip", a target of "clip" becomes "_level0.clip",
    // and "_level2.a" is kept as is. A bare "_root" becomes "_level0" and stays that way, because
    // it then starts with "_level".
    GASString target = env->CreateString(""), name = env->CreateString("");
    GString fullTarget;
    if (GASEnvironment::ParsePath(env->GetSC(), path, &target, &name)) {
        fullTarget = target.ToCStr();
        if (std::strncmp(fullTarget.ToCStr(), "_root", 5) == 0)
            fullTarget = GString("_level0") + (fullTarget.ToCStr() + 5);
        if (fullTarget.GetSize() < 5 || std::strncmp(fullTarget.ToCStr(), "_level", 6) != 0)
            fullTarget = GString("_level0.") + fullTarget;
    } else {
        // A path that does not parse is taken whole as a member name of level 0.
        name = path;
        fullTarget = "_level0";
    }
    // A path that yields no member name is not recorded.
    if (name.IsEmpty())
        return;
    auto firstOfPath = StickyVariables.end();
    for (auto it = StickyVariables.begin(); it != StickyVariables.end(); ++it) {
        if (it->Path != fullTarget)
            continue;
        // A path and name already recorded keep their place in the list and take the new value.
        // Permanent can only be turned on here, never off, so an SV_Sticky set does not undo an
        // earlier SV_Permanent one.
        if (it->Name == name) {
            it->Value = value;
            it->Permanent = it->Permanent || setMode == SV_Permanent;
            return;
        }
        if (firstOfPath == StickyVariables.end())
            firstOfPath = it;
    }
    // A path's values are applied in their list's order: a new one goes
    // right after the path's first, ahead of the others recorded since.
    StickyVariable added{fullTarget, name, value, setMode == SV_Permanent};
    // For example, a path with entries [a, b] that is given a new c ends up as [a, c, b].
    if (firstOfPath == StickyVariables.end())
        StickyVariables.push_back(added);
    else
        StickyVariables.insert(firstOfPath + 1, added);
}

// Applies the recorded variables whose path equals the character's name path exactly.
// Non-permanent ones are removed from the list and permanent ones stay for later arrivals. The
// level 0 environment is preferred, falling back to the character's own.
void GMvMovieRoot::ResolveStickyVariables(GMvASCharacter* ch)
{
    if (StickyVariables.empty() || !ch)
        return;
    GASEnvironment* env = GetLevel0Environment();
    if (!env)
        env = ch->GetASEnvironment();
    if (!env)
        return;
    GString path = ch->GetNamePath();
    // Holds the character because SetMember may run script.
    GPtr<GMvASCharacter> keep(ch);
    std::vector<StickyVariable> kept;
    std::vector<StickyVariable> matching;
    for (StickyVariable& v : StickyVariables) {
        if (v.Path == path) {
            matching.push_back(v);
            if (v.Permanent)
                kept.push_back(v);
        } else {
            kept.push_back(v);
        }
    }
    // The list is replaced before any member is set, so a set that records new sticky variables
    // works on the updated list rather than on the one being applied.
    StickyVariables.swap(kept);
    for (const StickyVariable& v : matching)
        ch->SetMember(env, v.Name, v.Value);
}
