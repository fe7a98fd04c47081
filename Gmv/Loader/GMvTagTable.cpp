#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvTagLoaders.h"

namespace {

struct GMvTagLoaderTable
{
    GMvTagLoaderFunc Swf[85] = {};
    GMvTagLoaderFunc Gmv[6] = {};

    GMvTagLoaderTable()
    {
        Swf[0] = GMv_NullLoader;
        Swf[2] = ShapeLoader;
        Swf[4] = GMv_PlaceObjectLoader;
        Swf[5] = GMv_RemoveObjectLoader;
        Swf[6] = GMv_DefineBitsJpegLoader;
        Swf[7] = GMv_ButtonCharacterLoader;
        Swf[8] = GMv_JpegTablesLoader;
        Swf[9] = GMv_SetBackgroundColorLoader;
        Swf[10] = GMv_DefineFontLoader;
        Swf[11] = GMv_DefineTextLoader;
        Swf[12] = GMv_DoActionLoader;
        Swf[13] = GMv_DefineFontInfoLoader;
        Swf[20] = GMv_DefineBitsLosslessLoader;
        Swf[21] = GMv_DefineBitsJpeg2Loader;
        Swf[22] = ShapeLoader;
        Swf[24] = GMv_NullLoader;
        Swf[26] = GMv_PlaceObjectLoader;
        Swf[28] = GMv_RemoveObjectLoader;
        Swf[32] = ShapeLoader;
        Swf[33] = GMv_DefineTextLoader;
        Swf[34] = GMv_ButtonCharacterLoader;
        Swf[35] = GMv_DefineBitsJpeg3Loader;
        Swf[36] = GMv_DefineBitsLosslessLoader;
        Swf[37] = GMv_DefineEditTextLoader;
        Swf[39] = GMv_DefineSpriteLoader;
        Swf[43] = GMv_FrameLabelLoader;
        Swf[46] = ShapeMorphLoader;
        Swf[48] = GMv_DefineFontLoader;
        Swf[56] = GMv_ExportLoader;
        Swf[57] = GMv_ImportLoader;
        Swf[59] = GMv_DoInitActionLoader;
        Swf[62] = GMv_DefineFontInfoLoader;
        Swf[69] = GMv_FileAttributesLoader;
        Swf[70] = GMv_PlaceObjectLoader;
        Swf[71] = GMv_ImportLoader;
        Swf[74] = GMv_CSMTextSettingsLoader;
        Swf[75] = GMv_DefineFontLoader;
        Swf[77] = GMv_MetadataLoader;
        Swf[78] = Scale9GridLoader;
        Swf[83] = ShapeLoader;
        Swf[84] = ShapeMorphLoader;
        Gmv[0] = GMv_NullLoader;
        Gmv[1] = GMv_DefineExternalImageLoader;
        Gmv[2] = GMv_FontTextureInfoLoader;
        Gmv[3] = GMv_DefineExternalGradientImageLoader;
        Gmv[4] = DefineGradientMapLoader;
        Gmv[5] = GMv_DefineFontLoader;
    }
};

const GMvTagLoaderTable& Table()
{
    static const GMvTagLoaderTable table;
    return table;
}

}  // namespace

GMvTagLoaderFunc GMv_GetTagLoader(int tagType)
{
    if (tagType >= 0 && tagType <= 84)
        return Table().Swf[tagType];
    if (tagType >= 1000 && tagType <= 1005)
        return Table().Gmv[tagType - 1000];
    return nullptr;
}

void GMv_NullLoader(GMvLoadProcess*, const GMvTagInfo&) {}
