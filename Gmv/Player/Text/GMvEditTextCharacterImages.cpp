// Images in a text field's text: the images of HTML IMG tags, loaded once the
// HTML was read, and the table of image substitutions registered with an id.
//
// An IMG source that begins with "img://" or "imgps://" goes to the host's
// image loader; any other source names an image the movie exports. Nothing
// is ever read from a path: a movie's text cannot reach files beside it.
// Screen sizes are limited to GMvTextImageDesc::MaxScreenTwips, and an image
// without a size counts as one that could not be loaded.
#include "Gmv/Player/Text/GMvEditTextCharacter.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Script/GASBitmapData.h"
#include "Gmv/Script/GASEnvironment.h"

#include <algorithm>

namespace {

void LogTagWarning(GASEnvironment* env, GMvEditTextCharacter* field, const char* format, const GString& url)
{
    if (env)
        env->LogScriptWarning(format, url.ToCStr());
    else
        field->LogScriptWarning(format, url.ToCStr());
}

// The exported resource of that name is an image; false (after the warning)
// when the movie exports nothing of that name.
bool ExportIsImage(GMvEditTextCharacter* field, const GString& name, bool* found)
{
    *found = false;
    GMvMovieDefImpl* def = field->GetResourceMovieDef();
    GMvResourceBindData bound;
    if (!def || !def->GetExportedResource(&bound, name))
        return false;
    *found = true;
    GPtr<GMvResource> res = GPtr<GMvResource>::Adopt(bound.pResource);
    const unsigned type = res ? res->GetResourceTypeCode() : 0;
    return type >= 0x100 && type <= 0x1FF;
}

// Sizes the descriptor to its image: the tag's size when given, else the
// image's own; the image's bottom pixel row sits on the baseline, VSPACE
// lower still.
void PlaceTagImage(GMvTextHTMLImageTagDesc* desc, const GMvTextHTMLImageTagInfo& tag, float imageWidth,
                   float imageHeight)
{
    const float limit = (float)GMvTextImageDesc::MaxScreenTwips;
    const float width = std::min(tag.Width ? (float)tag.Width : imageWidth, limit);
    const float height = std::min(tag.Height ? (float)tag.Height : imageHeight, limit);
    desc->ScreenWidth = (UInt32)width;
    desc->ScreenHeight = (UInt32)height;
    desc->Matrix = GMatrix2D::Scaling(width / imageWidth, height / imageHeight);
    desc->Matrix.Prepend(GMatrix2D::Translation(0, -(imageHeight - 20 + (float)tag.VSpace)));
}

}  // namespace

void GMvEditTextCharacter::ProcessImageTags(GMvTextHTMLImageTagInfoArray& images)
{
    SetRedrawFlag();
    GASEnvironment* env = GetASEnvironment();
    for (UPInt i = 0; i < images.GetSize(); ++i) {
        const GMvTextHTMLImageTagInfo& tag = images[i];
        GMvTextHTMLImageTagDesc* desc = tag.ImageDesc;
        if (!desc)
            continue;
        if (!GASBitmapData::IsImageURL(tag.Url.ToCStr())) {
            bool found = false;
            if (!ExportIsImage(this, tag.Url, &found)) {
                if (!found)
                    LogTagWarning(env, this, "ProcessImageTags: can't find a resource for export name '%s'\n",
                                  tag.Url);
                continue;
            }
        }
        GPtr<GASBitmapData> bitmap = env ? GASBitmapData::LoadBitmap(env, tag.Url) : nullptr;
        GMvImageResource* image = bitmap ? bitmap->GetImage() : nullptr;
        GImageInfoBase* info = image ? image->GetImageInfo() : nullptr;
        const float imageWidth = info ? info->GetWidth() * 20.0f : 0.0f;
        const float imageHeight = info ? info->GetHeight() * 20.0f : 0.0f;
        if (imageWidth <= 0 || imageHeight <= 0) {
            LogTagWarning(env, this, "ProcessImageTags: can't load the image '%s'\n", tag.Url);
            continue;
        }
        desc->SetImageResource(image);
        PlaceTagImage(desc, tag, imageWidth, imageHeight);
    }
    pDocument->InvalidateLayout();
}

GMvEditTextCharacter::ImageSubstIdMap& GMvEditTextCharacter::EnsureImageSubstIds()
{
    if (!pImageSubstIds)
        pImageSubstIds.reset(new ImageSubstIdMap());
    return *pImageSubstIds;
}

void GMvEditTextCharacter::ClearImageSubstitutions()
{
    if (pImageSubstIds)
        pImageSubstIds->Clear();
    pDocument->ClearImageSubstitutions();
    pDocument->InvalidateLayout();
    SetRedrawFlag();
}
