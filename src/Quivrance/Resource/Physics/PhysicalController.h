#pragma once
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

class btRigidBody;

namespace qv::resource {

class Physical;

// Drives a physical object directly while it is out of the simulation. The
// object holds a reference on its controller, never the other way round; a
// detached controller ignores requests and answers zero.
class PhysicalController : public qv::core::ReferenceCounted<PhysicalController>, public ResourceAlloc {
public:
    PhysicalController() = default;

    void attach(Physical* physical) { mPhysical = physical; }
    void detach() { mPhysical = nullptr; }
    Physical* attached() const { return mPhysical; }
    // The attached object's body, or null.
    btRigidBody* body() const;

    static void registerLuaClass();

private:
    Physical* mPhysical = nullptr;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PhysicalController, "class qv::resource::PhysicalController")
