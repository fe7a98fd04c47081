#include "Gmv/Player/GMvASCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"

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
