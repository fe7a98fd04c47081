// SWF and GMV tag codes, their names and the loader that reads each.
//
// The tag walk looks a tag's loader up here by code. Each library installs
// the loaders of the tags it owns: the loader library its own at start,
// the libraries above it (shapes, text, runtime) through GMv_RegisterTagLoaders.
// A tag whose library is not linked in has no loader; the walk traces it and
// skips its body.
#pragma once

class GMvLoadProcess;
struct GMvTagInfo;

enum GMvTagCode
{
    GMvTag_End = 0,
    GMvTag_ShowFrame = 1,
    GMvTag_DefineShape = 2,
    GMvTag_PlaceObject = 4,
    GMvTag_RemoveObject = 5,
    GMvTag_DefineBits = 6,
    GMvTag_DefineButton = 7,
    GMvTag_JPEGTables = 8,
    GMvTag_SetBackgroundColor = 9,
    GMvTag_DefineFont = 10,
    GMvTag_DefineText = 11,
    GMvTag_DoAction = 12,
    GMvTag_DefineFontInfo = 13,
    GMvTag_DefineSound = 14,
    GMvTag_StartSound = 15,
    GMvTag_DefineButtonSound = 17,
    GMvTag_SoundStreamHead = 18,
    GMvTag_SoundStreamBlock = 19,
    GMvTag_DefineBitsLossless = 20,
    GMvTag_DefineBitsJPEG2 = 21,
    GMvTag_DefineShape2 = 22,
    GMvTag_DefineButtonCxform = 23,
    GMvTag_Protect = 24,
    GMvTag_PlaceObject2 = 26,
    GMvTag_RemoveObject2 = 28,
    GMvTag_DefineShape3 = 32,
    GMvTag_DefineText2 = 33,
    GMvTag_DefineButton2 = 34,
    GMvTag_DefineBitsJPEG3 = 35,
    GMvTag_DefineBitsLossless2 = 36,
    GMvTag_DefineEditText = 37,
    GMvTag_DefineSprite = 39,
    GMvTag_FrameLabel = 43,
    GMvTag_SoundStreamHead2 = 45,
    GMvTag_DefineMorphShape = 46,
    GMvTag_DefineFont2 = 48,
    GMvTag_ExportAssets = 56,
    GMvTag_ImportAssets = 57,
    GMvTag_EnableDebugger = 58,
    GMvTag_DoInitAction = 59,
    GMvTag_DefineVideoStream = 60,
    GMvTag_VideoFrame = 61,
    GMvTag_DefineFontInfo2 = 62,
    GMvTag_EnableDebugger2 = 64,
    GMvTag_ScriptLimits = 65,
    GMvTag_SetTabIndex = 66,
    GMvTag_FileAttributes = 69,
    GMvTag_PlaceObject3 = 70,
    GMvTag_ImportAssets2 = 71,
    GMvTag_DefineFontAlignZones = 73,
    GMvTag_CSMTextSettings = 74,
    GMvTag_DefineFont3 = 75,
    GMvTag_SymbolClass = 76,
    GMvTag_Metadata = 77,
    GMvTag_DefineScalingGrid = 78,
    GMvTag_DoABC = 82,
    GMvTag_DefineShape4 = 83,
    GMvTag_DefineMorphShape2 = 84,
    GMvTag_DefineSceneAndFrameLabelData = 86,
    GMvTag_DefineFontName = 88,

    // GMV extension tags.
    GMvTag_ExporterInfo = 1000,
    GMvTag_DefineExternalImage = 1001,
    GMvTag_FontTextureInfo = 1002,
    GMvTag_DefineExternalGradientImage = 1003,
    GMvTag_DefineGradientMap = 1004,
    GMvTag_DefineCompactedFont = 1005,
};

typedef void (*GMvTagLoaderFunc)(GMvLoadProcess* p, const GMvTagInfo& info);

struct GMvTagLoaderEntry
{
    GMvTagCode Code;
    GMvTagLoaderFunc Loader;
};

// The tag's name ("PlaceObject2"), or "Unknown" for a code without one.
const char* GMv_GetTagName(int code);

// The loader of a code, null when none is installed. Only the codes 0 to 84
// and 1000 to 1005 can have one.
GMvTagLoaderFunc GMv_GetTagLoader(int code);

// Installs loaders. A code has one owner: an entry whose code cannot have a
// loader, or that would replace a different loader already installed, is
// refused (the result is then false) and the other entries still go in.
// Installing the same loader again changes nothing. Safe while other threads
// load movies.
bool GMv_RegisterTagLoaders(const GMvTagLoaderEntry* entries, unsigned count);

template <unsigned N>
bool GMv_RegisterTagLoaders(const GMvTagLoaderEntry (&entries)[N])
{
    return GMv_RegisterTagLoaders(entries, N);
}

// The no-op loader of End, Protect and ExporterInfo (the header reader reads
// the latter itself).
void GMv_NullLoader(GMvLoadProcess* p, const GMvTagInfo& info);
