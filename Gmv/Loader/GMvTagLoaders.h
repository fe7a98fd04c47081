// The tag loaders of the movie loader, dispatched by tag code.
#pragma once

class GMvLoadProcess;
struct GMvTagInfo;

void GMv_NullLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_JpegTablesLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpegLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpeg2Loader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpeg3Loader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsLosslessLoader(GMvLoadProcess* p, const GMvTagInfo& info);

void ShapeLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void ShapeMorphLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineFontLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineFontInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineSpriteLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_ButtonCharacterLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_PlaceObjectLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_RemoveObjectLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_SetBackgroundColorLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FrameLabelLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_ExportLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_ImportLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FileAttributesLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_MetadataLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void Scale9GridLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineExternalImageLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FontTextureInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineExternalGradientImageLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void DefineGradientMapLoader(GMvLoadProcess* p, const GMvTagInfo& info);

// Loaders of neighbouring subsystems, in their least form here.
void GMv_DoActionLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DoInitActionLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineTextLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineEditTextLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_CSMTextSettingsLoader(GMvLoadProcess* p, const GMvTagInfo& info);
