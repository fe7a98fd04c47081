/*
 * Makes one font resource per provider, font name and low two style bits, and shares it through a
 * weak resource library. SystemFontKey holds the key data, and the single SystemFontKeyInterface
 * instance gives the library its reference counting, hash and equality, so the library can find a
 * resource bound to an equal key. The first caller for a key makes the font through the provider
 * and resolves the library's handle. Later callers who find the key bound wait for that result
 * instead of making a second font.
 */
#include "Gmv/Text/GMvSystemFontResource.h"

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvResourceLib.h"
#include "Gmv/Text/GMvFontProviders.h"

namespace {

class SystemFontKey : public GRefCountBase<SystemFontKey>
{
public:
    // Only bits 0 and 1 of the flags enter the key, so flags that differ only in higher bits share
    // one resource.
    SystemFontKey(GMvFontProvider* provider, const char* name, UInt32 flags)
        : pProvider(provider), Name(name ? name : ""), StyleFlags(flags & 0x3)
    {
        SetRefCountMode(1);
    }
    GPtr<GMvFontProvider> pProvider;
    GString Name;
    UInt32 StyleFlags;
};

class SystemFontKeyInterface : public GMvResourceKey::KeyInterface
{
public:
    void AddRef(void* handle) override { static_cast<SystemFontKey*>(handle)->AddRef(); }
    void Release(void* handle) override { static_cast<SystemFontKey*>(handle)->Release(); }
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_None; }
    UPInt GetHashCode(void* handle) const override
    {
        const SystemFontKey* k = static_cast<const SystemFontKey*>(handle);
        UPInt p = reinterpret_cast<UPInt>(k->pProvider.GetPtr());
        // The name is hashed without case. The provider pointer is XORed with itself shifted right
        // by 7, so its higher bits also reach the low bits of the hash.
        return (UPInt)k->Name.GetHashNoCase() ^ k->StyleFlags ^ p ^ (p >> 7);
    }
    bool KeyEquals(void* handle, const GMvResourceKey& other) const override
    {
        // Keys of another interface are never equal, which keeps the casts below to SystemFontKey
        // data sound.
        if (other.GetKeyInterface() != this)
            return false;
        const SystemFontKey* a = static_cast<const SystemFontKey*>(handle);
        const SystemFontKey* b = static_cast<const SystemFontKey*>(other.GetKeyData());
        return a->Name == b->Name && a->pProvider == b->pProvider && a->StyleFlags == b->StyleFlags;
    }
};

SystemFontKeyInterface gSystemFontKeyInterface;

} // namespace

GMvFontResource* GMv_CreateSystemFontResource(const char* name, UInt32 fontFlags, GMvFontProvider* provider,
                                              GMvResourceWeakLib* library)
{
    if (!provider || !library)
        return nullptr;
    GPtr<SystemFontKey> data = GPtr<SystemFontKey>::Adopt(new SystemFontKey(provider, name, fontFlags));
    GMvResourceKey key(&gSystemFontKeyInterface, data.GetPtr());
    GMvResourceLib::BindHandle handle;
    switch (library->BindResourceKey(&handle, key)) {
    case GMvResourceLib::BindHandle::RS_Available:
    case GMvResourceLib::BindHandle::RS_WaitingResolve:
        // Another caller has made the resource or is making it, so this one waits for that result.
        return static_cast<GMvFontResource*>(handle.WaitForResolve());
    case GMvResourceLib::BindHandle::RS_NeedsResolve: {
        GPtr<GMvFont> font = GPtr<GMvFont>::Adopt(provider->CreateFont(name, fontFlags));
        if (!font) {
            // A font the provider cannot make cancels the bind, so the key is not left waiting for
            // a resolve.
            handle.CancelResolve("");
            return nullptr;
        }
        GMvFontResource* res = new GMvFontResource(font, key);
        handle.Resolve(res);
        return res;
    }
    default:
        return nullptr;
    }
}
