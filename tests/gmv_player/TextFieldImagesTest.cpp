// Images in text fields: image substitutions set and updated by scripts
// (every occurrence replaced, lines re-laid to the image's height, the
// warnings of refused elements) and the images of HTML IMG tags loaded from
// the movie's exports or the host's image loader. The movie exports a
// 10 x 10 bitmap "pic" and a clip "clip"; host URLs "img://WxH" give an
// image of that size, "img://empty" one without a size.
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Text/GMvTextEditorKit.h"

#include <cstdio>

using namespace script;
using namespace qv::swf;

namespace {

typedef GMvTextLineBuffer::GlyphEntry Glyph;

class SizedImageLoader : public GMvImageLoader
{
public:
    GImageInfoBaseImpl* LoadImage(const char* url) override
    {
        unsigned w = 0, h = 0;
        if (std::sscanf(url, "img://%ux%u", &w, &h) != 2)
            return new GImageInfo(nullptr);  // no pixels, no size
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, w, h));
        return new GImageInfo(image);
    }
};

// tf = createTextField("tf", 1, 0, 0, 400, 100) on _root.
void MakeField(Script& s)
{
    s.Push(100, 400, 0, 0, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
    s.Push("tf").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
}

void SetMember(Script& s, const char* object, const char* name, const char* text)
{
    s.GetVar(object).Push(name, text).Op(0x4F);
}

// var name = BitmapData.loadBitmap(source)
void LoadBitmap(Script& s, const char* name, const char* source)
{
    s.Push(name);
    CallOn(s, "flash.display.BitmapData", "loadBitmap", source).Op(0x1D);
}

// {subString: text, image: <bitmap variable>} left on the stack.
void Element(Script& s, const char* text, const char* bitmap)
{
    s.Push("subString", text, "image").GetVar(bitmap).Push(2).Op(0x43);
}

class TextFieldImagesTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Images = GPtr<SizedImageLoader>::Adopt(new SizedImageLoader());
        Loader->SetState(GMvState::State_ImageLoader, Images);
    }

    std::string Play(Script& s)
    {
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 8000, 0, 6000}).SetFrameRate(12 << 8).SetFrameCount(1);
        m.Add(kDefineBitsLossless, tags::DefineBitsLossless(1, 5, 10, 10, Bytes(10 * 10 * 4, 0xFF)));
        m.Add(kDefineShape, tags::DefineShapeRect(2, {0, 200, 0, 200}, 255, 0, 0));
        TagList clip;
        clip.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
        m.Add(kDefineSprite, tags::DefineSprite(3, 1, clip));
        m.Add(kExportAssets, tags::ExportAssets({{1, "pic"}, {3, "clip"}}));
        m.Add(kDoAction, tags::DoAction(s.Finish())).ShowFrame().End();
        Root = StartMovie(m);
        return Traces();
    }

    GMvEditTextCharacter* Field()
    {
        GMvCharacter* ch = Root ? Root->GetLevel0Movie()->GetDisplayList().GetCharacterByName("tf", true) : nullptr;
        return ch && ch->GetObjectType() == GMvCharacter::Object_TextField ? static_cast<GMvEditTextCharacter*>(ch)
                                                                          : nullptr;
    }

    // The image glyphs of the field's first line: "<characters>@<advance>"
    // for each, in order.
    std::vector<std::string> ImageGlyphs()
    {
        std::vector<std::string> out;
        GMvTextDocView* view = Field()->GetDocument();
        if (view->GetLinesCount() == 0)
            return out;
        const GMvTextLineBuffer::Line* line = view->GetLineBuffer().GetLine(0);
        for (GMvTextLineBuffer::GlyphIterator it(*line); !it.IsFinished(); ++it)
            if (it.GetImage())
                out.push_back(std::to_string(it.GetGlyph().GetLength()) + "@" +
                              std::to_string(it.GetGlyph().GetAdvance()));
        return out;
    }

    // The text positions of the first line's image glyphs.
    std::vector<UPInt> ImagePositions()
    {
        std::vector<UPInt> out;
        GMvTextDocView* view = Field()->GetDocument();
        if (view->GetLinesCount() == 0)
            return out;
        const GMvTextLineBuffer::Line* line = view->GetLineBuffer().GetLine(0);
        UPInt pos = (UPInt)line->GetTextPos();
        for (GMvTextLineBuffer::GlyphIterator it(*line); !it.IsFinished(); ++it) {
            if (it.GetImage())
                out.push_back(pos);
            pos += it.GetGlyph().GetLength();
        }
        return out;
    }

    GMvTextImageDesc* ImageAt(UPInt pos)
    {
        GMvTextFormat* f = nullptr;
        Field()->GetDocument()->GetDocument()->GetFormatPtrs(&f, nullptr, pos);
        return f ? f->GetImageDesc() : nullptr;
    }

    GPtr<SizedImageLoader> Images;
};

TEST_F(TextFieldImagesTest, SubstitutionsReplaceEveryOccurrenceAndLayTheLinesOutAgain)
{
    Script s;
    MakeField(s);
    SetMember(s, "tf", "text", "a:)b:)c");
    s.Push(0, 1).GetVar("tf").Push("getLineMetrics").Op(0x52).GetMember("height").Trace();
    LoadBitmap(s, "bd", "img://40x60");
    Element(s, ":)", "bd");
    s.Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Trace();
    // Laid out again on the next query: the image is 60 pixels high, its
    // bottom row on the baseline.
    s.Push(0, 1).GetVar("tf").Push("getLineMetrics").Op(0x52).GetMember("ascent").Trace();
    s.GetVar("tf").GetMember("length").Trace();
    const std::string traces = Play(s);
    const std::string before = traces.substr(0, traces.find('|'));
    EXPECT_EQ(traces.substr(traces.find('|')), "|false|59|7") << Log->All();
    EXPECT_LT(std::stod(before), 59);

    // Each occurrence is one glyph of two characters, 40 pixels and 40 twips wide.
    EXPECT_EQ(ImageGlyphs(), (std::vector<std::string>{"2@840", "2@840"}));
    const GMvTextLineBuffer::Line* line = Field()->GetDocument()->GetLineBuffer().GetLine(0);
    EXPECT_EQ(line->GetTextLength(), 7u);  // every character still counts
    EXPECT_GE(line->GetHeight(), 1200);
    EXPECT_EQ(line->GetBaseline(), 1180);
}

TEST_F(TextFieldImagesTest, RefusedElementsLogTheirWarningAndTheOthersStillCount)
{
    struct Case
    {
        const char* Name;
        std::function<void(Script&)> Argument;  // pushes the argument
        const char* Warning;                    // null: none
        UPInt Substitutions;
    } cases[] = {
        {"not an object", [](Script& s) { s.Push(5); },
         "tf.setImageSubstitutions() failed: parameter should be either 'null', object or array", 0},
        {"no subString", [](Script& s) { s.Push("image").GetVar("bd").Push(1).Op(0x43); },
         "tf.setImageSubstitutions() failed for #0 element - subString should be specified", 0},
        {"empty subString", [](Script& s) { Element(s, "", "bd"); },
         "tf.setImageSubstitutions() failed for #0 element - subString should be specified", 0},
        {"16 characters, after a good one",
         [](Script& s) {
             Element(s, "0123456789abcdef", "bd");
             Element(s, "0123456789abcde", "bd");
             s.Push(2).Op(0x42);
         },
         "tf.setImageSubstitutions() failed for #1 element - length of subString should not exceed 15 characters", 1},
        {"image not a BitmapData", [](Script& s) { s.Push("subString", "x", "image", 5, 2).Op(0x43); },
         "tf.setImageSubstitutions() failed for #0 element - 'image' is not specified or not a BitmapData", 0},
        {"image without pixels", [](Script& s) { Element(s, "x", "none"); },
         "tf.setImageSubstitutions() failed for #0 element - image has one zero dimension", 0},
        {"elements that are not objects are passed over",
         [](Script& s) {
             Element(s, "x", "bd");
             s.Push(7, 2).Op(0x42);
         },
         nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLog();
        Script s;
        MakeField(s);
        LoadBitmap(s, "bd", "img://8x8");
        LoadBitmap(s, "none", "img://empty");
        c.Argument(s);
        s.Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Trace();
        EXPECT_EQ(Play(s), "false");
        if (c.Warning)
            EXPECT_TRUE(Logged(c.Warning)) << Log->All();
        else
            EXPECT_FALSE(Logged("setImageSubstitutions() failed")) << Log->All();
        EXPECT_EQ(Field()->GetDocument()->GetImageSubstitutionCount(), c.Substitutions);
    }
}

// A subString is decoded as the field decodes its text, where a character
// beyond 16 bits reads as U+FFFD: the emoji in the text is found, and the
// private-use character U+F600, which shares its low 16 bits, is not.
TEST_F(TextFieldImagesTest, ASubStringFindsTheCharacterTheTextHolds)
{
    const char* const emoji = "\xF0\x9F\x98\x80";  // U+1F600
    const char* const privateUse = "\xEF\x98\x80";  // U+F600
    struct Case { const char* Name; const char* SubString; std::vector<UPInt> Positions; } cases[] = {
        {"the emoji", emoji, {1}},
        {"U+F600", privateUse, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLog();
        Script s;
        MakeField(s);
        SetMember(s, "tf", "text", (std::string("a") + emoji + "b" + privateUse + "c").c_str());
        LoadBitmap(s, "bd", "img://8x8");
        Element(s, c.SubString, "bd");
        s.Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Trace();
        s.GetVar("tf").GetMember("length").Trace();
        EXPECT_EQ(Play(s), "false|5") << Log->All();
        EXPECT_EQ(ImagePositions(), c.Positions);
    }
}

// "x*y+" with the substitutions "*" (id "star") and "+" (id "plus") of an
// 8 x 8 image; "big" is a 20 x 30 image.
void TwoSubstitutions(Script& s)
{
    MakeField(s);
    SetMember(s, "tf", "text", "x*y+");
    LoadBitmap(s, "bd", "img://8x8");
    LoadBitmap(s, "big", "img://20x30");
    s.Push("subString", "*", "image").GetVar("bd").Push("id", "star", 3).Op(0x43);
    s.Push("subString", "+", "image").GetVar("bd").Push("id", "plus", 3).Op(0x43);
    s.Push(2).Op(0x42).Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Op(0x17);
}

TEST_F(TextFieldImagesTest, UpdateReplacesOrRemovesOneAndNullRemovesAll)
{
    Script update;
    TwoSubstitutions(update);
    update.GetVar("big").Push("star", 2).GetVar("tf").Push("updateImageSubstitution").Op(0x52).Trace();
    update.Push(nullptr, "plus", 2).GetVar("tf").Push("updateImageSubstitution").Op(0x52).Trace();
    // Unknown ids, a missing image and other values change nothing.
    update.GetVar("big").Push("nothing", 2).GetVar("tf").Push("updateImageSubstitution").Op(0x52).Op(0x17);
    update.Push("star", 1).GetVar("tf").Push("updateImageSubstitution").Op(0x52).Op(0x17);
    update.Push(5, "star", 2).GetVar("tf").Push("updateImageSubstitution").Op(0x52).Op(0x17);
    EXPECT_EQ(Play(update), "false|false") << Log->All();
    GMvEditTextCharacter* field = Field();
    ASSERT_TRUE(field && field->GetImageSubstIds());
    EXPECT_EQ(field->GetDocument()->GetImageSubstitutionCount(), 1u);
    EXPECT_FALSE(field->GetImageSubstIds()->Contains(GString("plus")));
    GPtr<GMvTextImageDesc>* star = field->GetImageSubstIds()->Get(GString("star"));
    ASSERT_TRUE(star);
    GImageInfoBase* info = static_cast<GMvImageResource*>((*star)->GetImageResource())->GetImageInfo();
    EXPECT_EQ(info->GetWidth(), 20u);
    EXPECT_EQ((*star)->ScreenWidth, 160u);  // still the first image's 8 pixels
    EXPECT_EQ(ImageGlyphs(), (std::vector<std::string>{"1@200"}));

    Script clear;
    TwoSubstitutions(clear);
    clear.Push(nullptr, 1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Trace();
    ClearLog();
    EXPECT_EQ(Play(clear), "false");
    EXPECT_EQ(Field()->GetDocument()->GetImageSubstitutionCount(), 0u);
    EXPECT_TRUE(Field()->GetImageSubstIds()->IsEmpty());
    EXPECT_TRUE(ImageGlyphs().empty());
}

TEST_F(TextFieldImagesTest, SizesAndBaselinesInPixelsWithHugeAndMissingValues)
{
    struct Case
    {
        const char* Name;
        std::function<void(Script&)> Extra;  // pushes name/value pairs, answers their count
        int Pairs;
        UInt32 Width, Height;
        SInt32 BaseLineY;
        float ScaleX, TranslateY;
    } cases[] = {
        {"defaults: the image's size, its bottom row on the baseline", [](Script&) {}, 0, 200, 400, 380, 1, -380},
        {"twice as wide, baseline at the top",
         [](Script& s) { s.Push("width", 20, "baseLineY", 0); }, 2, 400, 400, 0, 2, 0},
        {"huge sizes are limited", [](Script& s) { s.Push("width", 1e12, "height", -5); }, 2,
         GMvTextImageDesc::MaxScreenTwips, 0, 380, GMvTextImageDesc::MaxScreenTwips / 200.0f, 0},
        {"a number that is not one takes the default",
         [](Script& s) { s.Push("width", "wide"); }, 1, 200, 400, 380, 1, -380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Script s;
        MakeField(s);
        LoadBitmap(s, "bd", "img://10x20");
        s.Push("subString", "*", "image").GetVar("bd").Push("id", "i");
        c.Extra(s);
        s.Push(3 + c.Pairs).Op(0x43).Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Op(0x17);
        Play(s);
        GPtr<GMvTextImageDesc>* desc = Field()->GetImageSubstIds()->Get(GString("i"));
        ASSERT_TRUE(desc) << Log->All();
        EXPECT_EQ((*desc)->ScreenWidth, c.Width);
        EXPECT_EQ((*desc)->ScreenHeight, c.Height);
        EXPECT_EQ((*desc)->BaseLineY, c.BaseLineY);
        EXPECT_FLOAT_EQ((*desc)->Matrix.M[0][0], c.ScaleX);
        EXPECT_FLOAT_EQ((*desc)->Matrix.M[1][2], c.TranslateY);
    }
}

TEST_F(TextFieldImagesTest, HtmlImagesComeFromExportsAndTheHostImageLoader)
{
    Script s;
    MakeField(s);
    s.GetVar("tf").Push("html", true).Op(0x4F);
    SetMember(s, "tf", "htmlText",
              "a<img src='pic'>b<img src='nothing'><img src='clip'>"
              "<img src='img://40x60' width='20' vspace='2'><img src='img://empty'>");
    EXPECT_EQ(Play(s), "") << Log->All();
    EXPECT_TRUE(Logged("ProcessImageTags: can't find a resource for export name 'nothing'")) << Log->All();
    EXPECT_FALSE(Logged("'clip'")) << Log->All();  // not an image: passed over silently
    EXPECT_TRUE(Logged("ProcessImageTags: can't load the image 'img://empty'")) << Log->All();

    // a, pic, b, nothing, clip, the host image, empty: one character each.
    GMvTextImageDesc* pic = ImageAt(1);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->ScreenWidth, 200u);
    EXPECT_EQ(pic->ScreenHeight, 200u);
    EXPECT_FLOAT_EQ(pic->Matrix.M[1][2], -180);
    EXPECT_TRUE(pic->GetShape());
    for (UPInt unloaded : {3, 4, 6}) {
        ASSERT_TRUE(ImageAt(unloaded)) << unloaded;
        EXPECT_FALSE(ImageAt(unloaded)->GetShape()) << unloaded;
        EXPECT_EQ(ImageAt(unloaded)->ScreenWidth, 0u) << unloaded;
    }
    GMvTextImageDesc* host = ImageAt(5);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->ScreenWidth, 400u);   // the tag's width
    EXPECT_EQ(host->ScreenHeight, 1200u); // the image's height
    EXPECT_FLOAT_EQ(host->Matrix.M[0][0], 0.5f);
    EXPECT_FLOAT_EQ(host->Matrix.M[1][2], -(1200 - 20 + 40));

    // Laid out inline: the images advance by their width and 2 pixels; the
    // host image, VSPACE lower, sets the line's ascent.
    EXPECT_EQ(ImageGlyphs(), (std::vector<std::string>{"1@240", "1@40", "1@40", "1@440", "1@40"}));
    EXPECT_EQ(Field()->GetDocument()->GetLineBuffer().GetLine(0)->GetBaseline(), 1220);
}

TEST_F(TextFieldImagesTest, TheCursorStepsOverASubstitutedImageAndTypingGoesBesideIt)
{
    // The focused input field "a:)b", ":)" shown as a picture.
    Script s;
    MakeField(s);
    SetMember(s, "tf", "type", "input");
    SetMember(s, "tf", "text", "a:)b");
    LoadBitmap(s, "bd", "img://8x8");
    Element(s, ":)", "bd");
    s.Push(1).GetVar("tf").Push("setImageSubstitutions").Op(0x52).Op(0x17);
    s.Push("tf", 1).GetVar("Selection").Push("setFocus").Op(0x52).Op(0x17);
    Play(s);
    GMvEditTextCharacter* field = Field();
    ASSERT_TRUE(field && field->GetEditorKit()) << Log->All();
    ASSERT_EQ(Root->GetFocusedCharacter(), field);
    ASSERT_EQ(ImageGlyphs(), (std::vector<std::string>{"2@200"}));
    auto text = [&]() {
        GString t;
        field->GetText(&t);
        return std::string(t.ToCStr());
    };

    // A cursor put inside the picture's characters goes after it moving
    // forward, before it moving back; elsewhere it stays where it is put.
    GMvTextEditorKit* kit = field->GetEditorKit();
    struct Move { UPInt From, To, Expected; } moves[] = {
        {0, 2, 3}, {1, 2, 3}, {4, 2, 1}, {3, 2, 1}, {0, 3, 3}, {4, 1, 1}, {2, 4, 4}};
    for (const Move& m : moves) {
        kit->SetCursorPos(m.From);
        kit->SetCursorPos(m.To);
        EXPECT_EQ(kit->GetCursorPos(), m.Expected) << "from " << m.From << " to " << m.To;
    }

    // The arrow keys step over the picture as one character.
    auto press = [&](UInt32 key) {
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, key));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, key));
        Root->Advance(0, 0);
    };
    field->SetSelection(1, 1);
    press(39);  // Right
    EXPECT_EQ(field->GetCaretIndex(), 3);
    press(37);  // Left
    EXPECT_EQ(field->GetCaretIndex(), 1);

    // A script's selection inside the picture does not split it: typing
    // lands beside the picture, on the side the cursor moved to.
    struct Typing { SPInt From; const char* Expected; } typed[] = {{1, "a:)xb"}, {4, "ax:)b"}};
    for (const Typing& t : typed) {
        SCOPED_TRACE(t.Expected);
        field->SetTextValue("a:)b", false);
        field->SetSelection(t.From, t.From);
        field->SetSelection(2, 2);
        Root->HandleEvent(GMvEvent::Character('x'));
        Root->Advance(0, 0);
        EXPECT_EQ(text(), t.Expected);
        EXPECT_EQ(ImageGlyphs(), (std::vector<std::string>{"2@200"})) << "the picture stays";
    }
}

}  // namespace
