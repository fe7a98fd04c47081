// GPtr: strong smart pointer over counted objects; GWeakPtr: weak pointer
// through the object's proxy.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

template <class T>
class GPtr
{
public:
    GPtr() : pObject(nullptr) {}
    GPtr(std::nullptr_t) : pObject(nullptr) {}
    // Takes a new reference on p.
    GPtr(T* p) : pObject(p) { if (pObject) pObject->AddRef(); }
    GPtr(const GPtr& other) : GPtr(other.pObject) {}
    GPtr(GPtr&& other) noexcept : pObject(other.pObject) { other.pObject = nullptr; }
    template <class U>
    GPtr(const GPtr<U>& other) : GPtr(other.GetPtr()) {}
    ~GPtr() { if (pObject) pObject->Release(); }

    GPtr& operator=(const GPtr& other) { return *this = other.pObject; }
    GPtr& operator=(GPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = pObject;
            pObject = other.pObject;
            other.pObject = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    GPtr& operator=(T* p)
    {
        if (p) p->AddRef(); // before releasing our own: p may be owned by it
        T* old = pObject;
        pObject = p;
        if (old) old->Release();
        return *this;
    }
    GPtr& operator=(std::nullptr_t) { Clear(); return *this; }

    // Adopts p without a new reference (the caller's reference moves in).
    GPtr& SetPtrNoAddRef(T* p)
    {
        T* old = pObject;
        pObject = p;
        if (old) old->Release();
        return *this;
    }
    static GPtr Adopt(T* p) { GPtr r; r.pObject = p; return r; }
    // Hands the reference to the caller.
    T* Detach() { T* p = pObject; pObject = nullptr; return p; }

    void Clear() { if (pObject) { T* old = pObject; pObject = nullptr; old->Release(); } }

    T* GetPtr() const { return pObject; }
    T* operator->() const { return pObject; }
    T& operator*() const { return *pObject; }
    explicit operator bool() const { return pObject != nullptr; }
    operator T*() const { return pObject; }

private:
    T* pObject;
};

template <class T>
class GWeakPtr
{
public:
    GWeakPtr() : pProxy(nullptr), pObject(nullptr) {}
    GWeakPtr(T* p) : pProxy(nullptr), pObject(nullptr) { Set(p); }
    GWeakPtr(const GPtr<T>& p) : GWeakPtr(p.GetPtr()) {}
    GWeakPtr(const GWeakPtr& o) : pProxy(o.pProxy), pObject(o.pObject) { if (pProxy) pProxy->AddRef(); }
    ~GWeakPtr() { if (pProxy) pProxy->Release(); }

    GWeakPtr& operator=(const GWeakPtr& o)
    {
        if (o.pProxy) o.pProxy->AddRef();
        if (pProxy) pProxy->Release();
        pProxy = o.pProxy;
        pObject = o.pObject;
        return *this;
    }
    GWeakPtr& operator=(T* p) { Set(p); return *this; }
    GWeakPtr& operator=(const GPtr<T>& p) { Set(p.GetPtr()); return *this; }

    // A strong pointer while the object lives; null (and the proxy dropped) after it died.
    GPtr<T> GetPtr()
    {
        if (!pProxy)
            return GPtr<T>();
        if (pProxy->IsAlive())
            return GPtr<T>(pObject);
        pProxy->Release();
        pProxy = nullptr;
        pObject = nullptr;
        return GPtr<T>();
    }
    bool IsAlive() const { return pProxy && pProxy->IsAlive(); }
    void Clear() { Set(nullptr); }

private:
    void Set(T* p)
    {
        GWeakPtrProxy* proxy = p ? p->GetWeakProxy() : nullptr;
        if (pProxy) pProxy->Release();
        pProxy = proxy;
        pObject = proxy ? p : nullptr;
    }

    GWeakPtrProxy* pProxy;
    T* pObject;
};
