/*
 * Prints the --info report of a loaded movie, one "name: value" line each on the given stream. It
 * covers the header fields, how far loading and binding have got, the exporter record when there
 * is one, the number of character definitions and imports, and the per-code tag counts the caller
 * gathered.
 */
#include "Gmv/Runner/MovieInfo.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvTagTable.h"

static const char* BindStateName(unsigned s)
{
    // Only the bits under BS_StateMask choose the name, and any value other than the four named
    // states prints "error".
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
    // Image data prints "image" whatever the flags say; other data is labelled GMV when the
    // stripped flag is set and SWF otherwise.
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
    // Loaded frames come from the data definition and bound frames from the movie definition, so
    // the two counts can be read side by side.
    std::fprintf(out, "loaded frames: %u\n", data->GetLoadingFrame());
    std::fprintf(out, "bound frames: %u\n", def->GetLoadingFrame());
    std::fprintf(out, "bind state: %s\n", BindStateName(def->GetBindState()));
    std::fprintf(out, "file attributes: 0x%X\n", def->GetFileAttributes());
    // GetMetadata is called with no buffer and a size of zero, and the number it returns is
    // printed as the metadata byte count.
    std::fprintf(out, "metadata bytes: %u\n", def->GetMetadata(nullptr, 0));
    if (const GMvExporterInfo* ei = def->GetExporterInfo())
        std::fprintf(out, "exporter: version %d.%d, image format %u, flags 0x%X, prefix '%s', swf '%s'\n",
                     ei->Version >> 8, ei->Version & 0xFF, ei->Format, ei->ExtraFlags, ei->pPrefix, ei->pSWFName);
    unsigned definitions = 0;
    // Every 16-bit id from 0 to 0xFFFF is looked up, which is 65536 calls, and each id that has a
    // definition counts once.
    for (int id = 0; id <= 0xFFFF; ++id)
        if (def->GetCharacterDef(id))
            ++definitions;
    unsigned imports = 0;
    // The import list is walked through atomic loads of pFirst and each pNext until a null link is
    // reached.
    for (GMvImportData* i = data->GetLoadTaskData()->Imports.pFirst.load(); i; i = i->pNext.load())
        ++imports;
    std::fprintf(out, "character definitions: %u\n", definitions);
    std::fprintf(out, "imports: %u\n", imports);
    std::fprintf(out, "tags: %u\n", tags.Total);
    // ByCode is a std::map, so the tag lines come out in ascending code order.
    for (const auto& entry : tags.ByCode)
        std::fprintf(out, "  %4d %-28s %u\n", entry.first, GMv_GetTagName(entry.first), entry.second);
}
