/*
 * Maps tag codes to names and to loader functions. Names come from a code-sorted table searched by
 * binary search. Loaders sit in one process-wide table of atomic slots, one per code in 0..84 and
 * 1000..1005, which is built on first use and seeded with this library's own loaders. Other
 * libraries add theirs through GMv_RegisterTagLoaders. A slot is written only while it is null, so
 * lookups read it without a lock.
 */
#include "Gmv/Loader/GMvTagTable.h"

#include "Gmv/Loader/GMvTagLoaders.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace {

// This is one row of the name table; TagNames must stay sorted by Code for lower_bound to find
// entries.
struct GMvTagName
{
    GMvTagCode Code;
    const char* Name;
};

// Sorted by code.
const GMvTagName TagNames[] = {
    {GMvTag_End, "End"},
    {GMvTag_ShowFrame, "ShowFrame"},
    {GMvTag_DefineShape, "DefineShape"},
    {GMvTag_PlaceObject, "PlaceObject"},
    {GMvTag_RemoveObject, "RemoveObject"},
    {GMvTag_DefineBits, "DefineBits"},
    {GMvTag_DefineButton, "DefineButton"},
    {GMvTag_JPEGTables, "JPEGTables"},
    {GMvTag_SetBackgroundColor, "SetBackgroundColor"},
    {GMvTag_DefineFont, "DefineFont"},
    {GMvTag_DefineText, "DefineText"},
    {GMvTag_DoAction, "DoAction"},
    {GMvTag_DefineFontInfo, "DefineFontInfo"},
    {GMvTag_DefineSound, "DefineSound"},
    {GMvTag_StartSound, "StartSound"},
    {GMvTag_DefineButtonSound, "DefineButtonSound"},
    {GMvTag_SoundStreamHead, "SoundStreamHead"},
    {GMvTag_SoundStreamBlock, "SoundStreamBlock"},
    {GMvTag_DefineBitsLossless, "DefineBitsLossless"},
    {GMvTag_DefineBitsJPEG2, "DefineBitsJPEG2"},
    {GMvTag_DefineShape2, "DefineShape2"},
    {GMvTag_DefineButtonCxform, "DefineButtonCxform"},
    {GMvTag_Protect, "Protect"},
    {GMvTag_PlaceObject2, "PlaceObject2"},
    {GMvTag_RemoveObject2, "RemoveObject2"},
    {GMvTag_DefineShape3, "DefineShape3"},
    {GMvTag_DefineText2, "DefineText2"},
    {GMvTag_DefineButton2, "DefineButton2"},
    {GMvTag_DefineBitsJPEG3, "DefineBitsJPEG3"},
    {GMvTag_DefineBitsLossless2, "DefineBitsLossless2"},
    {GMvTag_DefineEditText, "DefineEditText"},
    {GMvTag_DefineSprite, "DefineSprite"},
    {GMvTag_FrameLabel, "FrameLabel"},
    {GMvTag_SoundStreamHead2, "SoundStreamHead2"},
    {GMvTag_DefineMorphShape, "DefineMorphShape"},
    {GMvTag_DefineFont2, "DefineFont2"},
    {GMvTag_ExportAssets, "ExportAssets"},
    {GMvTag_ImportAssets, "ImportAssets"},
    {GMvTag_EnableDebugger, "EnableDebugger"},
    {GMvTag_DoInitAction, "DoInitAction"},
    {GMvTag_DefineVideoStream, "DefineVideoStream"},
    {GMvTag_VideoFrame, "VideoFrame"},
    {GMvTag_DefineFontInfo2, "DefineFontInfo2"},
    {GMvTag_EnableDebugger2, "EnableDebugger2"},
    {GMvTag_ScriptLimits, "ScriptLimits"},
    {GMvTag_SetTabIndex, "SetTabIndex"},
    {GMvTag_FileAttributes, "FileAttributes"},
    {GMvTag_PlaceObject3, "PlaceObject3"},
    {GMvTag_ImportAssets2, "ImportAssets2"},
    {GMvTag_DefineFontAlignZones, "DefineFontAlignZones"},
    {GMvTag_CSMTextSettings, "CSMTextSettings"},
    {GMvTag_DefineFont3, "DefineFont3"},
    {GMvTag_SymbolClass, "SymbolClass"},
    {GMvTag_Metadata, "Metadata"},
    {GMvTag_DefineScalingGrid, "DefineScalingGrid"},
    {GMvTag_DoABC, "DoABC"},
    {GMvTag_DefineShape4, "DefineShape4"},
    {GMvTag_DefineMorphShape2, "DefineMorphShape2"},
    {GMvTag_DefineSceneAndFrameLabelData, "DefineSceneAndFrameLabelData"},
    {GMvTag_DefineFontName, "DefineFontName"},
    {GMvTag_ExporterInfo, "ExporterInfo"},
    {GMvTag_DefineExternalImage, "DefineExternalImage"},
    {GMvTag_FontTextureInfo, "FontTextureInfo"},
    {GMvTag_DefineExternalGradientImage, "DefineExternalGradientImage"},
    {GMvTag_DefineGradientMap, "DefineGradientMap"},
    {GMvTag_DefineCompactedFont, "DefineCompactedFont"},
};

// The tags this library reads itself. Shapes, fonts, texts, buttons, place
// and remove tags, the background colour and actions belong to the libraries
// above, which register them.
const GMvTagLoaderEntry LoaderOwnTags[] = {
    {GMvTag_End, GMv_NullLoader},
    {GMvTag_DefineBits, GMv_DefineBitsJpegLoader},
    {GMvTag_JPEGTables, GMv_JpegTablesLoader},
    {GMvTag_DefineBitsLossless, GMv_DefineBitsLosslessLoader},
    {GMvTag_DefineBitsJPEG2, GMv_DefineBitsJpeg2Loader},
    {GMvTag_Protect, GMv_NullLoader},
    {GMvTag_DefineBitsJPEG3, GMv_DefineBitsJpeg3Loader},
    {GMvTag_DefineBitsLossless2, GMv_DefineBitsLosslessLoader},
    {GMvTag_DefineSprite, GMv_DefineSpriteLoader},
    {GMvTag_FrameLabel, GMv_FrameLabelLoader},
    {GMvTag_ExportAssets, GMv_ExportLoader},
    {GMvTag_ImportAssets, GMv_ImportLoader},
    {GMvTag_FileAttributes, GMv_FileAttributesLoader},
    {GMvTag_ImportAssets2, GMv_ImportLoader},
    {GMvTag_Metadata, GMv_MetadataLoader},
    {GMvTag_DefineScalingGrid, Scale9GridLoader},
    {GMvTag_ExporterInfo, GMv_NullLoader},
    {GMvTag_DefineExternalImage, GMv_DefineExternalImageLoader},
    {GMvTag_FontTextureInfo, GMv_FontTextureInfoLoader},
    {GMvTag_DefineExternalGradientImage, GMv_DefineExternalGradientImageLoader},
    {GMvTag_DefineGradientMap, DefineGradientMapLoader},
};

// Two arrays, as the codes come: SWF 0..84 and GMV 1000..1005.
class GMvTagLoaderSlots
{
public:
    // The constructor installs this library's loaders, so they are present before any lookup or
    // registration can see the table.
    GMvTagLoaderSlots() { Install(LoaderOwnTags, static_cast<unsigned>(std::size(LoaderOwnTags))); }

    // Returns null outside both ranges. Codes 86 and 88 have names but no slot, so they can never
    // have a loader; code 1003 maps to Gmv[3].
    std::atomic<GMvTagLoaderFunc>* Find(int code)
    {
        if (code >= 0 && code <= LastSwfCode)
            return &Swf[code];
        if (code >= FirstGmvCode && code <= LastGmvCode)
            return &Gmv[code - FirstGmvCode];
        return nullptr;
    }

    // An entry goes into a slot only while the slot is empty, by compare-and-swap. When the swap
    // fails, expected holds the loader already there, and the entry still counts as success if
    // that loader is the same one. An unmappable code or a null loader makes the result false, but
    // the loop still processes the remaining entries.
    bool Install(const GMvTagLoaderEntry* entries, unsigned count)
    {
        bool all = true;
        for (unsigned i = 0; i < count; ++i) {
            std::atomic<GMvTagLoaderFunc>* slot = Find(entries[i].Code);
            GMvTagLoaderFunc expected = nullptr;
            if (!slot || !entries[i].Loader ||
                (!slot->compare_exchange_strong(expected, entries[i].Loader) && expected != entries[i].Loader))
                all = false;
        }
        return all;
    }

private:
    // These bounds fix the array sizes: 85 SWF slots and 6 GMV slots.
    enum { LastSwfCode = 84, FirstGmvCode = 1000, LastGmvCode = 1005 };
    // The empty braces start every slot as null, which Install treats as a code that has no owner
    // yet.
    std::atomic<GMvTagLoaderFunc> Swf[LastSwfCode + 1] = {};
    std::atomic<GMvTagLoaderFunc> Gmv[LastGmvCode - FirstGmvCode + 1] = {};
};

GMvTagLoaderSlots& Slots()
{
    // This function-local static is constructed once, on the first call, and C++ makes that
    // construction thread-safe. The first lookup and the first registration therefore both see the
    // own loaders already in place.
    static GMvTagLoaderSlots slots;
    return slots;
}

}  // namespace

const char* GMv_GetTagName(int code)
{
    const GMvTagName* end = std::end(TagNames);
    // This is a binary search for the first entry whose code is not below the one asked for. Code
    // 3, for example, lands on PlaceObject (4); the codes differ, so the result is "Unknown".
    const GMvTagName* it =
        std::lower_bound(std::begin(TagNames), end, code, [](const GMvTagName& n, int c) { return n.Code < c; });
    return it != end && it->Code == code ? it->Name : "Unknown";
}

GMvTagLoaderFunc GMv_GetTagLoader(int code)
{
    std::atomic<GMvTagLoaderFunc>* slot = Slots().Find(code);
    // The acquire load pairs with the compare-exchange in Install, so a loader seen here is fully
    // published.
    return slot ? slot->load(std::memory_order_acquire) : nullptr;
}

bool GMv_RegisterTagLoaders(const GMvTagLoaderEntry* entries, unsigned count)
{
    // The result is false if any entry was refused; accepted entries stay installed either way.
    return Slots().Install(entries, count);
}

void GMv_NullLoader(GMvLoadProcess*, const GMvTagInfo&) {}
