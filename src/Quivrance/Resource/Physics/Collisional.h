#pragma once
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"

namespace qv::resource {

struct CollisionalTemplate;

// A kinematic body of the physics world: it collides and is reported, but
// the simulation never moves it; scripts and ties place it. Made outside the
// world; `enable` puts it in.
class Collisional : public qv::core::ReferenceCounted<Collisional>,
                    public AbstractCollisionable,
                    public ResourceAlloc {
public:
    Collisional(const CollisionalTemplate& model, const std::string& parentStructName,
                const std::string& parentFieldName);
    ~Collisional() override;

    int getCollisionableType() const override { return CT_COLLISIONAL; }
    const std::string& parentStructName() const { return mParentStructName; }
    const std::string& parentFieldName() const { return mParentFieldName; }

    void enable();
    void disable();
    // Contacts are still reported but push nothing back.
    void setTriggerMode(bool trigger);

    static void registerLuaClass();

private:
    std::string mParentStructName;
    std::string mParentFieldName;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Collisional, "class qv::resource::Collisional")
