// BitmapData, the Transform class and the clip methods that take them
// (attachBitmap, setMask, the "transform" member), played in a movie with
// an exported 3 x 2 bitmap and an exported clip whose shape measures
// 10.4 x 10.6 pixels, placed as "mc" at (100, 50) pixels.
#include "ScriptFixture.h"

#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Player/GMvSprite.h"

using namespace script;
using namespace qv::swf;

namespace {

class BitmapTransformTest : public ScriptTest
{
protected:
    GPtr<GMvMovieRoot> StartWithAssets(Script& s)
    {
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 4000, 0, 4000}).SetFrameRate(12 << 8).SetFrameCount(1);
        m.Add(kDefineBitsLossless, tags::DefineBitsLossless(1, 5, 3, 2, Bytes(24, 0xFF)));
        m.Add(kDefineShape, tags::DefineShapeRect(2, {0, 208, 0, 212}, 255, 0, 0));
        TagList clip;
        clip.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
        m.Add(kDefineSprite, tags::DefineSprite(3, 1, clip));
        m.Add(kExportAssets, tags::ExportAssets({{1, "pic"}, {3, "clip"}}));
        Matrix at;
        at.translateX = 2000;
        at.translateY = 1000;
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 3, &at, "mc"));
        m.Add(kDoAction, tags::DoAction(s.Finish())).ShowFrame().End();
        return StartMovie(m);
    }
    std::string Play(Script& s)
    {
        Root = StartWithAssets(s);
        return Traces();
    }
    GMvSprite* Child(GMvSprite* parent, const char* name)
    {
        GMvCharacter* ch = parent->GetDisplayList().GetCharacterByName(name, true);
        return ch ? ch->ToSprite() : nullptr;
    }
};

TEST_F(BitmapTransformTest, BitmapDataWrapsExportedAndHostImages)
{
    Script s;
    s.Push("bd");
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "pic").Op(0x1D);
    Path(s, "bd.width");
    s.Trace();
    Path(s, "bd.height");
    s.Trace();
    Path(s, "bd.rectangle");
    s.Trace();
    // The size and the rectangle cannot be written.
    s.GetVar("bd").Push("width", 10).Op(0x4F).GetVar("bd").Push("rectangle", 1).Op(0x4F);
    Path(s, "bd.width");
    s.Trace();
    Path(s, "bd.rectangle.width");
    s.Trace();
    // A clip, a missing name and no name give null; the prototype's method nothing.
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "clip").Trace();
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "nothing").Trace();
    CallOn(s, "flash.display.BitmapData", "loadBitmap").Trace();
    CallOn(s, "bd", "loadBitmap", "pic").Trace();
    // Host image URLs in any case; without an image loader the placeholder
    // stands in. A single slash is an export name.
    s.Push("host");
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "ImG://logo").Op(0x1D);
    Path(s, "host.width");
    s.Trace();
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "img:/logo").Trace();
    // Called as a function: no image, no rectangle.
    s.Push("plain", 0, "flash").Op(0x1C).Push("display").Op(0x4E).Push("BitmapData").Op(0x52).Op(0x1D);
    Path(s, "plain.rectangle");
    s.Trace();
    // new makes nothing: the operator says so, and the NewMethod action
    // pushes an object value holding no object (false as a boolean).
    s.Push("made");
    NewOn(s, "flash.display", "BitmapData").Op(0x1D);
    s.GetVar("made").Trace().GetVar("made").Op(0x12).Trace();
    EXPECT_EQ(Play(s),
              "3|2|(x=0, y=0, width=3, height=2)|3|3|null|null|null|undefined|57|null|undefined|[object Object]|true")
        << Log->All();
    EXPECT_TRUE(Log->Contains("CreateNewObject returned NULL")) << Log->All();
}

// The host's image loader: a 4 x 5 image for every URL but "img://none".
class RecordingImageLoader : public GMvImageLoader
{
public:
    GImageInfoBaseImpl* LoadImage(const char* url) override
    {
        Urls.push_back(url);
        if (std::string(url) == "img://none")
            return nullptr;
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 5));
        return new GImageInfo(image);
    }
    std::vector<std::string> Urls;
};

TEST_F(BitmapTransformTest, HostImagesComeFromTheImageLoaderWithTheURLAsWritten)
{
    GPtr<RecordingImageLoader> images = GPtr<RecordingImageLoader>::Adopt(new RecordingImageLoader());
    Loader->SetState(GMvState::State_ImageLoader, images);
    Script s;
    for (const char* url : {"ImG://Logo.png", "imgps://b", "img://none"}) {
        s.Push("bd");
        CallOn(s, "flash.display.BitmapData", "loadBitmap", url).Op(0x1D);
        Path(s, "bd.width");
        s.Push("x").Op(0x47);
        Path(s, "bd.height");
        s.Op(0x47).Trace();
    }
    // A clip loads a host image as a one-frame movie.
    CallOn(s, "_root", "createEmptyMovieClip", "photo", 7).Op(0x17);
    CallOn(s, "photo", "loadMovie", "img://photo").Op(0x17);
    EXPECT_EQ(Play(s), "4x5|4x5|57x36") << Log->All();
    EXPECT_EQ(images->Urls, (std::vector<std::string>{"ImG://Logo.png", "imgps://b", "img://none", "img://photo"}));
    GMvSprite* photo = Child(Root->GetLevel0Movie(), "photo");
    ASSERT_TRUE(photo);
    GRectF bounds = photo->GetBounds(GMatrix2D());
    EXPECT_FLOAT_EQ(bounds.Right - bounds.Left, 80);
    EXPECT_FLOAT_EQ(bounds.Bottom - bounds.Top, 100);
}

TEST_F(BitmapTransformTest, AttachBitmapPutsAnImageClipAtTheDepth)
{
    Script s;
    s.Push("bd");
    CallOn(s, "flash.display.BitmapData", "loadBitmap", "pic").Op(0x1D);
    CallOn(s, "_root", "createEmptyMovieClip", "holder", 5).Op(0x17);
    s.Push(3).GetVar("bd").Push(2);
    Path(s, "holder");
    s.Push("attachBitmap").Op(0x52).Op(0x17);
    // Refused: not a BitmapData, a depth below the script range.
    CallOn(s, "holder", "attachBitmap", 1, 4).Op(0x17);
    s.Push(-20000).GetVar("bd").Push(2);
    Path(s, "holder");
    s.Push("attachBitmap").Op(0x52).Op(0x17);
    Play(s);
    ASSERT_TRUE(Root);
    GMvSprite* holder = Child(Root->GetLevel0Movie(), "holder");
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->GetDisplayList().GetCount(), 1u);
    GMvCharacter* image = holder->GetDisplayList().GetCharacter(0);
    EXPECT_EQ(image->GetDepth(), 16384 + 3);
    GMvSprite* imageClip = image->ToSprite();
    ASSERT_TRUE(imageClip);
    ASSERT_EQ(imageClip->GetDisplayList().GetCount(), 1u);
    // The image shape measures the bitmap, in twips.
    GRectF bounds = imageClip->GetBounds(GMatrix2D());
    EXPECT_FLOAT_EQ(bounds.Right - bounds.Left, 60);
    EXPECT_FLOAT_EQ(bounds.Bottom - bounds.Top, 40);
    EXPECT_TRUE(Logged("attachBitmap() failed - the argument is not a BitmapData"));
    EXPECT_TRUE(Logged("attachBitmap() failed - depth (-3616) must be >= 0"));
}

TEST_F(BitmapTransformTest, TransformShowsAndSetsTheClipsGeometry)
{
    Script s;
    s.Push("t");
    Path(s, "mc.transform");
    s.Op(0x1D);
    s.Push("m");
    Path(s, "t.matrix");
    s.Op(0x1D);
    Path(s, "m.tx");
    s.Push(" ").Op(0x47);
    Path(s, "m.ty");
    s.Op(0x47).Trace();
    // The same Matrix each read; editing it moves nothing until assigned.
    Path(s, "t.matrix");
    s.GetVar("m").Op(0x66).Trace();
    s.GetVar("m").Push("tx", 10).Op(0x4F);
    Path(s, "mc._x");
    s.Trace();
    s.GetVar("t").Push("matrix").GetVar("m").Op(0x4F);
    Path(s, "mc._x");
    s.Trace();
    // A plain object is no Matrix.
    s.GetVar("t").Push("matrix").Push("tx", 70, 1).Op(0x43).Op(0x4F);
    Path(s, "mc._x");
    s.Trace();
    // 10.4 x 10.6 pixels round to 10 x 11.
    Path(s, "t.pixelBounds");
    s.Trace();
    s.GetVar("t").Push("pixelBounds", 5).Op(0x4F);
    Path(s, "t.pixelBounds.width");
    s.Trace();
    Path(s, "t.concatenatedMatrix.tx");
    s.Trace();
    s.Push("c");
    Path(s, "t.colorTransform");
    s.Op(0x1D);
    s.GetVar("c").Push("redOffset", 40).Op(0x4F);
    s.GetVar("t").Push("colorTransform").GetVar("c").Op(0x4F);
    Path(s, "mc.transform.colorTransform.redOffset");
    s.Trace();
    // Called with a path that names no clip: undefined.
    CallOn(s, "flash.geom", "Transform", "nowhere").Trace();
    EXPECT_EQ(Play(s), "100 50|true|100|10|10|(x=10, y=50, width=10, height=11)|10|10|40|undefined") << Log->All();
    GMvSprite* mc = Child(Root->GetLevel0Movie(), "mc");
    ASSERT_TRUE(mc);
    EXPECT_FLOAT_EQ(mc->GetMatrix().M[0][2], 200);
    EXPECT_FLOAT_EQ(mc->GetCxform().M[0][1], 40);
    EXPECT_FALSE(mc->GetAcceptAnimMoves());
}

// pixelBounds refreshes its Rectangle's members raw: a watch point a script
// set on the handed-out object does not run on the next read.
TEST_F(BitmapTransformTest, PixelBoundsRefreshesWithoutWatchPoints)
{
    Script s;
    s.Push("t");
    Path(s, "mc.transform");
    s.Op(0x1D);
    s.Push("b");
    Path(s, "t.pixelBounds");
    s.Op(0x1D);
    s.Function("", {"n", "o", "v"}, [](Script& f) { f.Push("watched").Trace().Push(-1).Op(0x3E); });
    s.Push("x", 2).GetVar("b").Push("watch").Op(0x52).Op(0x17);
    Path(s, "t.pixelBounds.x");
    s.Trace();
    EXPECT_EQ(Play(s), "100") << Log->All();
}

TEST_F(BitmapTransformTest, TransformFollowsAClipReplacedAtItsPath)
{
    Script s;
    CallOn(s, "_root", "attachMovie", "clip", "dyn", 10).Op(0x17);
    s.Push("t");
    NewOn(s, "flash.geom", "Transform", "dyn").Op(0x1D);
    CallOn(s, "dyn", "removeMovieClip").Op(0x17);
    Path(s, "t.matrix");
    s.Trace();
    Path(s, "t.concatenatedMatrix.a");
    s.Trace();
    CallOn(s, "_root", "attachMovie", "clip", "dyn", 11).Op(0x17);
    s.GetVar("dyn").Push("_x", 30).Op(0x4F);
    Path(s, "t.matrix.tx");
    s.Trace();
    // The prototype shows its placeholders, not a computed matrix.
    Path(s, "flash.geom.Transform.prototype.concatenatedMatrix");
    s.Trace();
    EXPECT_EQ(Play(s), "undefined|1|30|undefined") << Log->All();
}

TEST_F(BitmapTransformTest, SetMaskTakesAClipOrAPathAndNullClearsIt)
{
    Script s;
    for (const char* name : {"shield", "cover", "other"})
        CallOn(s, "_root", "createEmptyMovieClip", name, int(name[0])).Op(0x17);
    // mc.setMask(cover) with the clip itself; other.setMask("shield") by
    // path, then other.setMask(null).
    s.GetVar("cover").Push(1).GetVar("mc").Push("setMask").Op(0x52).Op(0x17);
    CallOn(s, "other", "setMask", "shield").Op(0x17);
    CallOn(s, "other", "setMask", nullptr).Op(0x17);
    CallOn(s, "shield", "setMask", "other").Op(0x17);
    CallOn(s, "shield", "setMask", "nowhere").Op(0x17);
    Play(s);
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvSprite* mc = Child(level0, "mc");
    GMvSprite* cover = Child(level0, "cover");
    GMvSprite* shield = Child(level0, "shield");
    GMvSprite* other = Child(level0, "other");
    ASSERT_TRUE(mc && cover && shield && other);
    EXPECT_EQ(mc->GetMask(), cover);
    EXPECT_EQ(cover->GetMaskOwner(), mc);
    EXPECT_EQ(other->GetMask(), nullptr);
    EXPECT_EQ(shield->GetMaskOwner(), nullptr);
    // A path that names nothing takes the mask away as null does.
    EXPECT_EQ(shield->GetMask(), nullptr);
    EXPECT_EQ(other->GetMaskOwner(), nullptr);
}

}  // namespace
