// The drawing API of movie clips: the sprite's drawing operations (pixels
// in, twips to the drawing context) and the ten MovieClip methods that read
// script arguments into them (clear, beginFill, beginGradientFill,
// beginBitmapFill, lineGradientStyle, endFill, lineStyle, moveTo, lineTo,
// curveTo). Each method does nothing when its this is not a clip.
#include "Gmv/Player/GMvSprite.h"

#include "Gmv/Player/GMvSpriteDrawing.h"

#include "Gmv/Player/GMvMovieClipMethods.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASBitmapData.h"
#include "Gmv/Script/GASFunctionRef.h"
#include "Gmv/Script/GASMatrixObject.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvGradientData.h"

#include <cmath>

namespace {

// The SWF gradient square (32768 twips) in pixels.
const double GradientSquare = 1638.4;

// Null when the call's this is not a clip; every method below checks this before it touches any
// drawing state.
GMvSprite* ThisSprite(const GASFnCall& fn) { return GMv_MovieClipMethodThis(fn); }

double Number(const GASFnCall& fn, int n) { return fn.Arg(n).ToNumber(fn.Env); }

// Percent (0 to 100) to 0 to 255, truncated.
UInt32 AlphaByte(double percent)
{
    // Out-of-range input saturates: 50 gives 127.5, truncated to 127; 150 gives 255 and -10 gives
    // 0.
    return GSaturate<UInt32>(percent * 255 / 100, 0, 255);
}

UInt32 Colour(const GASFnCall& fn, int rgbArg, int alphaArg)
{
    // Only the low 24 bits of the colour count, and alpha is 255 when its argument is absent; for
    // example, colour 0xFF0000 with alpha 50 gives 0x7FFF0000.
    UInt32 rgb = UInt32(fn.Arg(rgbArg).ToInt32(fn.Env)) & 0xFFFFFF;
    UInt32 alpha = alphaArg < fn.NArgs ? AlphaByte(Number(fn, alphaArg)) : 255;
    return (alpha << 24) | rgb;
}

bool StringIs(const GASFnCall& fn, const GASValue& v, const char* text)
{
    // Both sides are compared as strings, so a non-string argument matches when its string form
    // equals the text.
    return v.ToString(fn.Env) == fn.Env->CreateConstString(text);
}

double Member(const GASFnCall& fn, GASObjectInterface* obj, const char* name, double fallback)
{
    GASValue v;
    // An absent member and a member holding undefined both give the fallback; any other value is
    // converted to a number.
    if (!obj->GetMember(fn.Env, fn.Env->CreateConstString(name), &v) || v.IsUndefined())
        return fallback;
    return v.ToNumber(fn.Env);
}

// The gradient matrix argument: a Matrix, a "box" description or the
// a, b, d, e, g, h members (the first two rows, column-wise).
GMatrix2D GradientMatrix(const GASFnCall& fn, GASObjectInterface* obj)
{
    // No object, or an argument that does not convert to one, gives a default-constructed matrix.
    if (!obj)
        return GMatrix2D();
    if (obj->GetObjectType() == GASObjectInterface::ObjectType_Matrix)
        return GASMatrixObject::GetMatrix(fn.Env, obj);
    GASValue type;
    // The box rotation r goes through std::cos and std::sin, so it is in radians. The scale w /
    // 1638.4 stretches the gradient square to w pixels, and the translation puts its centre at the
    // box centre; for example, x=0, y=0, w=h=100, r=0 gives scales of about 0.061 and a
    // translation of (50, 50).
    if (obj->GetMember(fn.Env, fn.Env->CreateConstString("matrixType"), &type) && StringIs(fn, type, "box")) {
        double x = Member(fn, obj, "x", 0), y = Member(fn, obj, "y", 0);
        double w = Member(fn, obj, "w", 100), h = Member(fn, obj, "h", 100), r = Member(fn, obj, "r", 0);
        double c = std::cos(r), s = std::sin(r);
        return GMatrix2D(float(c * w / GradientSquare), float(-s * w / GradientSquare), float(x + w / 2),
                         float(s * h / GradientSquare), float(c * h / GradientSquare), float(y + h / 2));
    }
    // The defaults for a and e divide to 1 and the others default to 0. Only a, b, d and e are
    // divided by the gradient square; g and h are taken unchanged as the translation.
    GMatrix2D m;
    m.M[0][0] = float(Member(fn, obj, "a", GradientSquare) / GradientSquare);
    m.M[1][0] = float(Member(fn, obj, "b", 0) / GradientSquare);
    m.M[0][1] = float(Member(fn, obj, "d", 0) / GradientSquare);
    m.M[1][1] = float(Member(fn, obj, "e", GradientSquare) / GradientSquare);
    m.M[0][2] = float(Member(fn, obj, "g", 0));
    m.M[1][2] = float(Member(fn, obj, "h", 0));
    return m;
}

GASArrayObject* ArrayArg(const GASFnCall& fn, int n)
{
    GASObject* obj = fn.Arg(n).ToObject(fn.Env);
    // Any argument that is not an Array object gives null, and ReadGradient then rejects the call.
    return obj && obj->GetObjectType() == GASObjectInterface::ObjectType_Array ? static_cast<GASArrayObject*>(obj)
                                                                               : nullptr;
}

double Element(const GASFnCall& fn, GASArrayObject* array, int i)
{
    const GASValue* v = array->GetElementPtr(i);
    // A missing element reads as NaN. ReadGradient turns a NaN ratio into 0.
    return v ? v->ToNumber(fn.Env) : std::nan("");
}

// Reads the arguments of beginGradientFill and lineGradientStyle into a fill.
void ReadGradient(const GASFnCall& fn, GMvFillStyle* fill)
{
    // With a null fill or fewer than five arguments, the fill is left as the caller got it.
    if (!fill || fn.NArgs < 5)
        return;
    GASArrayObject* colours = ArrayArg(fn, 1);
    GASArrayObject* alphas = ArrayArg(fn, 2);
    GASArrayObject* ratios = ArrayArg(fn, 3);
    // All three arrays must exist, be non-empty and share one length; otherwise the fill is left
    // unchanged.
    if (!colours || !alphas || !ratios || !colours->GetSize() || colours->GetSize() != alphas->GetSize() ||
        colours->GetSize() != ratios->GetSize())
        return;
    const GMatrix2D matrix = GradientMatrix(fn, fn.Arg(4).ToObjectInterface(fn.Env));
    // Only the exact string "linearRGB" in argument 6 turns the flag on; any other value leaves it
    // off.
    bool linearRGB = fn.NArgs > 6 && StringIs(fn, fn.Arg(6), "linearRGB");
    double focal = fn.NArgs > 7 ? Number(fn, 7) : 0;
    // The focal ratio is clamped to [-1, 1]. NaN fails focal == focal and becomes 0.
    focal = focal > 1 ? 1 : focal < -1 ? -1 : focal == focal ? focal : 0;
    UByte type = GMvFillStyle::Fill_LinearGradient;
    // "radial" with a focal ratio of 0 gives a plain radial gradient. Any type string other than
    // "radial" gives a linear one.
    if (StringIs(fn, fn.Arg(0), "radial"))
        type = focal != 0 ? GMvFillStyle::Fill_FocalGradient : GMvFillStyle::Fill_RadialGradient;

    // Ramps hold at most 255 records; more are never drawn differently.
    const UPInt count = colours->GetSize() > 255 ? 255 : colours->GetSize();
    GPtr<GMvGradientData> data = GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, UInt16(count), linearRGB));
    // If the new data does not hold the requested number of records, nothing is set on the fill.
    if (data->GetRecordCount() != count)
        return;
    data->SetFocalRatio(float(focal));
    for (UPInt i = 0; i < count; ++i) {
        double ratio = Element(fn, ratios, int(i));
        GMvGradientRecord& record = data->GetRecord(unsigned(i));
        // Ratios are clamped to 0..255 and truncated: 127.8 gives 127, -3 gives 0, 300 gives 255,
        // and NaN gives 0 because !(NaN > 0) holds.
        record.Ratio = UByte(!(ratio > 0) ? 0 : ratio >= 255 ? 255 : int(ratio));
        const GASValue* c = colours->GetElementPtr(int(i));
        // A missing colour element gives rgb 0. Its alpha still comes from the alphas array
        // through AlphaByte.
        UInt32 rgb = c ? UInt32(c->ToInt32(fn.Env)) & 0xFFFFFF : 0;
        record.Color = GColor((AlphaByte(Element(fn, alphas, int(i))) << 24) | rgb);
    }
    fill->SetGradientFill(type, data, matrix);
}

void MethodClear(const GASFnCall& fn)
{
    if (GMvSprite* sprite = ThisSprite(fn))
        sprite->ClearDrawing();
}

void MethodMoveTo(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (sprite && fn.NArgs >= 2) {
        // moveTo starts a new path without a new shape, so segments drawn before the move keep
        // their own path.
        sprite->BeginDrawingPath(false);
        sprite->DrawingMoveTo(float(Number(fn, 0)), float(Number(fn, 1)));
    }
}

void MethodLineTo(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    // lineTo and curveTo do not start a path; they extend the current one.
    if (sprite && fn.NArgs >= 2)
        sprite->DrawingLineTo(float(Number(fn, 0)), float(Number(fn, 1)));
}

void MethodCurveTo(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (sprite && fn.NArgs >= 4)
        sprite->DrawingCurveTo(float(Number(fn, 0)), float(Number(fn, 1)), float(Number(fn, 2)),
                               float(Number(fn, 3)));
}

// The drawing context of `this` once its current path is closed for a new
// fill; null when `this` is no sprite.
GMvDrawingContext* NewFillPath(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (!sprite)
        return nullptr;
    // A new path that starts a new shape ends the previous fill's path before a new fill or line
    // fill is chosen.
    sprite->BeginDrawingPath(true);
    return sprite->GetDrawingContext();
}

void MethodEndFill(const GASFnCall& fn)
{
    if (GMvDrawingContext* dc = NewFillPath(fn))
        dc->EndFill();
}

void MethodBeginFill(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (!sprite)
        return;
    // beginFill with no arguments behaves exactly like endFill.
    if (fn.NArgs < 1) {
        MethodEndFill(fn);
        return;
    }
    UInt32 colour = Colour(fn, 0, 1);
    sprite->BeginDrawingPath(true);
    sprite->GetDrawingContext()->BeginSolidFill(colour);
}

void MethodBeginGradientFill(const GASFnCall& fn)
{
    if (GMvDrawingContext* dc = NewFillPath(fn))
        ReadGradient(fn, dc->BeginFill());
}

void MethodLineGradientStyle(const GASFnCall& fn)
{
    if (GMvDrawingContext* dc = NewFillPath(fn))
        ReadGradient(fn, dc->GetCurrentLineFill());
}

void MethodBeginBitmapFill(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (!sprite || fn.NArgs < 1)
        return;
    GASObject* bitmap = fn.Arg(0).ToObject(fn.Env);
    GMvResource* image = bitmap && bitmap->GetObjectType() == GASObjectInterface::ObjectType_BitmapData
                             ? static_cast<GASBitmapData*>(bitmap)->GetImage()
                             : nullptr;
    // A first argument that is not BitmapData, or has no image, changes nothing and starts no
    // path.
    if (!image)
        return;
    GMatrix2D matrix;
    if (fn.NArgs > 1) {
        GASObjectInterface* m = fn.Arg(1).ToObjectInterface(fn.Env);
        // A second argument that is not a Matrix is ignored, and the default matrix stays.
        if (m && m->GetObjectType() == GASObjectInterface::ObjectType_Matrix)
            matrix = GASMatrixObject::GetMatrix(fn.Env, m);
    }
    UByte type = GMvFillStyle::Fill_TiledBitmapNearest;
    // With fewer than three arguments the fill is tiled and unsmoothed. Otherwise repeat chooses
    // tiled or clipped and smooth chooses the smoothed kind; smooth is false when argument 3 is
    // missing.
    if (fn.NArgs >= 3) {
        bool repeat = fn.Arg(2).ToBool(fn.Env);
        bool smooth = fn.NArgs >= 4 && fn.Arg(3).ToBool(fn.Env);
        if (smooth)
            type = repeat ? GMvFillStyle::Fill_TiledBitmap : GMvFillStyle::Fill_ClippedBitmap;
        else
            type = repeat ? GMvFillStyle::Fill_TiledBitmapNearest : GMvFillStyle::Fill_ClippedBitmapNearest;
    }
    sprite->BeginDrawingPath(true);
    sprite->GetDrawingContext()->BeginBitmapFill(type, image, matrix);
}

void MethodLineStyle(const GASFnCall& fn)
{
    GMvSprite* sprite = ThisSprite(fn);
    if (!sprite)
        return;
    // The context is created here because NoLineStyle and SameLineStyle are read before any path
    // begins.
    GMvDrawingContext* dc = sprite->EnsureDrawingContext();
    if (fn.NArgs < 1) {
        // A new path is started only when there is a line to turn off, so segments already drawn
        // keep their old style.
        if (!dc->NoLineStyle()) {
            sprite->BeginDrawingPath(false);
            dc->SetNoLine();
        }
        return;
    }
    double thickness = Number(fn, 0);
    // The rgb defaults to 0 and the alpha to 255; for example, lineStyle(2, 0xFF0000, 50) gives
    // 0x7FFF0000.
    UInt32 colour = (fn.NArgs > 1 ? UInt32(fn.Arg(1).ToInt32(fn.Env)) & 0xFFFFFF : 0) |
                    ((fn.NArgs > 2 ? AlphaByte(Number(fn, 2)) : 255) << 24);
    bool hinting = fn.NArgs > 3 && fn.Arg(3).ToBool(fn.Env);
    UInt32 scaleMode = 0;
    if (fn.NArgs > 4) {
        // Only the three listed strings set a code; any other value keeps 0.
        if (StringIs(fn, fn.Arg(4), "none"))
            scaleMode = 6;
        else if (StringIs(fn, fn.Arg(4), "vertical"))
            scaleMode = 4;
        else if (StringIs(fn, fn.Arg(4), "horizontal"))
            scaleMode = 2;
    }
    UInt32 caps = 0, joins = 0;
    // Unrecognised cap and join strings keep 0.
    if (fn.NArgs > 5)
        caps = StringIs(fn, fn.Arg(5), "none") ? 0x40 : StringIs(fn, fn.Arg(5), "square") ? 0x80 : 0;
    if (fn.NArgs > 6)
        joins = StringIs(fn, fn.Arg(6), "miter") ? 0x20 : StringIs(fn, fn.Arg(6), "bevel") ? 0x10 : 0;
    double miter = fn.NArgs > 7 ? Number(fn, 7) : 3;
    miter = miter > 255 ? 255 : miter >= 1 ? miter : 1;  // NaN too becomes 1

    // An alpha byte of 0 means no line. Any alpha percent below about 0.4 truncates to 0; for
    // example, AlphaByte(0.3) is 0.765, which becomes 0.
    if ((colour >> 24) == 0) {
        if (!dc->NoLineStyle()) {
            sprite->BeginDrawingPath(false);
            dc->SetNoLine();
        }
        return;
    }
    // Pixels become twips (times 20); for example, 0.5 gives 10. A thickness of 0, a negative
    // thickness or NaN gives 1 twip.
    float width = thickness > 0 ? float(thickness * 20) : 1.0f;
    // Repeating the current style starts no new path, so the path is not split needlessly.
    if (dc->SameLineStyle(width, colour, hinting, scaleMode, caps, joins, float(miter)))
        return;
    sprite->BeginDrawingPath(false);
    dc->SetLineStyle(width, colour, hinting, scaleMode, caps, joins, float(miter));
}

}  // namespace

// ---- the sprite's drawing operations ---------------------------------------------------------

GMvDrawingContext* GMvSprite::EnsureDrawingContext()
{
    if (!pDrawing)
        pDrawing = new GMvDrawingContext();
    return pDrawing;
}

void GMvSprite::BeginDrawingPath(bool newShape)
{
    // Each path start marks the sprite dirty and drops its hit-test cache; newShape is passed
    // through to NewPath.
    GMvDrawingContext* dc = EnsureDrawingContext();
    SetDirtyFlag();
    InvalidateHitTestCache();
    dc->NewPath(newShape);
}

void GMvSprite::DrawingMoveTo(float x, float y)
{
    // Pixels are multiplied by 20 into twips; for example, (5, 2.5) becomes (100, 50). Path steps
    // drop the hit-test cache but do not set the dirty flag.
    EnsureDrawingContext()->MoveTo(x * 20, y * 20);
    InvalidateHitTestCache();
}

void GMvSprite::DrawingLineTo(float x, float y)
{
    EnsureDrawingContext()->LineTo(x * 20, y * 20);
    InvalidateHitTestCache();
}

void GMvSprite::DrawingCurveTo(float cx, float cy, float ax, float ay)
{
    EnsureDrawingContext()->CurveTo(cx * 20, cy * 20, ax * 20, ay * 20);
    InvalidateHitTestCache();
}

void GMvSprite::ClearDrawing()
{
    // Clearing does not create a context. It still drops the hit-test cache and marks the sprite
    // dirty when there is nothing to clear.
    if (pDrawing)
        pDrawing->Clear();
    InvalidateHitTestCache();
    SetDirtyFlag();
}

// ---- the methods -----------------------------------------------------------------------------

void GMv_InstallMovieClipDrawingMethods(GASMovieClipProto* proto, const GASStringContext* sc)
{
    // The pair of nulls ends the table.
    static const GASObject::NameFunction methods[] = {
        {"clear", MethodClear},
        {"beginFill", MethodBeginFill},
        {"beginGradientFill", MethodBeginGradientFill},
        {"beginBitmapFill", MethodBeginBitmapFill},
        {"lineGradientStyle", MethodLineGradientStyle},
        {"endFill", MethodEndFill},
        {"lineStyle", MethodLineStyle},
        {"moveTo", MethodMoveTo},
        {"lineTo", MethodLineTo},
        {"curveTo", MethodCurveTo},
        {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, methods);
}
