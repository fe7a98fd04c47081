/*
 * Builds a line buffer once from a static text definition's glyph records, then draws that buffer
 * on each display pass. The constructor resolves each record's font through the movie binding and
 * turns the record into one line of glyphs, offset from the text rectangle. When every record
 * succeeds, it marks the definition as import-checked. Bounds and point tests defer to the
 * definition. AdvanceFrame only sets a flag, which DisplayText passes to the line buffer and then
 * clears.
 */
#include "Gmv/Player/Text/GMvStaticTextCharacter.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/Text/GMvTextDisplayContext.h"
#include "Gmv/Player/Text/GMvTextResourceHandle.h"
#include "Gmv/Text/GMvFontHandle.h"

namespace {

// The font resource of a record, with a reference, or null.
GMvFontResource* ResolveFont(const GMvStaticTextRecord& record, GMvMovieDefImpl* binding)
{
    // The resolved resource carries a reference. A resource of any other type is released here, so
    // the caller gets either a font it must release or null.
    GMvResource* res = GMv_ResolveTextResource(record.Font, binding);
    if (res && (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_Font) {
        res->Release();
        res = nullptr;
    }
    return static_cast<GMvFontResource*>(res);
}

} // namespace

GMvStaticTextCharacter::GMvStaticTextCharacter(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* binding,
                                               GMvASCharacter* parent, int id)
    : GMvGenericCharacter(def, parent, id)
{
    BuildLines(def, binding);
}

GMvStaticTextCharacter::~GMvStaticTextCharacter() = default;

GRectF GMvStaticTextCharacter::GetBounds(const GMatrix2D& m) const
{
    // With no definition the bounds are the empty rectangle at the origin.
    GRectF r(0, 0, 0, 0);
    if (GMvStaticTextCharacterDef* def = GetTextDef())
        m.EncloseTransform(&r, def->GetBounds());
    return r;
}

bool GMvStaticTextCharacter::PointTestLocal(const GPointF& point, UByte)
{
    GMvStaticTextCharacterDef* def = GetTextDef();
    return def && def->DefPointTestLocal(point.x, point.y);
}

void GMvStaticTextCharacter::AdvanceFrame(bool nextFrame, float)
{
    // The flag stays set until DisplayText clears it, so a frame advance is reported to the line
    // buffer at the next drawn frame.
    if (nextFrame)
        TextFlags |= Flag_FrameAdvanced;
    else
        TextFlags &= ~Flag_FrameAdvanced;
}

void GMvStaticTextCharacter::BuildLines(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* binding)
{
    typedef GMvTextLineBuffer::GlyphEntry Glyph;
    GRectF glyphRect;
    // Record offsets are made relative to the top-left of the text rectangle taken back through
    // the inverse of the definition's matrix. For example, with an identity matrix, TextRect.Left
    // 100 and OffsetX 140, the line's X offset is 40. DisplayText prepends the same matrix to
    // restore the position.
    def->Matrix.GetInverse().EncloseTransform(&glyphRect, def->TextRect);
    GMvLog* log = GetLog();
    // Imported fonts are scanned only once per definition and only when a binding is given.
    const bool checkImports = !(def->Flags & GMvStaticTextCharacterDef::Flag_ImportChecked) && binding;
    bool complete = true;
    for (UPInt r = 0; r < def->TextRecords.GetSize(); ++r) {
        const GMvStaticTextRecord& record = *def->TextRecords[r];
        GMvFontResource* font = ResolveFont(record, binding);
        // The first record with no font ends the loop, leaving later records unbuilt and the
        // definition unchecked.
        if (!font) {
            if (log)
                log->LogError("Error: text style with undefined font; FontId = %d\n", record.FontId);
            complete = false;
            break;
        }
        if (checkImports) {
            GMvMovieDataDef::LoadTaskData* data = binding->GetDataDef()->GetLoadTaskData();
            // Every symbol of every import list is compared by resource identity with this
            // record's font. Each bound resource is released whether or not it matched.
            for (GMvImportData* imp = data->Imports.pFirst.load(); imp; imp = imp->pNext.load())
                for (const auto& sym : imp->Imports) {
                    GMvResourceBindData pair;
                    binding->GetBindData()->ResourceBinding.GetResourceData(&pair, sym.BindIndex);
                    if (pair.pResource == font && log)
                        log->LogWarning("Warning: static text uses imported font! FontId = %d, import name = %s\n",
                                        record.FontId, sym.SymbolName.ToCStr());
                    if (pair.pResource)
                        pair.pResource->Release();
                }
        }
        GMvFontHandle* handle = new GMvFontHandle(nullptr, font, "");
        // The reference from ResolveFont is dropped once the handle is made; the handle's own
        // reference is released after the line is built.
        font->Release();
        const unsigned count = (unsigned)record.Glyphs.GetSize();
        GMvTextLineBuffer::Line* line = Lines.InsertNewLine(r, count, 2, count > 255);
        // If no line could be inserted, the record is skipped but the handle is still released
        // below.
        if (line) {
            line->SetOffsetX((SInt32)(record.OffsetX - glyphRect.Left));
            line->SetOffsetY((SInt32)(record.OffsetY - glyphRect.Top));
            line->SetTextPos(0);
            Glyph* g = line->GetGlyphs();
            GMvTextLineBuffer::GlyphInserter ins(g, count, line->GetFormatData(), 2);
            // TextHeight 240 gives a font size of 12.
            const float sizePx = record.TextHeight / 20.0f;
            for (unsigned i = 0; i < count; ++i) {
                Glyph* e = ins.AddGlyph();
                e->SetIndex(record.Glyphs[i].GlyphIndex);
                e->SetAdvance((float)(SInt32)record.Glyphs[i].Advance);
                e->SetFontSize(sizePx);
                e->SetLength(1);
                // Font and colour format data is attached only at the first glyph, so the whole
                // run shares one format entry.
                if (i == 0)
                    ins.AddFormatData(Glyph::Flag_Font | Glyph::Flag_Color, handle, record.Color.Raw, nullptr);
            }
            line->SetInitialized();
        }
        handle->Release();
    }
    // The runs made are drawn in the text's rectangle even when a font
    // stopped the building; the imported fonts count as checked only when
    // every run was built, so a later instance checks (and warns) again.
    Lines.SetVisibleRect(glyphRect);
    Lines.SetFlag(GMvTextLineBuffer::Flag_DrawAllLines);
    if (complete)
        def->Flags |= GMvStaticTextCharacterDef::Flag_ImportChecked;
}

GMvGlyphDisplayParams GMvStaticTextCharacter::MakeDisplayParams() const
{
    const GMvStaticTextCharacterDef* def = GetTextDef();
    // With the readability flag, ExactSize and FitToPixels are added to both the text and the
    // shadow parameters.
    const bool csmSettings = def && (def->Flags & GMvStaticTextCharacterDef::Flag_AAForReadability);
    return GMv_MakeGlyphDisplayParams(
        Filter, csmSettings ? UByte(GMvGlyphFilterParams::Flag_ExactSize | GMvGlyphFilterParams::Flag_FitToPixels) : 0);
}

void GMvStaticTextCharacter::DisplayText(const GMvTextDisplayEnv& env, const GRectF& visibleFrame)
{
    GMvStaticTextCharacterDef* def = GetTextDef();
    if (!def)
        return;
    GMatrix2D world = GetWorldMatrix();
    GRectF bounds;
    // Culling uses the text rectangle under the world matrix alone, before the definition's matrix
    // is prepended.
    world.EncloseTransform(&bounds, def->TextRect);
    // The comparisons are strict, so bounds that only touch the frame edge are still drawn.
    const bool outside = bounds.Right < visibleFrame.Left || bounds.Left > visibleFrame.Right ||
                         bounds.Bottom < visibleFrame.Top || bounds.Top > visibleFrame.Bottom;
    if (outside && !(env.RenderFlags & GMvTextDisplayEnv::Render_NoCulling))
        return;
    // Prepending the definition's matrix undoes the inverse used when the line offsets were
    // computed.
    world.Prepend(def->Matrix);
    Lines.Display(env, world, GetWorldCxform(), (TextFlags & Flag_FrameAdvanced) != 0, MakeDisplayParams());
    // A culled or skipped call returns before this line, so the frame-advanced flag survives until
    // the text is actually drawn.
    TextFlags &= ~Flag_FrameAdvanced;
}

void GMvStaticTextCharacter::Display(GMvDisplayContext& context)
{
    GMvMovieRoot* root = GetMovieRoot();
    // Without a renderer or a movie root nothing is drawn, and the frame-advanced flag stays set.
    if (!context.GetRenderer() || !root)
        return;
    GMvContextShapeDrawer drawer(context, GetActiveBlendMode());
    DisplayText(GMv_MakeTextDisplayEnv(context, &drawer), root->GetVisibleFrameRectTwips());
}
