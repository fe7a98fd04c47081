/*
 * Connects the movie runtime to the loader by filling the loader's hook table with factories for
 * the movie root, placement tags and image shapes. It installs the MovieClip prototype's method
 * installer and registers six built-in classes with the global context. It then runs the
 * registration of the shape, text, button and execute tag loaders and reports whether all of them
 * succeeded.
 */
#include "Gmv/Player/GMvRuntime.h"

#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Player/GASButtonObject.h"
#include "Gmv/Player/GASMouse.h"
#include "Gmv/Player/GASSelection.h"
#include "Gmv/Player/GASStage.h"
#include "Gmv/Player/GMvButtonCharacterDef.h"
#include "Gmv/Player/GMvExecuteTagLoaders.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Player/GMvMovieClipMethods.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSpriteDrawing.h"
#include "Gmv/Player/Text/GASTextFieldObject.h"
#include "Gmv/Player/Text/GASTextFormatObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "Gmv/Text/GMvTextTagLoaders.h"

#include <new>

namespace {

// Builds a placement tag in the load task's tag memory with placement new, so the tag's storage
// belongs to that task. Returns null when the memory cannot be had.
GASExecuteTag* CreatePlaceTag(GMvMovieDataDef::LoadTaskData* data, int depth, UInt32 charId)
{
    void* mem = data->AllocTagMemory(sizeof(GMvPlaceObject2));
    if (!mem)
        return nullptr;
    GMvPlaceObject2* place = new (mem) GMvPlaceObject2();
    place->SetPlacement(depth, charId);
    return place;
}

// The methods of the MovieClip prototype, from the parts that define them.
void InstallMovieClipMethods(GASMovieClipProto* proto, const GASStringContext* sc)
{
    GMv_InstallMovieClipMethods(proto, sc);
    GMv_InstallMovieClipDrawingMethods(proto, sc);
}

}  // namespace

bool GMv_RegisterRuntime()
{
    // Starts from the hooks already installed, so the hooks not overwritten here are kept as they
    // were.
    GMvRuntimeHooks hooks = GMv_GetRuntimeHooks();
    hooks.CreateMovieRoot = GMvMovieRoot::Create;
    hooks.CreatePlaceTag = CreatePlaceTag;
    hooks.CreateImageShape = GMv_CreateImageShapeDef;
    GMv_InstallRuntimeHooks(hooks);
    GASMovieClipProto::SetMethodsInstaller(InstallMovieClipMethods);
    GASGlobalContext::SetClassRegistration(GASBuiltin_TextField, GAS_RegisterTextFieldClass);
    GASGlobalContext::SetClassRegistration(GASBuiltin_Button, GAS_RegisterButtonClass);
    GASGlobalContext::SetClassRegistration(GASBuiltin_Selection, GAS_RegisterSelectionClass);
    GASGlobalContext::SetClassRegistration(GASBuiltin_Mouse, GAS_RegisterMouseClass);
    GASGlobalContext::SetClassRegistration(GASBuiltin_Stage, GAS_RegisterStageClass);
    GASGlobalContext::SetClassRegistration(GASBuiltin_TextFormat, GAS_RegisterTextFormatClass);
    // All four registrations always run. Three results are stored first, and the fourth call is
    // the left operand of the &&, so one failure does not skip the rest.
    bool shapes = GMv_RegisterShapes();
    bool text = GMv_RegisterTextTagLoaders();
    bool buttons = GMv_RegisterButtonTagLoaders();
    return GMv_RegisterExecuteTagLoaders() && shapes && text && buttons;
}
