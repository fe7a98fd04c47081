// Seed movies for the loader fuzz target, made by the SWF writer: one of
// each header kind with the tags the loader reads.
#pragma once

#include "tools/SwfWriter/SwfWriter.h"

#include <string>
#include <utility>
#include <vector>

// Returns four seed movies, one per header signature, named "seed-" plus the lower-case signature
// name plus ".swf"; each declares two frames, and the two ShowFrame calls below produce exactly
// those two.
inline std::vector<std::pair<std::string, qv::swf::Bytes>> GMvSeedMovies()
{
    using namespace qv::swf;
    std::vector<std::pair<std::string, Bytes>> seeds;
    // 8 by 8 RGB pixels, 192 bytes all set to 90; the split JPEG, the DefineBitsJpeg2 image and
    // the DefineBitsJpeg3 image are all encoded from this one buffer.
    Bytes rgb(8 * 8 * 3, 90);
    SplitJpeg split = EncodeSplitJpeg(8, 8, rgb);
    // sigs and names are parallel arrays read with the same index, so the loop bound of 4 has to
    // match both.
    const Signature sigs[] = {Signature::Fws, Signature::Cws, Signature::Gmv, Signature::Cmv};
    const char* names[] = {"fws", "cws", "gmv", "cmv"};
    for (int i = 0; i < 4; ++i) {
        MovieWriter m(sigs[i], 8);
        m.SetFrameCount(2);
        m.Add(kFileAttributes, tags::FileAttributes(0x10)).Add(kMetadata, tags::Metadata("<m/>"));
        m.Add(kSetBackgroundColor, tags::SetBackgroundColor(9, 9, 9));
        m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 400, 0, 400}, 200, 0, 0));
        m.Add(kDefineBitsLossless, tags::DefineBitsLossless(2, 5, 2, 1, {0, 1, 2, 3, 0, 4, 5, 6}));
        m.Add(kDefineBitsLossless2, tags::DefineBitsLossless(3, 3, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 0, 1, 0, 0, 0}, 1));
        m.Add(kDefineBitsLossless, tags::DefineBitsLossless(4, 4, 2, 1, {0x00, 0x7C, 0xE0, 0x03}));
        // The JPEG tables tag goes before the DefineBits tag because that tag carries only the
        // image half of the split JPEG.
        m.Add(kJpegTables, split.tables).Add(kDefineBits, tags::DefineBits(5, split.image));
        m.Add(kDefineBitsJpeg2, tags::DefineBitsJpeg2(6, EncodeJpeg(8, 8, rgb)));
        m.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(7, EncodeJpeg(8, 8, rgb), Bytes(64, 128)));
        m.Add(kDefineFont2, tags::DefineFont2(8, "Arial"));
        TagList inner;
        inner.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).Add(kFrameLabel, tags::FrameLabel("a")).ShowFrame().End();
        m.Add(kDefineSprite, tags::DefineSprite(9, 1, inner));
        // The scaling grid refers to sprite 9, so it comes after that sprite's definition.
        m.Add(kDefineScalingGrid, tags::DefineScalingGrid(9, {20, 380, 20, 380}));
        m.Add(kExportAssets, tags::ExportAssets({{1, "Box"}, {9, "Clip"}}));
        m.Add(kImportAssets2, tags::ImportAssets2("gmvfontlib.swf", {{20, "$IMECandidateListFont"}}));
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 9)).Add(kFrameLabel, tags::FrameLabel("one")).ShowFrame();
        ActionAssembler a;
        auto end = a.NewLabel();
        // The jump to end passes over the stop op, so the stop is assembled but not executed; only
        // the trace of "x" runs.
        a.PushString("x").Op(aTrace).Jump(end).Op(aStop).Bind(end).End();
        m.Add(kDoAction, tags::DoAction(a.Finish()));
        // Only the Gmv and Cmv signatures (indexes 2 and 3) get the external image, external
        // gradient and font texture tags.
        if (i >= 2) {
            m.Add(kDefineExternalImage, tags::DefineExternalImage(10, 13, 8, 8, "ext", "ext.tga"));
            m.Add(kDefineExternalGradientImage, tags::DefineExternalGradientImage(1, 13, 16, "grad.tga"));
            tags::FontTextureInfo fti;
            fti.fileName = "font.tga";
            fti.textureGlyphs.push_back({0, 0, 0.5f, 0.5f, 0.1f, 0.4f});
            fti.fonts.push_back({8, {{0, 0}}});
            m.Add(kFontTextureInfo, tags::FontTextureInfoBody(fti));
        }
        // Second frame: removes the object, shows the frame and ends the movie.
        m.Add(kRemoveObject2, tags::RemoveObject2(1)).ShowFrame().End();
        seeds.emplace_back(std::string("seed-") + names[i] + ".swf", m.Build());
    }
    return seeds;
}
