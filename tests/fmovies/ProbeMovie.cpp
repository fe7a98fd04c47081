/*
 * Builds the probe movie described in the header as SWF bytes through the SWF writer. Small
 * helpers turn pixel rectangles into twip-based shape tags, a lossless bitmap tag, a button tag
 * and two action blocks, and probeMovie adds them to a MovieWriter. Each character is defined
 * before the PlaceObject2 tag that shows it, and each DoAction is added just before the ShowFrame
 * of the frame it runs in.
 */
#include "fmovies/ProbeMovie.h"

#include "tools/SwfWriter/SwfButtonTags.h"

namespace fmoviestest {

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

constexpr int T = 20;  // twips per pixel

// SWF rectangles list x minimum, x maximum, y minimum and y maximum in twips, so box(0, 0, 160,
// 120) gives {0, 3200, 0, 2400}.
Rect box(int x0, int y0, int x1, int y1) { return Rect{x0 * T, x1 * T, y0 * T, y1 * T}; }

Bytes filledBox(uint16_t id, int x0, int y0, int x1, int y1, const FillStyle& fill) {
    ShapeRecords records(32, 1, 0);
    // The outline starts and ends at the top-left corner, so the path is closed and fill style 1,
    // the only one passed, covers the whole rectangle.
    records.Fill1(1).MoveTo(x0 * T, y0 * T).LineTo(x1 * T, y0 * T).LineTo(x1 * T, y1 * T).LineTo(x0 * T, y1 * T)
        .LineTo(x0 * T, y0 * T);
    return tags::DefineShape(32, id, box(x0, y0, x1, y1), {fill}, {}, records);
}

// A 4 x 4 green picture (format 5: alpha, red, green, blue per pixel).
Bytes greenPicture(uint16_t id) {
    Bytes pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {255, 0, 255, 0});
    return tags::DefineBitsLossless(id, 5, 4, 4, pixels);
}

Bytes firstFrameActions() {
    ActionAssembler a;
    // Each assignment pushes the name and then the value, because SetVariable pops the value
    // first.
    a.Push({V::Str("count"), V::Int(3)}).Op(aSetVariable);
    a.Push({V::Str("label"), V::Str("hello")}).Op(aSetVariable);
    a.Push({V::Str("flag"), V::Bool(true)}).Op(aSetVariable);
    // InitArray pops the count and then that many elements, the first popped becoming element 0,
    // so pushing 3, 2, 1 and then the count 3 yields [1, 2, 3].
    a.Push({V::Str("list"), V::Int(3), V::Int(2), V::Int(1), V::Int(3)}).Op(0x42 /* InitArray */).Op(aSetVariable);
    a.Push({V::Str("stage"), V::Int(1)}).Op(aSetVariable);
    ActionAssembler::Label joinEnd = a.NewLabel();
    // The label marks where the function body ends; binding it after the return keeps the
    // following code out of the body.
    a.DefineFunction("join", {"a", "b"}, joinEnd);
    a.Push({V::Str("a")}).Op(aGetVariable).Push({V::Str("-")}).Op(aAdd2);
    a.Push({V::Str("b")}).Op(aGetVariable).Op(aAdd2).Op(aReturn);
    a.Bind(joinEnd);
    ActionAssembler::Label argcEnd = a.NewLabel();
    a.DefineFunction("argc", {}, argcEnd);
    a.Push({V::Str("arguments")}).Op(aGetVariable).Push({V::Str("length")}).Op(aGetMember).Op(aReturn);
    a.Bind(argcEnd);
    return a.End().Finish();
}

// A button over the red quarter: its release sets clicked = "yes".
Bytes button(uint16_t id, uint16_t shapeId) {
    ButtonRecord face;
    face.states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
    face.characterId = shapeId;
    ButtonCondAction release;
    ActionAssembler a;
    a.Push({V::Str("clicked"), V::Str("yes")}).Op(aSetVariable);
    release.actions = a.End().Finish();
    return tags::DefineButton2(id, {face}, {release});
}

Bytes secondFrameActions() {
    ActionAssembler a;
    // Stop keeps the movie on frame 2, so frame 1's actions do not run again and set stage back to
    // 1.
    a.Push({V::Str("stage"), V::Int(2)}).Op(aSetVariable).Op(aStop);
    return a.End().Finish();
}

}  // namespace

Bytes probeMovie(Signature signature) {
    MovieWriter movie(signature, 8);
    // The frame rate is 8.8 fixed point, so 30 << 8 is 30 frames per second.
    movie.SetFrameRect(box(0, 0, kStageWidth, kStageHeight)).SetFrameRate(30 << 8).SetFrameCount(2);
    movie.Add(kSetBackgroundColor, tags::SetBackgroundColor(255, 255, 255));
    movie.Add(kDefineShape3, filledBox(1, 0, 0, kStageWidth / 2, kStageHeight / 2, FillStyle::Solid(255, 0, 0)));
    movie.Add(kDefineBitsLossless2, greenPicture(2));
    Matrix fill;  // one picture pixel per stage pixel, repeated
    fill.scaleX = fill.scaleY = 20 << 16;
    movie.Add(kDefineShape3, filledBox(3, kStageWidth / 2, kStageHeight / 2, kStageWidth, kStageHeight,
                                       FillStyle::Bitmap(2, 0x40, fill)));
    movie.Add(kDefineButton2, button(4, 1));
    // Character 2, the bitmap, is exported under the name that a video can later replace.
    movie.Add(kExportAssets, tags::ExportAssets({{2, "picture"}}));
    movie.Add(kPlaceObject2, tags::PlaceObject2(1, 1));
    movie.Add(kPlaceObject2, tags::PlaceObject2(2, 3));
    movie.Add(kPlaceObject2, tags::PlaceObject2(3, 4));
    movie.Add(kDoAction, tags::DoAction(firstFrameActions())).ShowFrame();
    movie.Add(kDoAction, tags::DoAction(secondFrameActions())).ShowFrame().End();
    return movie.Build();
}

}  // namespace fmoviestest
