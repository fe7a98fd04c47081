// Standard members of scriptable characters: the built-in properties
// (_x, _alpha, blendMode, ...) recognised by name, mapped to a fixed index
// (which doubles as the SWF 4 property number of GetProperty and
// SetProperty) and read or written through Get/SetStandardMember.
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Player/GMvASCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The table is indexed by standard member index, and the order must match enum Member below. For
// example, index 23 must be "blendMode" and index 87 "topmostLevel".
const char* const StandardMemberNames[GMvASCharacter::StandardMemberCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible", "_width", "_height",
    "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url", "_highquality", "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse", "_parent", "blendMode", "cacheAsBitmap", "filters", "enabled",
    "trackAsMenu", "_lockroot", "tabEnabled", "tabIndex", "useHandCursor", "menu", "focusEnabled", "tabChildren",
    "transform", "scale9Grid", "hitArea", "text", "textWidth", "textHeight", "textColor", "length", "html", "htmlText",
    "styleSheet", "autoSize", "wordWrap", "multiline", "border", "variable", "selectable", "embedFonts",
    "antiAliasType", "hscroll", "scroll", "maxscroll", "maxhscroll", "background", "backgroundColor", "borderColor",
    "bottomScroll", "type", "maxChars", "condenseWhite", "mouseWheelEnabled", "password", "shadowStyle",
    "shadowColor", "hitTestDisable", "noTranslate", "caretIndex", "numLines", "verticalAutoSize", "fontScaleFactor",
    "verticalAlign", "textAutoSize", "useRichTextClipboard", "alwaysShowSelection", "selectionBeginIndex",
    "selectionEndIndex", "selectionBkgColor", "selectionTextColor", "inactiveSelectionBkgColor",
    "inactiveSelectionTextColor", "noAutoSelection", "disableIME", "topmostLevel", "noAdvance", "autoFit", "blurX",
    "blurY", "blurStrength", "outline", "shadowAlpha", "shadowAngle", "shadowBlurX", "shadowBlurY", "shadowDistance",
    "shadowHideObject", "shadowKnockOut", "shadowQuality", "shadowStrength", "shadowOutline", "$version"};

// Indices 0 to 31 are those the 32-bit member mask covers. Higher indices (text field members,
// topmostLevel, noAdvance, ...) never pass Applies.
const int LastGenericMember = 31;

// Mode 0 and mode 1 both read as "normal". Writing searches from index 1, so setting "normal"
// stores mode 1.
const char* const BlendModeNames[15] = {"normal", "normal",     "layer",   "multiply", "screen",
                                         "lighten", "darken",    "difference", "add",  "subtract",
                                         "invert", "alpha",      "erase",   "overlay",  "hardlight"};

// Each value equals the member's index in StandardMemberNames, e.g. M_TopmostLevel 87 is
// "topmostLevel" and M_NoAdvance 88 is "noAdvance".
enum Member
{
    M_X = 0, M_Y = 1, M_XScale = 2, M_YScale = 3, M_CurrentFrame = 4, M_TotalFrames = 5, M_Alpha = 6,
    M_Visible = 7, M_Width = 8, M_Height = 9, M_Rotation = 10, M_Target = 11, M_FramesLoaded = 12, M_Name = 13,
    M_DropTarget = 14, M_Url = 15, M_HighQuality = 16, M_FocusRect = 17, M_SoundBufTime = 18, M_Quality = 19,
    M_XMouse = 20, M_YMouse = 21, M_Parent = 22, M_BlendMode = 23, M_CacheAsBitmap = 24, M_Filters = 25,
    M_Enabled = 26, M_TrackAsMenu = 27, M_LockRoot = 28, M_TabEnabled = 29, M_TabIndex = 30,
    M_UseHandCursor = 31, M_TopmostLevel = 87, M_NoAdvance = 88,
};

const double Pi = 3.141592653589793;

// Which members a kind of character has (bit i: member i, 0 to 31).
bool Applies(const GMvASCharacter* ch, int index)
{
    // For example, _visible (index 7) tests bit 0x80. Negative indices and indices above 31 never
    // apply.
    return index >= 0 && index <= LastGenericMember && (ch->GetStandardMemberBitMask() & (1u << index));
}

// The script's view of the matrix the geometry edits start from: the
// original matrix placed where the character is now.
GMatrix2D EditBase(const GMvASCharacter::GeomData& geom, const GMatrix2D& current)
{
    // Scale and rotation come from the original matrix and are re-applied from the GeomData values
    // on each edit. Only the translation is taken from the current matrix.
    GMatrix2D m = geom.OrigMatrix;
    m.M[0][2] = current.M[0][2];
    m.M[1][2] = current.M[1][2];
    return m;
}

// R(angle) x M x diag(fx, fy), the translation kept.
GMatrix2D RotateAndScale(const GMatrix2D& m, double angle, float fx, float fy)
{
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    GMatrix2D r = m;
    // Multiplying by diag(fx, fy) scales the first column by fx and the second by fy. For example,
    // fx = 2 doubles M[0][0] and M[1][0] before the rotation.
    const float a = m.M[0][0] * fx, b = m.M[0][1] * fy;
    const float d = m.M[1][0] * fx, e = m.M[1][1] * fy;
    r.M[0][0] = c * a - s * d;
    r.M[0][1] = c * b - s * e;
    r.M[1][0] = s * a + c * d;
    r.M[1][1] = s * b + c * e;
    return r;
}

// "/a/b": the names from the character's _root (a level, or a loaded movie
// that locks its root) down to it; the _root itself gives "".
GString SlashPathFromRoot(const GMvASCharacter* ch)
{
    GString path;
    const GMvSprite* asRoot = ch->GetASRootMovie();
    // Each step prepends its name: from c under b under a, the path grows "/c", then "/b/c", then
    // "/a/b/c". The walk stops at the _root or at a character without a parent.
    for (const GMvASCharacter* c = ch; c && c != asRoot; c = c->GetParent()) {
        GString step = GString("/") + c->GetName();
        step += path;
        path = step;
    }
    return path;
}

}  // namespace

const char* GMvASCharacter::GetStandardMemberName(int index)
{
    // An out-of-range index gives an empty string rather than a null pointer.
    return index >= 0 && index < StandardMemberCount ? StandardMemberNames[index] : "";
}

int GMvASCharacter::FindStandardMemberConstant(const GASString& name)
{
    // Interned names remember the result (the index, or that there is none),
    // so a name costs one test after its first lookup; the answer depends
    // on the text alone, not on the SWF version.
    static_assert(StandardMemberCount < 255, "the index plus one fits a name's property tag");
    GASStringNode* node = name.GetNode();
    const char* text = name.ToCStr();
    // A name that does not start with a letter, '_' or '$' is marked as not standard without
    // scanning the table.
    if (*text == '_' || *text == '$' || (*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z')) {
        for (int i = 0; i < StandardMemberCount; ++i) {
            // Every index accepts an exact match, but only indices up to LastSwf4Property also
            // accept a case-insensitive one. The first index that matches wins.
            if (std::strcmp(text, StandardMemberNames[i]) == 0 ||
                (i <= LastSwf4Property && GString::CompareNoCase(text, StandardMemberNames[i]) == 0)) {
                // The tag stores one more than the index, e.g. _alpha (6) stores 7.
                node->PropertyTag = UByte(i + 1);
                return i;
            }
        }
    }
    node->HashFlags |= GASStringNode::Flag_NotStandardMember;
    return -1;
}

// ---- reading --------------------------------------------------------------------------

bool GMvASCharacter::GetStandardMember(int index, GASValue* out, bool fromAction)
{
    GASEnvironment* env = GetASEnvironment();
    // A GetProperty action may only use the SWF 4 property range. This check comes before the
    // per-character mask.
    if (fromAction && (index < 0 || index > LastSwf4Property)) {
        if (env)
            env->LogScriptError("Invalid GetProperty query, property number %d\n", index);
        return false;
    }
    // A member that does not apply answers false, so GetMember falls back to the script object.
    if (!Applies(this, index))
        return false;
    switch (index) {
    case M_X:
        // Positions are stored in twips: X = 200 reads as 10.
        out->SetNumber(GetGeomData().X / 20.0);
        return true;
    case M_Y:
        out->SetNumber(GetGeomData().Y / 20.0);
        return true;
    case M_XScale:
        // Scales and rotation are answered as stored in GeomData, not derived from the matrix.
        out->SetNumber(GetGeomData().XScale);
        return true;
    case M_YScale:
        out->SetNumber(GetGeomData().YScale);
        return true;
    case M_Rotation:
        out->SetNumber(GetGeomData().Rotation);
        return true;
    case M_Alpha:
        // The alpha multiplier is given in percent: 0.5 reads as 50.
        out->SetNumber(double(GetCxform().M[3][0]) * 100);
        return true;
    case M_Visible:
        out->SetBool(GetVisible());
        return true;
    case M_Width:
    case M_Height: {
        // Bounds are taken in the parent's space through the current matrix and floored in twips
        // before the pixel conversion. For example, 2005.7 twips gives 2005, which reads as
        // 100.25.
        GRectF b = GetBounds(GetMatrix());
        float size = index == M_Width ? b.Right - b.Left : b.Bottom - b.Top;
        out->SetNumber(std::floor(double(size)) / 20.0);
        return true;
    }
    case M_Target: {
        // A _root answers a path that names it: "/" (tellTarget("") would
        // mean the script's own clip), and "_levelN" for the other levels.
        GString path = SlashPathFromRoot(this);
        // An empty path means the character is its own _root. Level 3 gives "_level3", while level
        // 0 or a non-sprite gives "/".
        if (path.IsEmpty()) {
            const GMvSprite* sprite = ToSprite();
            const int level = sprite ? sprite->GetLevel() : -1;
            path = level > 0 ? GString("_level") + GString(std::to_string(level).c_str()) : GString("/");
        }
        if (env)
            out->SetString(env->CreateString(path));
        return true;
    }
    case M_Name:
        if (env)
            out->SetString(env->CreateString(GetName()));
        return true;
    case M_DropTarget: {
        GMvMovieRoot* root = GetMovieRoot();
        GMvASCharacter* hit = root ? root->GetDropTarget(this) : nullptr;
        if (env)
            out->SetString(env->CreateString(hit ? SlashPathFromRoot(hit) : GString()));
        return true;
    }
    case M_Url: {
        GMvMovieDefImpl* def = GetResourceMovieDef();
        GString url(def ? def->GetFileURL() : "");
        std::string slashed(url.ToCStr(), url.GetSize());
        // Backslashes become '/' before escaping, so a path like "dir\file.swf" yields
        // "dir/file.swf" ahead of EscapePath.
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        url = GString(slashed.c_str(), slashed.size());
        GString escaped;
        GASGlobalContext::EscapePath(url.ToCStr(), url.GetSize(), &escaped);
        if (env)
            out->SetString(env->CreateString(escaped));
        return true;
    }
    // _highquality, _soundbuftime and _quality read as constants, and writes to them are ignored
    // below.
    case M_HighQuality:
        out->SetBool(true);
        return true;
    case M_FocusRect:
        // Reads null when GetASFlagPair yields no value.
        if (!GetASFlagPair(Flag_FocusRect, Flag_FocusRectDefined, out))
            out->SetNull();
        return true;
    case M_SoundBufTime:
        out->SetNumber(0);
        return true;
    case M_Quality:
        if (env)
            out->SetString(env->CreateConstString("HIGH"));
        return true;
    case M_XMouse:
    case M_YMouse: {
        GMvMovieRoot* root = GetMovieRoot();
        // The position of mouse 0 is mapped into local space and converted from twips to pixels,
        // rounding halves up. For example, 210 twips gives 10.5, which becomes 11, and 205 twips
        // gives 10.
        GPointF mouse = root ? root->GetMousePosition(0) : GPointF(0, 0);
        GPointF local;
        GetWorldMatrix().TransformByInverse(&local, mouse);
        double v = (index == M_XMouse ? local.x : local.y) / 20.0;
        out->SetNumber(std::floor(v + 0.5));
        return true;
    }
    case M_Parent:
        // A character without a parent answers undefined.
        if (GetParent())
            out->SetCharacter(GetParent());
        else
            out->SetUndefined();
        return true;
    case M_BlendMode: {
        int mode = GetBlendMode();
        if (env)
            out->SetString(env->CreateConstString(BlendModeNames[mode >= 0 && mode <= 14 ? mode : 0]));
        return true;
    }
    case M_Enabled:
        out->SetBool(HasASFlag(Flag_Enabled));
        return true;
    case M_TrackAsMenu:
        out->SetBool(HasASFlag(Flag_TrackAsMenu));
        return true;
    case M_TabEnabled:
        if (!GetASFlagPair(Flag_TabEnabled, Flag_TabEnabledDefined, out))
            out->SetUndefined();
        return true;
    case M_TabIndex:
        out->SetNumber(TabIndex);
        return true;
    case M_UseHandCursor:
        // Answers false while the pair yields no value, so GetMember then reads useHandCursor from
        // the script object.
        return GetASFlagPair(Flag_UseHandCursor, Flag_UseHandCursorDefined, out);
    default:
        return false;
    }
}

// ---- writing --------------------------------------------------------------------------

void GMvASCharacter::RebuildMatrix(GeomData& geom, const GMatrix2D& m)
{
    // A matrix that fails IsValid is not applied, but the GeomData values the caller already
    // stored stay and the dirty flag is still set.
    if (m.IsValid())
        SetMatrix(m);
    SetDirtyFlag();
}

bool GMvASCharacter::SetGeometryMember(int index, double v)
{
    SetAcceptAnimMoves(false);
    GeomData& geom = *pGeomData;
    const GMatrix2D current = GetMatrix();
    switch (index) {
    case M_X:
    case M_Y: {
        // Pixels are converted to twips, floored and saturated to int. For example, 10.33 gives
        // 206.6, which becomes 206.
        int twips = GSaturateToInt(std::floor(v * 20));
        GMatrix2D m = current;
        if (index == M_X) {
            geom.X = twips;
            m.M[0][2] = float(twips);
        } else {
            geom.Y = twips;
            m.M[1][2] = float(twips);
        }
        RebuildMatrix(geom, m);
        return true;
    }
    case M_XScale:
    case M_YScale:
    case M_Rotation: {
        if (index == M_XScale)
            geom.XScale = v;
        else if (index == M_YScale)
            geom.YScale = v;
        else
            geom.Rotation = v;
        // The new value is stored first, then the whole matrix is rebuilt from the original one
        // and the stored X/Y scale and rotation.
        GMatrix2D m = EditBase(geom, current);
        double sx = m.GetXScale(), sy = m.GetYScale();
        double xscale = geom.XScale, yscale = geom.YScale;
        // When the original x scale is 0, or the requested scale exceeds 1e16, the x factor
        // becomes 0 while geom.XScale keeps the written value. Only the axis being set gets this
        // treatment.
        if (index == M_XScale && (sx == 0 || xscale > 1e16)) {
            xscale = 0;
            sx = 1;
        }
        if (index == M_YScale && (sy == 0 || yscale > 1e16)) {
            yscale = 0;
            sy = 1;
        }
        // The rotation applied is the target minus the original one. For example, original 30° and
        // _rotation = 90 turn the base matrix by 60°.
        double angle = geom.Rotation * Pi / 180 - m.GetRotation();
        // The factor is relative to the original scale. For example, sx = 1 and _xscale = 50 give
        // fx = 0.5.
        float fx = float(xscale / (100 * sx));
        float fy = float(yscale / (100 * sy));
        RebuildMatrix(geom, RotateAndScale(m, angle, fx, fy));
        return true;
    }
    case M_Width:
    case M_Height: {
        GMatrix2D m = EditBase(geom, current);
        double angle = geom.Rotation * Pi / 180 - m.GetRotation();
        // The base matrix is turned to the current rotation at unit factors, so its bounds give
        // the size at original scale.
        GMatrix2D turned = RotateAndScale(m, angle, 1, 1);
        GRectF b = GetBounds(turned);
        double size = index == M_Width ? b.Right - b.Left : b.Bottom - b.Top;
        // k is the target size in twips over the base size. For example, a base width of 2000
        // twips and _width = 50 give k = 0.5, so XScale = 1 × 0.5 × 100 = 50. A base size near 0
        // gives k = 0.
        double k = std::fabs(size) > 1e-6 ? v * 20 / size : 0;
        double sx = m.GetXScale(), sy = m.GetYScale();
        if (index == M_Width) {
            geom.XScale = sx * k * 100;
            if (sx == 0) {
                geom.XScale = 0;
                sx = 1;
            }
        } else {
            geom.YScale = sy * k * 100;
            if (sy == 0) {
                geom.YScale = 0;
                sy = 1;
            }
        }
        // Both factors and both stored scales are made non-negative, so _width = -50 acts like 50
        // and any mirrored scale on the other axis turns positive too.
        float fx = float(std::fabs(geom.XScale / (100 * sx)));
        float fy = float(std::fabs(geom.YScale / (100 * sy)));
        geom.XScale = std::fabs(geom.XScale);
        geom.YScale = std::fabs(geom.YScale);
        RebuildMatrix(geom, RotateAndScale(m, angle, fx, fy));
        return true;
    }
    default:
        return false;
    }
}

bool GMvASCharacter::SetStandardMember(int index, const GASValue& value, bool fromAction)
{
    // A SetProperty action may only use the SWF 4 property range.
    if (fromAction && (index < 0 || index > LastSwf4Property)) {
        LogError("Invalid SetProperty request, property number %d\n", index);
        return false;
    }
    if (!Applies(this, index))
        return false;
    GASEnvironment* env = GetASEnvironment();
    switch (index) {
    case M_X:
    case M_Y: {
        // Ignored values still answer true, so SetMemberOfIndex does not store them on the script
        // object either.
        if (value.IsUndefined())
            return true;
        double v = value.ToNumber(env);
        if (GASNumberUtil::IsNaN(v))
            return true;
        // NaN leaves the position unchanged; either infinity sets it to 0.
        if (std::isinf(v))
            v = 0;
        return SetGeometryMember(index, v);
    }
    case M_XScale:
    case M_YScale: {
        if (value.IsUndefined())
            return true;
        double v = value.ToNumber(env);
        // NaN or infinite scales are ignored.
        if (GASNumberUtil::IsNaN(v) || std::isinf(v))
            return true;
        return SetGeometryMember(index, v);
    }
    case M_Width:
    case M_Height: {
        if (value.IsUndefined())
            return true;
        double v = value.ToNumber(env);
        // NaN and negative infinity are ignored; positive infinity sets the size to 0.
        if (GASNumberUtil::IsNaN(v) || GASNumberUtil::IsNegativeInfinity(v))
            return true;
        if (std::isinf(v))
            v = 0;
        return SetGeometryMember(index, v);
    }
    case M_Rotation: {
        if (value.IsUndefined())
            return true;
        double v = value.ToNumber(env);
        if (GASNumberUtil::IsNaN(v))
            return true;
        // The value is brought into -180 to 180: 270 becomes -90, -190 becomes 170, and 540
        // becomes 180.
        double r = std::fmod(v, 360.0);
        if (r > 180)
            r -= 360;
        else if (r < -180)
            r += 360;
        return SetGeometryMember(index, r);
    }
    case M_CurrentFrame:
    case M_TotalFrames:
    case M_Target:
    case M_FramesLoaded:
    case M_DropTarget:
    case M_Url:
    case M_XMouse:
    case M_YMouse:
    case M_Parent:
        // Read-only members answer true after the warning, so the value is not stored on the
        // script object either.
        if (env)
            env->LogScriptWarning("Attempt to write read-only property %s.%s, ignored\n", GetName().ToCStr(),
                                  StandardMemberNames[index]);
        return true;
    case M_Alpha: {
        if (value.IsUndefined())
            return true;
        double v = value.ToNumber(env);
        if (GASNumberUtil::IsNaN(v))
            return true;
        GCxform cx = GetCxform();
        // The value is converted from percent without clamping: 50 gives a multiplier of 0.5, and
        // 150 gives 1.5.
        cx.M[3][0] = float(v / 100);
        SetCxform(cx);
        SetAcceptAnimMoves(false);
        return true;
    }
    case M_Visible:
        SetVisible(value.ToBool(env));
        return true;
    case M_Name:
        if (env)
            SetName(GString(value.ToString(env).ToCStr()));
        return true;
    case M_HighQuality:
    case M_SoundBufTime:
    case M_Quality:
        return true;
    case M_FocusRect:
        SetASFlagPair(Flag_FocusRect, Flag_FocusRectDefined, value.ToBool(env));
        SetDirtyFlag();
        return true;
    case M_BlendMode:
        // Names match with exact case against indices 1 to 14. An unknown name leaves the blend
        // mode unchanged.
        if (value.IsString()) {
            const char* text = value.GetStringText();
            for (int mode = 1; mode <= 14; ++mode)
                if (std::strcmp(text, BlendModeNames[mode]) == 0) {
                    SetBlendMode(mode);
                    break;
                }
        } else {
            double v = value.ToNumber(env);
            // A number goes through GSaturate<int> with the bounds 1 and 14 of BlendModeNames.
            int mode = GSaturate<int>(v, 1, 14);
            SetBlendMode(mode);
        }
        return true;
    case M_Enabled:
        SetASFlag(Flag_Enabled, value.ToBool(env));
        return true;
    case M_TrackAsMenu:
        SetASFlag(Flag_TrackAsMenu, value.ToBool(env));
        return true;
    case M_TabEnabled:
        SetASFlagPair(Flag_TabEnabled, Flag_TabEnabledDefined, value.ToBool(env));
        return true;
    case M_TabIndex:
        TabIndex = value.ToInt32(env);
        return true;
    case M_UseHandCursor:
        SetASFlagPair(Flag_UseHandCursor, Flag_UseHandCursorDefined, value.ToBool(env));
        return true;
    default:
        return false;
    }
}

// ---- members sprites and buttons share -------------------------------------------------

bool GMvASCharacter::IsUnderScale9Grid() const
{
    // The character counts as under a grid if it, or any ancestor, has a scale9Grid.
    for (const GMvASCharacter* p = this; p; p = p->GetParent())
        if (p->GetScale9Grid(nullptr))
            return true;
    return false;
}

bool GMvASCharacter::GetScale9GridMember(const GRectF* gridTwips, GASValue* out)
{
    GASEnvironment* env = GetASEnvironment();
    // Answers false before version 8. Otherwise a grid in twips becomes a Rectangle in pixels (200
    // twips gives 10), and no grid gives undefined.
    if (!env || GetVersion() < 8)
        return false;
    GPtr<GASObject> rect;
    if (gridTwips) {
        const GRectF& g = *gridTwips;
        rect = GAS_NewRectangle(env, GRectF(g.Left / 20, g.Top / 20, g.Right / 20, g.Bottom / 20));
    }
    if (rect)
        out->SetObject(rect);
    else
        out->SetUndefined();
    return true;
}

bool GMvASCharacter::ReadScale9GridMember(const GASValue& value, GRectF* gridTwips, bool* given)
{
    GASEnvironment* env = GetASEnvironment();
    if (!env || GetVersion() < 8)
        return false;
    GRectF pixels;
    *given = GAS_GetRectangle(env, value, &pixels);
    if (*given)
        *gridTwips = GRectF(pixels.Left * 20, pixels.Top * 20, pixels.Right * 20, pixels.Bottom * 20);
    return true;
}

bool GMvASCharacter::GetHitTestDisableMember(GASValue* out)
{
    GASGlobalContext* gc = GetGlobalContext();
    // Answers false when extensions are off.
    if (!gc || !gc->AreExtensionsEnabled())
        return false;
    out->SetBool(HasASFlag(Flag_HitTestDisable));
    return true;
}

bool GMvASCharacter::SetHitTestDisableMember(const GASValue& value)
{
    GASGlobalContext* gc = GetGlobalContext();
    GASEnvironment* env = GetASEnvironment();
    if (!gc || !env || !gc->AreExtensionsEnabled())
        return false;
    SetASFlag(Flag_HitTestDisable, value.ToBool(env));
    return true;
}

// ---- member operations of the script object part ----------------------------------------

bool GMvASCharacter::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    return SetMemberOfIndex(env, name, GetStandardMemberConstant(env->GetSC(), name), value, flags);
}

bool GMvASCharacter::SetMemberOfIndex(GASEnvironment* env, const GASString& name, int index, const GASValue& value,
                                      UByte flags)
{
    const GASStringContext* sc = env->GetSC();
    // Standard members are tried first. Indices 87 and 88 always fail there, since Applies covers
    // only 0 to 31, so they are handled here only with extensions on.
    if (index >= 0) {
        if (SetStandardMember(index, value, false))
            return true;
        GASGlobalContext* gc = GetGlobalContext();
        if (gc && gc->AreExtensionsEnabled()) {
            if (index == M_TopmostLevel) {
                bool on = value.ToBool(env);
                SetFlag(Flag_TopmostLevel, on);
                if (GMvMovieRoot* root = GetMovieRoot()) {
                    if (on)
                        root->AddTopmostLevelCharacter(this);
                    else
                        root->RemoveTopmostLevelCharacter(this);
                }
            } else if (index == M_NoAdvance) {
                SetASFlag(Flag_NoAdvance, value.ToBool(env));
            }
        }
    }
    // "__proto__" begins with "__" in every letter case.
    const char* text = name.ToCStr();
    // __proto__ also changes the prototype, and its value is still stored on the script object
    // below.
    if (text[0] == '_' && text[1] == '_' && !value.IsUnset() &&
        sc->CompareConstString_CaseCheck(name, GASBuiltin___proto__))
        Set__proto__(sc, value.ToObject(env));
    GASObject* obj = GetASObject();
    if (!obj)
        return false;
    // The script object stays referenced while its SetMember runs.
    GPtr<GASObject> hold(obj);
    return obj->SetMember(env, name, value, flags);
}

bool GMvASCharacter::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    int index = GetStandardMemberConstant(env->GetSC(), name);
    // Standard members that answer take precedence; otherwise the read goes to the script object.
    if (index >= 0 && GetStandardMember(index, out, false))
        return true;
    GASObject* obj = GetASObject();
    if (!obj)
        return false;
    GPtr<GASObject> hold(obj);
    return obj->GetMember(env, name, out);
}

bool GMvASCharacter::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    int index = GetStandardMemberConstant(sc, name);
    // Standard members that apply cannot be deleted, except useHandCursor. Clearing both of its
    // flags makes later reads fall through to the script object.
    if (Applies(this, index)) {
        if (index != M_UseHandCursor)
            return false;
        SetASFlag(Flag_UseHandCursor, false);
        SetASFlag(Flag_UseHandCursorDefined, false);
        return true;
    }
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->DeleteMember(sc, name);
}

bool GMvASCharacter::HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    // Any standard member that applies to this kind of character is present, whatever the script
    // object holds.
    if (Applies(this, GetStandardMemberConstant(sc, name)))
        return true;
    GASObject* obj = GetASObject();
    GPtr<GASObject> hold(obj);
    return obj && obj->HasMember(sc, name, includePrototypes);
}
