// System.capabilities: what the player offers. Fixed answers, except the
// screen resolution (the host viewport), hasIME and the server string,
// which are computed when read.
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASPrototype.h"
#include "Gmv/Script/GASObjectClass.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const Version = "WIN 8,0,0,0";
const char* const Manufacturer = "Vantorelm Windows";
const char* const OperatingSystem = "Windows";

// True when the movie root has an IME manager state. The counted reference from GetStateAddRef is
// adopted, so it is released on return; a null root gives false.
bool HasIME(GMvMovieRoot* root)
{
    GPtr<GMvState> ime = root ? GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvState::State_IMEManager)) : nullptr;
    return ime != nullptr;
}

// Builds an ampersand-separated key=value string. Only the IME flag and the resolution vary; the
// version, manufacturer and OS texts go through GASGlobalContext::Escape before being appended.
GString ServerString(GASEnvironment* env, GMvMovieRoot* root)
{
    GString s("A=f&SA=f&SV=f&EV=f&IME=");
    s += HasIME(root) ? "t" : "f";
    s += "&MP3=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=";
    GASGlobalContext::Escape(Version, std::strlen(Version), &s);
    s += "&M=";
    GASGlobalContext::Escape(Manufacturer, std::strlen(Manufacturer), &s);
    // The resolution is the viewport buffer size, so a 1280 by 720 buffer gives "R=1280x720", and
    // a null root gives "R=0x0".
    int w = root ? root->GetViewport().BufferWidth : 0, h = root ? root->GetViewport().BufferHeight : 0;
    s += "&R=";
    s += GASValue(w).ToString(env).ToCStr();
    s += "x";
    s += GASValue(h).ToString(env).ToCStr();
    s += "&DP=72&COL=color&AR=1.0&OS=";
    GASGlobalContext::Escape(OperatingSystem, std::strlen(OperatingSystem), &s);
    s += "&L=en&PT=External&AVD=f&LFD=f&WD=f";
    return s;
}

class GASCapabilitiesCtorFunction : public GASCFunctionObject
{
public:
    // The object is built with no native function; every member is fixed at construction as
    // undeletable and read-only.
    explicit GASCapabilitiesCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, nullptr)
    {
        const UByte flags = GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
        // "hasIME" is stored as false here, but GetMember answers it live, so this stored value is
        // never read through GetMember.
        static const char* const falses[] = {"avHardwareDisable", "hasAccessibility", "hasAudio", "hasAudioEncoder",
                                             "hasEmbeddedVideo", "hasIME", "hasMP3", "hasPrinting",
                                             "hasScreenBroadcast", "hasScreenPlayback", "hasStreamingAudio",
                                             "hasStreamingVideo", "hasVideoEncoder", "isDebugger",
                                             "localFileReadDisable"};
        for (const char* name : falses)
            SetMemberRaw(sc, sc->CreateConstString(name), GASValue(false), flags);
        SetMemberRaw(sc, sc->CreateConstString("language"), GASValue(sc->CreateConstString("en")), flags);
        SetMemberRaw(sc, sc->CreateConstString("manufacturer"), GASValue(sc->CreateConstString(Manufacturer)), flags);
        SetMemberRaw(sc, sc->CreateConstString("os"), GASValue(sc->CreateConstString(OperatingSystem)), flags);
        SetMemberRaw(sc, sc->CreateConstString("pixelAspectRatio"), GASValue(1), flags);
        SetMemberRaw(sc, sc->CreateConstString("playerType"), GASValue(sc->CreateConstString("External")), flags);
        SetMemberRaw(sc, sc->CreateConstString("screenColor"), GASValue(sc->CreateConstString("color")), flags);
        SetMemberRaw(sc, sc->CreateConstString("screenDPI"), GASValue(72), flags);
        SetMemberRaw(sc, sc->CreateConstString("version"), GASValue(sc->CreateConstString(Version)), flags);
        SetMemberRaw(sc, sc->CreateConstString("windowlessDisable"), GASValue(false), flags);
        // Unset placeholders reserve the three names that GetMember computes on each read.
        SetMemberRaw(sc, sc->CreateConstString("screenResolutionX"), GASValue::Unset(), flags);
        SetMemberRaw(sc, sc->CreateConstString("screenResolutionY"), GASValue::Unset(), flags);
        SetMemberRaw(sc, sc->CreateConstString("serverString"), GASValue::Unset(), flags);
    }

    // Answers the four computed names from the current movie root, so the values follow viewport
    // and IME changes; every other name uses the stored members.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        const GASStringContext* sc = env->GetSC();
        GMvMovieRoot* root = env->GetMovieRoot();
        if (sc->CompareNames(name, env->CreateConstString("screenResolutionX")))
            out->SetInt(root ? root->GetViewport().BufferWidth : 0);
        else if (sc->CompareNames(name, env->CreateConstString("screenResolutionY")))
            out->SetInt(root ? root->GetViewport().BufferHeight : 0);
        else if (sc->CompareNames(name, env->CreateConstString("hasIME")))
            out->SetBool(HasIME(root));
        else if (sc->CompareNames(name, env->CreateConstString("serverString")))
            out->SetString(env->CreateString(ServerString(env, root)));
        else
            return GASCFunctionObject::GetMember(env, name, out);
        return true;
    }
};

}  // namespace

GASFunctionRef GAS_RegisterCapabilitiesClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    // The capabilities object is the constructor itself. Its prototype is a plain Object prototype
    // registered under the capabilities builtin.
    GASFunctionRef ctor = GASFunctionRef::Adopt(new GASCapabilitiesCtorFunction(&sc));
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new GASObjectProto(&sc, gc->GetPrototype(GASBuiltin_Object), ctor));
    gc->SetPrototype(GASBuiltin_capabilities, proto);
    // Installed as System.capabilities with flags 0.
    gc->GetPackage(&sc, "System")->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_capabilities), GASValue(ctor), 0);
    return ctor;
}
