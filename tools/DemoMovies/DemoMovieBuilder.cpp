/*
 * Turns an XML description rooted at <movie> into the bytes of a one-frame SWF movie. Builder
 * walks the root's children in order. Each add method reads its attributes through number, colour
 * and text, adds definition tags to the MovieWriter and places the result at the next depth. Image
 * exports and ActionScript bytecode are collected along the way and emitted once all elements have
 * been read. Ids and depths come from two counters, so later elements draw above earlier ones, and
 * a <picture> can only use an <image> named before it. Every error is a DescriptionError that
 * names the element, its line and its attribute, and buildMovieFile puts the file path in front.
 */
#include "DemoMovieBuilder.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "PixelFont.h"
#include "tools/SwfWriter/SwfWriter.h"

namespace qv::demomovies {

using namespace qv::swf;
using tags::EditTextDesc;
using Value = ActionAssembler::Value;

namespace {

// SWF coordinates are in twips, 20 to the pixel.
constexpr int kTwips = 20;
// The one font takes id 1, so every other character id starts at 2.
constexpr uint16_t kFontId = 1;

struct Colour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

std::string where(const TiXmlElement& e, const char* attribute) {
    return "<" + std::string(e.Value()) + "> line " + std::to_string(e.Row()) + ", attribute \"" + attribute + "\"";
}

// The attributes each element takes (a colour attribute NAME also takes
// NAMEAlpha); any other is a mistake in the description, said with its line
// rather than ignored.
const std::map<std::string, std::vector<std::string>>& knownAttributes() {
    // Built once, on first use.
    static const std::map<std::string, std::vector<std::string>> table = {
        {"movie", {"width", "height", "rate", "font"}},
        {"rect", {"x", "y", "width", "height", "color", "colorAlpha", "name"}},
        {"text", {"x", "y", "width", "height", "size", "color", "colorAlpha", "align", "variable", "name",
                  "multiline", "html"}},
        {"image", {"name", "width", "height", "color", "colorAlpha", "border", "borderAlpha"}},
        {"picture", {"image", "x", "y", "width", "height", "name"}},
        {"button", {"x", "y", "width", "height", "call", "argument", "label", "size", "labelColor",
                    "labelColorAlpha", "color", "colorAlpha", "over", "overAlpha", "down", "downAlpha", "name"}},
        {"areabutton", {"x", "y", "width", "height", "areaX", "areaY", "areaWidth", "areaHeight", "call", "name",
                        "argument", "label", "areaLabel", "size", "labelColor", "labelColorAlpha", "areaLabelColor",
                        "areaLabelColorAlpha", "color", "colorAlpha", "over", "overAlpha", "down", "downAlpha",
                        "areaColor", "areaColorAlpha"}},
        {"subtitles", {"x", "up", "down", "width", "height", "size", "color", "colorAlpha", "band", "bandAlpha",
                       "padding", "align", "multiline"}},
    };
    return table;
}

void checkAttributes(const TiXmlElement& e) {
    const auto known = knownAttributes().find(e.Value());
    // Elements missing from the table are passed over here; build rejects unknown elements itself.
    if (known == knownAttributes().end()) return;
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next()) {
        if (std::find(known->second.begin(), known->second.end(), a->Name()) == known->second.end())
            throw DescriptionError(where(e, a->Name()) + ": <" + e.Value() + "> has no such attribute");
    }
}

double number(const TiXmlElement& e, const char* attribute) {
    const char* text = e.Attribute(attribute);
    if (!text) throw DescriptionError(where(e, attribute) + ": missing");
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Rejects empty text, trailing characters such as "12px", NaN, infinities and magnitudes
    // beyond 6000.
    if (end == text || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 6000)
        throw DescriptionError(where(e, attribute) + ": \"" + text + "\" is not a number of pixels");
    return value;
}

double number(const TiXmlElement& e, const char* attribute, double fallback) {
    // The fallback applies only when the attribute is absent; an attribute that is present but
    // malformed still throws.
    return e.Attribute(attribute) ? number(e, attribute) : fallback;
}

std::string text(const TiXmlElement& e, const char* attribute, const std::string& fallback = std::string()) {
    const char* value = e.Attribute(attribute);
    return value ? value : fallback;
}

// "#rrggbb" with an optional alpha attribute beside it (0-255).
Colour colour(const TiXmlElement& e, const char* attribute, const char* fallback) {
    const std::string value = text(e, attribute, fallback);
    char* end = nullptr;
    // Only seven characters starting with '#' are parsed; anything else leaves end null, which the
    // next line rejects. For example, "#ff8000" gives rgb 0xff8000.
    const unsigned long rgb = value.size() == 7 && value[0] == '#' ? std::strtoul(value.c_str() + 1, &end, 16) : 0;
    if (!end || *end != '\0') throw DescriptionError(where(e, attribute) + ": \"" + value + "\" is not #rrggbb");
    // Each byte conversion keeps the low eight bits of its shift, so 0xff8000 gives r 255, g 128,
    // b 0.
    Colour c{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const std::string alphaName = std::string(attribute) + "Alpha";
    if (e.Attribute(alphaName.c_str())) {
        const double alpha = number(e, alphaName.c_str());
        if (alpha < 0 || alpha > 255) throw DescriptionError(where(e, alphaName.c_str()) + ": not within 0-255");
        // A fractional alpha is truncated, so 127.9 becomes 127.
        c.a = uint8_t(alpha);
    }
    return c;
}

// Rounds to the nearest twip: 10.26 pixels is 205.2 twips, stored as 205.
int32_t twips(double pixels) { return int32_t(std::lround(pixels * kTwips)); }

Matrix at(double x, double y) {
    Matrix m;
    m.translateX = twips(x);
    m.translateY = twips(y);
    return m;
}

// The rectangle's outline in twips from its own origin.
Bytes rectangleShape(uint16_t id, double width, double height, const Colour& c) {
    const int32_t w = twips(width), h = twips(height);
    ShapeRecords records(32, 1, 0);
    // Outlines (0,0), (w,0), (w,h), (0,h) and closes back at the start, filled with fill style 1.
    records.Fill1(1).MoveTo(0, 0).LineTo(w, 0).LineTo(w, h).LineTo(0, h).LineTo(0, 0);
    return tags::DefineShape(32, id, Rect{0, w, 0, h}, {FillStyle::Solid(c.r, c.g, c.b, c.a)}, {}, records);
}

// Pushes and calls a member function: object.method(arguments...), the
// result dropped. `pushObject` leaves the object on the stack.
template <class PushObject>
void callMethod(ActionAssembler& a, PushObject pushObject, const std::string& method,
                const std::vector<Value>& arguments) {
    // Arguments are pushed last to first, then their count, the object and the method name, which
    // is the order aCallMethod pops them in; aPop discards the return value.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) a.Push({*it});
    a.Push({Value::Int(int32_t(arguments.size()))});
    pushObject(a);
    a.PushString(method).Op(aCallMethod).Op(aPop);
}

void pushExternalInterface(ActionAssembler& a) {
    // Resolves flash.external.ExternalInterface one member at a time, leaving the class object on
    // the stack.
    a.PushString("flash").Op(aGetVariable);
    a.PushString("external").Op(aGetMember);
    a.PushString("ExternalInterface").Op(aGetMember);
}

class Builder {
public:
    // Keeps a reference to movie, so the element must outlive the Builder.
    explicit Builder(const TiXmlElement& movie) : root(movie) {}

    Bytes build() {
        // Calling number() without a fallback makes width and height required.
        const double width = number(root, "width"), height = number(root, "height");
        const double rate = number(root, "rate", 30);
        if (width <= 0 || height <= 0 || rate <= 0 || rate > 120)
            throw DescriptionError(where(root, "width") + ": the stage needs a size and a rate of 1-120");
        // The frame rate is stored in 8.8 fixed point: 30 gives 7680, and 29.97 gives 7672.
        movie.SetFrameRect(Rect{0, twips(width), 0, twips(height)}).SetFrameRate(uint16_t(rate * 256));
        movie.SetFrameCount(1);
        // Set before any element is read, because addLabel looks glyphs up in it.
        font = pixelFont(text(root, "font", "DemoPixels"));
        movie.Add(kDefineFont2, tags::DefineFontFull(kFontId, font));
        checkAttributes(root);
        // Children are handled in document order, each taking higher depths than those before it,
        // so later elements draw above earlier ones.
        for (const TiXmlElement* e = root.FirstChildElement(); e; e = e->NextSiblingElement()) {
            const std::string kind = e->Value();
            checkAttributes(*e);
            if (kind == "rect")
                addRect(*e);
            else if (kind == "text")
                addText(*e);
            else if (kind == "button")
                addButton(*e);
            else if (kind == "areabutton")
                addAreaButton(*e);
            else if (kind == "subtitles")
                addSubtitles(*e);
            else if (kind == "image")
                addImage(*e);
            else if (kind == "picture")
                addPicture(*e);
            else
                throw DescriptionError("<" + kind + "> line " + std::to_string(e->Row()) + ": unknown element");
        }
        // Every <image> is exported under its name, which is how the picture scripts load it.
        if (!exports.empty()) movie.Add(kExportAssets, tags::ExportAssets(exports));
        if (!frameActions.empty()) {
            // One frame, played once: the functions are defined a single time.
            frameActions.insert(frameActions.begin(), aStop);
            // aEnd closes the action list of the single DoAction tag.
            frameActions.push_back(aEnd);
            movie.Add(kDoAction, tags::DoAction(frameActions));
        }
        movie.ShowFrame().End();
        return movie.Build();
    }

private:
    // Ids count up without reuse; newDepth does the same for depths.
    uint16_t newId() { return nextId++; }
    uint16_t newDepth() { return nextDepth++; }

    // Each placement takes a fresh depth, so nothing on the main timeline is ever replaced.
    void place(uint16_t id, double x, double y, const std::string& name = std::string()) {
        const Matrix m = at(x, y);
        movie.Add(kPlaceObject2, tags::PlaceObject2(newDepth(), id, &m, name));
    }

    void addRect(const TiXmlElement& e) {
        const uint16_t id = newId();
        movie.Add(kDefineShape3, rectangleShape(id, number(e, "width"), number(e, "height"),
                                                colour(e, "color", "#000000")));
        place(id, number(e, "x"), number(e, "y"), text(e, "name"));
    }

    EditTextDesc field(const TiXmlElement& e, const char* defaultAlign) {
        EditTextDesc d;
        // The bounds start at the field's own origin; place supplies the position.
        d.bounds = Rect{0, twips(number(e, "width")), 0, twips(number(e, "height"))};
        d.readOnly = d.noSelect = true;
        // The mere presence of multiline turns on both wrapping and multiple lines, so
        // multiline="false" turns them on as well.
        d.wordWrap = d.multiline = e.Attribute("multiline") != nullptr;
        d.hasFont = true;
        d.fontId = kFontId;
        // Font height in twips: the default of 16 pixels gives 320.
        d.fontHeight = uint16_t(twips(number(e, "size", 16)));
        const Colour c = colour(e, "color", "#ffffff");
        d.hasColor = true;
        d.r = c.r, d.g = c.g, d.b = c.b, d.a = c.a;
        const std::string align = text(e, "align", defaultAlign);
        d.hasLayout = true;
        // Maps "right" to 1 and "center" to 2; any other word, including a misspelling, gives left
        // (0).
        d.align = align == "center" ? 2 : align == "right" ? 1 : 0;
        return d;
    }

    void addText(const TiXmlElement& e) {
        EditTextDesc d = field(e, "left");
        d.variableName = text(e, "variable");
        d.html = e.Attribute("html") != nullptr;
        // Without text content the field starts empty; with content, that text is its initial
        // value.
        d.hasText = e.GetText() != nullptr;
        d.initialText = d.hasText ? e.GetText() : "";
        const uint16_t id = newId();
        movie.Add(kDefineEditText, tags::DefineEditText(id, d));
        place(id, number(e, "x"), number(e, "y"), text(e, "name"));
    }

    // A bitmap of one colour, its edge pixels in the border colour when one
    // is given, exported under its name.
    void addImage(const TiXmlElement& e) {
        const std::string name = text(e, "name");
        if (name.empty()) throw DescriptionError(where(e, "name") + ": an image is known by its name");
        const double w = number(e, "width"), h = number(e, "height");
        // Only whole-pixel sizes are accepted, so 12.5 and 300 are both rejected.
        if (w < 1 || h < 1 || w > 256 || h > 256 || w != std::floor(w) || h != std::floor(h))
            throw DescriptionError(where(e, "width") + ": an image is 1-256 whole pixels each way");
        const int width = int(w), height = int(h);
        const Colour fill = colour(e, "color", "#ffffff");
        // Without a border, the edge pixels take the fill colour and the image is plain.
        const Colour edge = e.Attribute("border") ? colour(e, "border", "#000000") : fill;
        Bytes pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The outermost row and column on each side take the edge colour, so a 1x1 or 2x2
                // image is all edge.
                const Colour& c = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? edge : fill;
                // Four bytes per pixel: 0xFF first, then r, g and b, the layout of the format 5
                // passed below.
                pixels.insert(pixels.end(), {0xFF, c.r, c.g, c.b});
            }
        const uint16_t id = newId();
        movie.Add(kDefineBitsLossless, tags::DefineBitsLossless(id, 5, uint16_t(width), uint16_t(height), pixels));
        // Recorded both for the export tag and for addPicture's check.
        exports.push_back({id, name});
    }

    // An empty clip placed by the timeline, into which the frame's script
    // draws a width x height rectangle filled with an image named before it
    // (BitmapData.loadBitmap and the drawing API's beginBitmapFill, repeating
    // the image from the clip's top-left corner, texel for pixel).
    void addPicture(const TiXmlElement& e) {
        const std::string image = text(e, "image");
        bool known = false;
        // Searches only the images already defined, so an image defined after the picture is not
        // found.
        for (const auto& exported : exports) known = known || exported.second == image;
        if (!known) throw DescriptionError(where(e, "image") + ": a picture shows an <image> named before it");
        const double width = number(e, "width"), height = number(e, "height");
        if (width <= 0 || height <= 0) throw DescriptionError(where(e, "width") + ": a picture needs a size");
        // One shared empty sprite serves every picture; it is defined when the first picture is
        // met.
        if (!emptyClipId) {
            emptyClipId = newId();
            TagList empty;
            empty.ShowFrame().End();
            movie.Add(kDefineSprite, tags::DefineSprite(emptyClipId, 1, empty));
        }
        // Read before place takes the depth, so a default name matches the clip's depth: a picture
        // placed first is named picture1.
        const uint16_t depth = nextDepth;
        const std::string name = text(e, "name", "picture" + std::to_string(depth));
        place(emptyClipId, number(e, "x"), number(e, "y"), name);

        ActionAssembler a;
        // Finds the clip by its instance name when the frame script runs.
        const auto pushClip = [&](ActionAssembler& out) { out.PushString(name).Op(aGetVariable); };
        // clip.beginBitmapFill(flash.display.BitmapData.loadBitmap(image));
        a.Push({Value::Str(image), Value::Int(1)});
        a.PushString("flash").Op(aGetVariable).PushString("display").Op(aGetMember);
        a.PushString("BitmapData").Op(aGetMember).PushString("loadBitmap").Op(aCallMethod);
        // loadBitmap's result stays on the stack as beginBitmapFill's only argument, with the
        // count 1 pushed above it.
        a.Push({Value::Int(1)});
        pushClip(a);
        a.PushString("beginBitmapFill").Op(aCallMethod).Op(aPop);
        const Value w = Value::Dbl(width), h = Value::Dbl(height), zero = Value::Int(0);
        // Outlines the rectangle from the clip's origin in pixels, the drawing API's unit.
        callMethod(a, pushClip, "moveTo", {zero, zero});
        callMethod(a, pushClip, "lineTo", {w, zero});
        callMethod(a, pushClip, "lineTo", {w, h});
        callMethod(a, pushClip, "lineTo", {zero, h});
        callMethod(a, pushClip, "lineTo", {zero, zero});
        callMethod(a, pushClip, "endFill", {});
        const Bytes code = a.Finish();
        // Appended to the frame script, which build emits after all elements.
        frameActions.insert(frameActions.end(), code.begin(), code.end());
    }

    // A label as static text: no mouse target, so the button under it gets
    // the clicks. Centred in width x height from (x, y).
    void addLabel(const std::string& label, double x, double y, double width, double height, double size,
                  const Colour& c) {
        tags::TextRecord run;
        run.hasFont = run.hasColor = run.hasX = run.hasY = true;
        run.fontId = kFontId;
        run.height = uint16_t(twips(size));
        run.r = c.r, run.g = c.g, run.b = c.b, run.a = c.a;
        // Scales the glyph advance from 1024 units per em to the run height: a 14 px label has
        // height 280, so each glyph advances kPixelFontAdvance × 280 / 1024 twips.
        const int32_t advance = int32_t(std::lround(double(kPixelFontAdvance) * run.height / 1024.0));
        // Every glyph has the same advance, so the width is the advance times the character count.
        const int32_t textWidth = advance * int32_t(label.size());
        // Centres the text horizontally; a label wider than its box gets a negative offset.
        run.x = int16_t((twips(width) - textWidth) / 2);
        // For a height of 30 and a size of 14, the baseline is (600 + 196) / 2 = 398 twips.
        run.y = int16_t((twips(height) + twips(size) * 7 / 10) / 2);  // capitals are 0.7 em high
        for (char ch : label) {
            uint32_t index = 0;
            while (index < font.codes.size() && font.codes[index] != uint16_t(uint8_t(ch))) ++index;
            // A character the font lacks stops the build rather than drawing nothing.
            if (index == font.codes.size()) throw DescriptionError("label \"" + label + "\": no glyph for '" + ch + "'");
            run.glyphs.push_back({index, advance});
        }
        const uint16_t id = newId();
        // Identity matrix, because the run's own x and y already place the text inside its bounds.
        movie.Add(kDefineText, tags::DefineText(id, Rect{0, twips(width), 0, twips(height)}, Matrix(), {run}));
        place(id, x, y);
    }

    // Released, the button calls ExternalInterface.call(call, argument).
    void addButton(const TiXmlElement& e) {
        const double x = number(e, "x"), y = number(e, "y"), width = number(e, "width"), height = number(e, "height");
        const std::string call = text(e, "call");
        if (call.empty()) throw DescriptionError(where(e, "call") + ": a button names the game's function");
        // Three shapes, one for each state; the button's own id is taken after them.
        const uint16_t up = newId(), over = newId(), down = newId();
        movie.Add(kDefineShape3, rectangleShape(up, width, height, colour(e, "color", "#305080")));
        movie.Add(kDefineShape3, rectangleShape(over, width, height, colour(e, "over", "#4070b0")));
        movie.Add(kDefineShape3, rectangleShape(down, width, height, colour(e, "down", "#203858")));
        // The up shape doubles as the hit test, so the whole face is clickable.
        ButtonRecord upRecord{ButtonRecord::Up | ButtonRecord::HitTest, up, 1};
        ButtonRecord overRecord{ButtonRecord::Over, over, 2};
        ButtonRecord downRecord{ButtonRecord::Down, down, 3};
        ActionAssembler actions;
        std::vector<Value> arguments{Value::Str(call)};
        // The argument is passed only when it is given, so the game's function receives one value
        // or none.
        if (e.Attribute("argument")) arguments.push_back(Value::Str(text(e, "argument")));
        callMethod(actions, pushExternalInterface, "call", arguments);
        ButtonCondAction release;
        // End() closes the handler's actions before Finish produces their bytes.
        release.actions = actions.End().Finish();
        const uint16_t id = newId();
        movie.Add(kDefineButton2, tags::DefineButton2(id, {upRecord, overRecord, downRecord}, {release}));
        // The face again under the button: a player that shows no buttons
        // still shows where they are.
        place(up, x, y);
        // Placed one depth above the copy of its face, so the button takes the mouse.
        place(id, x, y, text(e, "name"));
        if (e.Attribute("label"))
            addLabel(text(e, "label"), x, y, width, height, number(e, "size", 14), colour(e, "labelColor", "#ffffff"));
    }

    // A clip that acts as a button through its onRelease handler, with the
    // frames "_up", "_over" and "_down" showing its three faces; its child
    // `area` (drawn at areaX, areaY inside it) is its hit area, so it answers
    // the mouse only over that spot, not over the rest of its face.
    void addAreaButton(const TiXmlElement& e) {
        const double x = number(e, "x"), y = number(e, "y"), width = number(e, "width"), height = number(e, "height");
        const double areaX = number(e, "areaX"), areaY = number(e, "areaY");
        const double areaWidth = number(e, "areaWidth"), areaHeight = number(e, "areaHeight");
        const std::string call = text(e, "call"), name = text(e, "name");
        if (call.empty()) throw DescriptionError(where(e, "call") + ": a button names the game's function");
        if (name.empty()) throw DescriptionError(where(e, "name") + ": an area button is known by its name");
        // The hit area must be non-empty and lie inside the button: with a width of 200, areaX 150
        // and areaWidth 60 reach 210 and are refused.
        if (areaWidth <= 0 || areaHeight <= 0 || areaX < 0 || areaY < 0 || areaX + areaWidth > width ||
            areaY + areaHeight > height)
            throw DescriptionError(where(e, "areaX") + ": the hit area lies inside the button");
        const uint16_t up = newId(), over = newId(), down = newId(), spot = newId();
        movie.Add(kDefineShape3, rectangleShape(up, width, height, colour(e, "color", "#305080")));
        movie.Add(kDefineShape3, rectangleShape(over, width, height, colour(e, "over", "#4070b0")));
        movie.Add(kDefineShape3, rectangleShape(down, width, height, colour(e, "down", "#203858")));
        movie.Add(kDefineShape3, rectangleShape(spot, areaWidth, areaHeight, colour(e, "areaColor", "#f0b030")));
        TagList area;
        // The area sprite holds only the spot shape, at depth 1.
        area.Add(kPlaceObject2, tags::PlaceObject2(1, spot)).ShowFrame().End();
        const uint16_t areaId = newId();
        movie.Add(kDefineSprite, tags::DefineSprite(areaId, 1, area));

        // Stopped on "_up"; each other state frame puts its face in place of the last.
        TagList clip;
        const Matrix areaAt = at(areaX, areaY);
        clip.Add(kDoAction, tags::DoAction({aStop, aEnd}))
            .Add(kFrameLabel, tags::FrameLabel("_up"))
            .Add(kPlaceObject2, tags::PlaceObject2(1, up))
            .Add(kPlaceObject2, tags::PlaceObject2(2, areaId, &areaAt, "area"))
            .ShowFrame()
            .Add(kFrameLabel, tags::FrameLabel("_over"))
            .Add(kPlaceObject2, tags::PlaceObject2(1, over, nullptr, std::string(), true))
            .ShowFrame()
            .Add(kFrameLabel, tags::FrameLabel("_down"))
            .Add(kPlaceObject2, tags::PlaceObject2(1, down, nullptr, std::string(), true))
            .ShowFrame()
            .End();
        const uint16_t clipId = newId();
        // Three frames, matching the clip's three ShowFrame calls.
        movie.Add(kDefineSprite, tags::DefineSprite(clipId, 3, clip));
        // The name is required because the script below finds the clip by it.
        place(clipId, x, y, name);
        if (e.Attribute("label"))
            addLabel(text(e, "label"), x, y, areaX, height, number(e, "size", 14), colour(e, "labelColor", "#ffffff"));
        if (e.Attribute("areaLabel"))
            addLabel(text(e, "areaLabel"), x + areaX, y + areaY, areaWidth, areaHeight, number(e, "size", 14),
                     colour(e, "areaLabelColor", "#14202e"));

        // name.hitArea = name.area; name.onRelease = function () { ExternalInterface.call(call[, argument]); };
        ActionAssembler a;
        // aSetMember takes the object, the member name and then the value: here the clip,
        // "hitArea" and clip.area.
        a.PushString(name).Op(aGetVariable).PushString("hitArea");
        a.PushString(name).Op(aGetVariable).PushString("area").Op(aGetMember).Op(aSetMember);
        a.PushString(name).Op(aGetVariable).PushString("onRelease");
        ActionAssembler::Label end = a.NewLabel();
        // An anonymous function whose body runs up to the end label; the function is left on the
        // stack as the value for onRelease.
        a.DefineFunction("", {}, end);
        std::vector<Value> arguments{Value::Str(call)};
        if (e.Attribute("argument")) arguments.push_back(Value::Str(text(e, "argument")));
        callMethod(a, pushExternalInterface, "call", arguments);
        // Binding end closes the function body, and aSetMember then stores the function as
        // onRelease.
        a.Bind(end).Op(aSetMember);
        const Bytes code = a.Finish();
        frameActions.insert(frameActions.end(), code.begin(), code.end());
    }

    // The subtitle line: a sprite `line` holding an optional band and the
    // text field bound to line.subtitleText, and the four functions the
    // engine invokes on the movie's root.
    void addSubtitles(const TiXmlElement& e) {
        const double width = number(e, "width"), height = number(e, "height");
        TagList sprite;
        // The band is optional; without it the sprite holds only the text, at depth 2.
        if (e.Attribute("band")) {
            const uint16_t band = newId();
            movie.Add(kDefineShape3, rectangleShape(band, width, height, colour(e, "band", "#000000")));
            sprite.Add(kPlaceObject2, tags::PlaceObject2(1, band));
        }
        // Defaults to centre alignment, unlike <text>.
        EditTextDesc d = field(e, "center");
        // Bound to subtitleText, so setText's assignment to line.subtitleText changes what is
        // shown.
        d.variableName = "subtitleText";
        const uint16_t textId = newId();
        movie.Add(kDefineEditText, tags::DefineEditText(textId, d));
        // padding moves the text down inside the band; horizontally the text starts at 0.
        const Matrix inset = at(0, number(e, "padding", 0));
        sprite.Add(kPlaceObject2, tags::PlaceObject2(2, textId, &inset));
        sprite.ShowFrame().End();
        const uint16_t spriteId = newId();
        movie.Add(kDefineSprite, tags::DefineSprite(spriteId, 1, sprite));
        const double downY = number(e, "down"), upY = number(e, "up");
        // Starts at the down position under the fixed name line, which the functions below
        // address.
        place(spriteId, number(e, "x"), downY, "line");

        ActionAssembler a;
        // Emits line.member = value, with pushValue emitting the value's code between the name and
        // the store.
        auto setLineMember = [&](const std::string& member, auto pushValue) {
            a.PushString("line").Op(aGetVariable).PushString(member);
            pushValue();
            a.Op(aSetMember);
        };
        // Emits a named function whose body is whatever body emits, closed at its end label.
        auto function = [&](const std::string& name, const std::vector<std::string>& params, auto body) {
            ActionAssembler::Label end = a.NewLabel();
            a.DefineFunction(name, params, end);
            body();
            a.Bind(end);
        };
        // Hidden until the engine shows it.
        setLineMember("_visible", [&] { a.Push({Value::Bool(false)}); });
        function("showText", {}, [&] { setLineMember("_visible", [&] { a.Push({Value::Bool(true)}); }); });
        function("hideText", {}, [&] { setLineMember("_visible", [&] { a.Push({Value::Bool(false)}); }); });
        function("setText", {"text"}, [&] {
            setLineMember("subtitleText", [&] { a.PushString("text").Op(aGetVariable); });
        });
        // "Up" puts the line at the top; any other position at the bottom.
        function("setTextPosition", {"position"}, [&] {
            ActionAssembler::Label isUp = a.NewLabel(), done = a.NewLabel();
            // aEquals2 compares position with "Up", and If jumps to isUp when they are equal; any
            // other value falls through to the bottom position.
            a.PushString("position").Op(aGetVariable).PushString("Up").Op(aEquals2).If(isUp);
            // Both positions are fixed as numbers when the movie is built.
            setLineMember("_y", [&] { a.Push({Value::Dbl(downY)}); });
            a.Jump(done);
            a.Bind(isUp);
            setLineMember("_y", [&] { a.Push({Value::Dbl(upY)}); });
            a.Bind(done);
        });
        const Bytes code = a.Finish();
        frameActions.insert(frameActions.end(), code.begin(), code.end());
    }

    const TiXmlElement& root;
    MovieWriter movie{Signature::Fws, 8};
    FontDesc font;
    // Id 1 is the font, so the first element's character gets 2.
    uint16_t nextId = kFontId + 1;
    // Depths on the main timeline start at 1.
    uint16_t nextDepth = 1;
    uint16_t emptyClipId = 0;  // the clip that pictures draw into, once defined
    // Bytecode for the single frame, gathered from pictures, area buttons and subtitles in element
    // order.
    Bytes frameActions;
    Entries exports;  // images, by name
};

}  // namespace

Bytes buildMovie(const TiXmlElement& movie) {
    // The root's name is checked here, because build checks only the names of its children.
    if (std::string(movie.Value()) != "movie") throw DescriptionError("the root element is not <movie>");
    return Builder(movie).build();
}

Bytes buildMovieFile(const std::string& path) {
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str())) {
        // The line and column are given only when the parser reports a row.
        const std::string place = document.ErrorRow() > 0 ? "line " + std::to_string(document.ErrorRow()) +
                                                                ", column " + std::to_string(document.ErrorCol()) + ": "
                                                          : std::string();
        throw DescriptionError(path + ": " + place + (document.ErrorDesc() ? document.ErrorDesc() : "cannot be read"));
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) throw DescriptionError(path + ": no root element");
    // With several movies made in one run, the author needs the file too.
    try {
        return buildMovie(*root);
    } catch (const DescriptionError& error) {
        // Rethrown with the path in front; other exceptions pass through unchanged.
        throw DescriptionError(path + ": " + error.what());
    }
}

}  // namespace qv::demomovies
