// The loaders of the tags the loader library reads itself; GMvTagTable.cpp
// installs them.
#pragma once

#include "Gmv/Loader/GMvTagTable.h"

// These are the image loaders. The tag table also sends DefineBitsLossless2 to
// GMv_DefineBitsLosslessLoader.
void GMv_JpegTablesLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpegLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpeg2Loader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsJpeg3Loader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineBitsLosslessLoader(GMvLoadProcess* p, const GMvTagInfo& info);

// GMv_ImportLoader serves both ImportAssets and ImportAssets2 in the tag table.
void GMv_DefineSpriteLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FrameLabelLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_ExportLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_ImportLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FileAttributesLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_MetadataLoader(GMvLoadProcess* p, const GMvTagInfo& info);
// Scale9GridLoader and DefineGradientMapLoader are installed like the others, for
// DefineScalingGrid and DefineGradientMap.
void Scale9GridLoader(GMvLoadProcess* p, const GMvTagInfo& info);
// These load GMV extension tags 1001 to 1004. ExporterInfo (1000) gets GMv_NullLoader instead.
void GMv_DefineExternalImageLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_FontTextureInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineExternalGradientImageLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void DefineGradientMapLoader(GMvLoadProcess* p, const GMvTagInfo& info);
