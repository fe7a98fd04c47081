#include "Gmv/Runner/MovieInfo.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"

const char* GMv_TagName(int code)
{
    switch (code) {
    case 0: return "End";
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 6: return "DefineBits";
    case 7: return "DefineButton";
    case 8: return "JPEGTables";
    case 9: return "SetBackgroundColor";
    case 10: return "DefineFont";
    case 11: return "DefineText";
    case 12: return "DoAction";
    case 13: return "DefineFontInfo";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 17: return "DefineButtonSound";
    case 18: return "SoundStreamHead";
    case 19: return "SoundStreamBlock";
    case 20: return "DefineBitsLossless";
    case 21: return "DefineBitsJPEG2";
    case 22: return "DefineShape2";
    case 23: return "DefineButtonCxform";
    case 24: return "Protect";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 32: return "DefineShape3";
    case 33: return "DefineText2";
    case 34: return "DefineButton2";
    case 35: return "DefineBitsJPEG3";
    case 36: return "DefineBitsLossless2";
    case 37: return "DefineEditText";
    case 39: return "DefineSprite";
    case 43: return "FrameLabel";
    case 45: return "SoundStreamHead2";
    case 46: return "DefineMorphShape";
    case 48: return "DefineFont2";
    case 56: return "ExportAssets";
    case 57: return "ImportAssets";
    case 58: return "EnableDebugger";
    case 59: return "DoInitAction";
    case 60: return "DefineVideoStream";
    case 61: return "VideoFrame";
    case 62: return "DefineFontInfo2";
    case 64: return "EnableDebugger2";
    case 65: return "ScriptLimits";
    case 66: return "SetTabIndex";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 71: return "ImportAssets2";
    case 73: return "DefineFontAlignZones";
    case 74: return "CSMTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "Metadata";
    case 78: return "DefineScalingGrid";
    case 82: return "DoABC";
    case 83: return "DefineShape4";
    case 84: return "DefineMorphShape2";
    case 86: return "DefineSceneAndFrameLabelData";
    case 88: return "DefineFontName";
    case 1000: return "ExporterInfo";
    case 1001: return "DefineExternalImage";
    case 1002: return "FontTextureInfo";
    case 1003: return "DefineExternalGradientImage";
    case 1004: return "DefineGradientMap";
    case 1005: return "DefineCompactedFont";
    default: return "Unknown";
    }
}

static const char* BindStateName(unsigned s)
{
    switch (s & GMvMovieDefImpl::BS_StateMask) {
    case GMvMovieDefImpl::BS_NotStarted: return "not started";
    case GMvMovieDefImpl::BS_InProgress: return "in progress";
    case GMvMovieDefImpl::BS_Finished: return "finished";
    case GMvMovieDefImpl::BS_Canceled: return "canceled";
    default: return "error";
    }
}

void GMv_PrintMovieInfo(std::FILE* out, GMvMovieDefImpl* def, const GMvTagCounts& tags)
{
    GMvMovieDataDef* data = def->GetDataDef();
    UInt32 flags = def->GetSWFFlags();
    bool gmv = (flags & GMvMovieHeaderData::SWF_Stripped) != 0;
    bool compressed = (flags & GMvMovieHeaderData::SWF_Compressed) != 0;
    GRectF r = def->GetFrameRect();
    std::fprintf(out, "file: %s\n", def->GetFileURL());
    if (data->GetDataType() == GMvMovieDataDef::MT_Image)
        std::fprintf(out, "format: image\n");
    else
        std::fprintf(out, "format: %s%s\n", gmv ? "GMV" : "SWF", compressed ? " (compressed)" : "");
    std::fprintf(out, "version: %d\n", def->GetVersion());
    std::fprintf(out, "file length: %u\n", data->GetFileLength());
    std::fprintf(out, "frame rect: %g %g %g %g (%g x %g px)\n", r.Left, r.Top, r.Right, r.Bottom, def->GetWidth(),
                 def->GetHeight());
    std::fprintf(out, "frame rate: %g\n", def->GetFrameRate());
    std::fprintf(out, "frame count: %u\n", def->GetFrameCount());
    std::fprintf(out, "loaded frames: %u\n", data->GetLoadingFrame());
    std::fprintf(out, "bound frames: %u\n", def->GetLoadingFrame());
    std::fprintf(out, "bind state: %s\n", BindStateName(def->GetBindState()));
    std::fprintf(out, "file attributes: 0x%X\n", def->GetFileAttributes());
    std::fprintf(out, "metadata bytes: %u\n", def->GetMetadata(nullptr, 0));
    if (const GMvExporterInfo* ei = def->GetExporterInfo())
        std::fprintf(out, "exporter: version %d.%d, image format %u, flags 0x%X, prefix '%s', swf '%s'\n",
                     ei->Version >> 8, ei->Version & 0xFF, ei->Format, ei->ExtraFlags, ei->pPrefix, ei->pSWFName);
    unsigned definitions = 0;
    for (int id = 0; id <= 0xFFFF; ++id)
        if (def->GetCharacterDef(id))
            ++definitions;
    unsigned imports = 0;
    for (GMvImportData* i = data->GetLoadTaskData()->Imports.pFirst.load(); i; i = i->pNext.load())
        ++imports;
    std::fprintf(out, "character definitions: %u\n", definitions);
    std::fprintf(out, "imports: %u\n", imports);
    std::fprintf(out, "tags: %u\n", tags.Total);
    for (const auto& entry : tags.ByCode)
        std::fprintf(out, "  %4d %-28s %u\n", entry.first, GMv_TagName(entry.first), entry.second);
}
