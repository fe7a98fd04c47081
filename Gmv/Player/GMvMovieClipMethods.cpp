// The methods of the MovieClip prototype: timeline control, depths and the
// clips scripts create, copy and remove, geometry queries, dragging and
// loading, bitmaps and masks (the drawing methods are GMvSpriteDrawing's).
//
// Every method takes its this by one rule: the clip itself, or the script's
// target when there is no this; any other object gets nothing (undefined).
// getDepth and swapDepths accept buttons and text fields as well, and keep
// that rule otherwise: getDepth borrowed by an object that is no character
// answers undefined, not the depth of the script's target.
#include "Gmv/Player/GMvMovieClipMethods.h"

#include "Gmv/Loader/GMvFrameNumbers.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvResourceLib.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASBitmapData.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Script/GASObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Offset between script depths and display depths: script depth 0 is display depth 16384. getDepth
// subtracts it back, and removeMovieClip refuses clips below it.
const int ScriptDepthOffset = 16384;
// Highest display depth DisplayDepth accepts. After the offset, script depths up to 0x7EFFBFFD
// pass.
const UInt32 MaxDisplayDepth = 0x7EFFFFFD;

// Forwards to GMv_MovieClipMethodThis, so every sprite method here shares its rule for this.
GMvSprite* ThisSprite(const GASFnCall& fn) { return GMv_MovieClipMethodThis(fn); }

// getDepth and swapDepths also work on buttons and text fields; on an object
// that is no character they do nothing, as the other methods do (without an
// object they act on the script's target).
GMvASCharacter* ThisCharacter(const GASFnCall& fn)
{
    // Without this, the environment's target is returned as whatever character it is. Unlike
    // GMv_MovieClipMethodThis, it is not narrowed to a sprite.
    if (!fn.ThisPtr) {
        GMvASCharacter* target = fn.Env ? fn.Env->GetTarget() : nullptr;
        return target;
    }
    // Only object types from the sprite type up to the bound tested here are taken as characters;
    // any other object yields null.
    int type = fn.ThisPtr->GetObjectType();
    if (type < GASObjectInterface::ObjectType_Sprite || type > 5)
        return nullptr;
    return static_cast<GMvASCharacter*>(fn.ThisPtr);
}

// A display-list depth from a script depth; false when scripts may not use it.
bool DisplayDepth(const GASFnCall& fn, int arg, int* depth)
{
    // Summed as the 32-bit depths they are: a script depth near the top of
    // the range wraps to a negative depth, which is refused, instead of
    // overflowing an int.
    *depth = int(UInt32(fn.Arg(arg).ToInt32(fn.Env)) + UInt32(ScriptDepthOffset));
    return UInt32(*depth) <= MaxDisplayDepth;
}

void Play(const GASFnCall& fn)
{
    if (GMvSprite* s = ThisSprite(fn))
        s->SetPlayState(GMvSprite::State_Playing);
}

void Stop(const GASFnCall& fn)
{
    if (GMvSprite* s = ThisSprite(fn))
        s->SetPlayState(GMvSprite::State_Stopped);
}

// The clip hitTest and getBounds compare with: a clip value, else the
// value of the variable the argument names (a path reaches clips too).
GMvASCharacter* ClipArgument(const GASFnCall& fn)
{
    // A character value is used directly. Anything else is turned into a string and looked up as a
    // variable; an unknown name yields null.
    const GASValue& arg = fn.Arg(0);
    if (arg.IsCharacter())
        return arg.ToASCharacter(fn.Env);
    GASValue value;
    if (!fn.Env->GetVariable(arg.ToString(fn.Env), &value))
        return nullptr;
    return value.ToASCharacter(fn.Env);
}

// A frame argument: numbers and numeric text are 1-based frame numbers,
// other text a label. False when it names no frame (NaN and the infinities
// name none).
bool FrameOf(const GASFnCall& fn, GMvSprite* s, unsigned* frame)
{
    const GASValue& arg = fn.Arg(0);
    // String arguments go to the label look-up, whose result decides whether a frame was found.
    if (arg.IsString())
        return s->GetLabeledFrame(arg.ToString(fn.Env).ToCStr(), frame, true);
    // Non-strings are converted to numbers and mapped to a frame index by
    // GMv_FrameIndexFromNumber.
    double n = arg.ToNumber(fn.Env);
    if (!std::isfinite(n))
        return false;
    *frame = GMv_FrameIndexFromNumber(n);
    return true;
}

template <GMvSprite::PlayState After>
void GotoAnd(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s)
        return;
    // The error text names the variant the template argument selects.
    if (fn.NArgs < 1) {
        fn.Env->LogScriptError(After == GMvSprite::State_Stopped ? "Error: GMv_SpriteGotoAndStop needs one arg\n"
                                                                  : "Error: GMv_SpriteGotoAndPlay needs one arg\n");
        return;
    }
    unsigned frame = 0;
    if (!FrameOf(fn, s, &frame))
        return;
    // The reference keeps s valid through GotoFrame, so SetPlayState can still run on it
    // afterwards.
    GPtr<GMvSprite> keep(s);
    s->GotoFrame(frame);
    s->SetPlayState(After);
}

void NextFrame(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s)
        return;
    GPtr<GMvSprite> keep(s);
    // nextFrame advances only while the next frame is below the loading frame. For example, at
    // frame 4 with loading frame 5 the clip stays put, but it is stopped either way.
    if (s->GetCurrentFrame() + 1 < s->GetLoadingFrame())
        s->GotoFrame(s->GetCurrentFrame() + 1);
    s->SetPlayState(GMvSprite::State_Stopped);
}

void PrevFrame(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s)
        return;
    GPtr<GMvSprite> keep(s);
    // At the first frame prevFrame does not move the clip, but it still stops it.
    if (s->GetCurrentFrame() > 0)
        s->GotoFrame(s->GetCurrentFrame() - 1);
    s->SetPlayState(GMvSprite::State_Stopped);
}

UInt32 FileLength(const GMvSprite* s)
{
    // Returns 0 when the clip has no definition or no data definition.
    GMvMovieDefImpl* def = s->GetResourceMovieDef();
    return def && def->GetDataDef() ? def->GetDataDef()->GetFileLength() : 0;
}

void GetBytesLoaded(const GASFnCall& fn)
{
    // How far the movie the clip belongs to has loaded, as of this advance.
    if (GMvSprite* s = ThisSprite(fn)) {
        // Loaded bytes come from the clip's definition node, which the root updates per advance,
        // while getBytesTotal reads the file length. Without a node the result is 0, and without a
        // sprite the result stays undefined.
        GMvMovieDefNode* node = s->FindMovieDefNode();
        fn.Result->SetInt(node ? SInt32(node->GetBytesLoaded()) : 0);
    }
}

void GetBytesTotal(const GASFnCall& fn)
{
    if (GMvSprite* s = ThisSprite(fn))
        fn.Result->SetInt(SInt32(FileLength(s)));
}

// The smallest rectangle around a rectangle carried through a matrix.
GRectF Enclose(const GMatrix2D& m, const GRectF& r)
{
    // All four corners are carried through the matrix, because rotation or skew can make any of
    // them an extreme. The first corner seeds the rectangle.
    GPointF corners[4] = {GPointF(r.Left, r.Top), GPointF(r.Right, r.Top), GPointF(r.Left, r.Bottom),
                          GPointF(r.Right, r.Bottom)};
    GRectF out;
    for (int i = 0; i < 4; ++i) {
        GPointF p = m.Transform(corners[i]);
        if (i == 0) {
            out = GRectF(p.x, p.y, p.x, p.y);
            continue;
        }
        out.Left = std::min(out.Left, p.x);
        out.Top = std::min(out.Top, p.y);
        out.Right = std::max(out.Right, p.x);
        out.Bottom = std::max(out.Bottom, p.y);
    }
    return out;
}

void GetBounds(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s)
        return;
    // Stays all zeros when the argument names no clip.
    GRectF r(0, 0, 0, 0);
    GMvASCharacter* target = fn.NArgs > 0 ? ClipArgument(fn) : s;
    if (target) {
        // The clip's world matrix followed by the inverse of the target's world matrix maps the
        // clip's local bounds into the target's space. With no argument the target is the clip
        // itself, giving its own local bounds.
        GMatrix2D m = s->GetWorldMatrix();
        GMatrix2D toTarget = target->GetWorldMatrix();
        toTarget.SetInverse(toTarget);
        m.Append(toTarget);
        r = Enclose(m, s->GetBounds(GMatrix2D()));
    }
    GPtr<GASObject> out = GPtr<GASObject>::Adopt(new GASObject(fn.Env));
    const GASStringContext* sc = fn.Env->GetSC();
    // Bounds are in twips and divided by 20 for pixels; for example, 200 gives 10.
    out->SetMemberRaw(sc, fn.Env->CreateConstString("xMin"), GASValue(double(r.Left) / 20));
    out->SetMemberRaw(sc, fn.Env->CreateConstString("xMax"), GASValue(double(r.Right) / 20));
    out->SetMemberRaw(sc, fn.Env->CreateConstString("yMin"), GASValue(double(r.Top) / 20));
    out->SetMemberRaw(sc, fn.Env->CreateConstString("yMax"), GASValue(double(r.Bottom) / 20));
    fn.Result->SetObject(out);
}

template <bool ToGlobal>
void CarryPoint(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 1)
        return;
    GASObject* point = fn.Arg(0).ToObject(fn.Env);
    if (!point)
        return;
    const GASStringContext* sc = fn.Env->GetSC();
    GASString xName = fn.Env->CreateConstString("x"), yName = fn.Env->CreateConstString("y");
    GASValue x, y;
    // Both x and y must exist and be numbers, or the point is left unchanged.
    if (!point->GetMember(fn.Env, xName, &x) || !point->GetMember(fn.Env, yName, &y) || !x.IsNumber() ||
        !y.IsNumber())
        return;
    GMatrix2D m = s->GetWorldMatrix();
    // globalToLocal uses the inverse of the world matrix.
    if (!ToGlobal)
        m.SetInverse(m);
    // Pixels are multiplied by 20 into twips before the transform and divided by 20 on the way
    // back.
    GPointF p = m.Transform(GPointF(float(x.ToNumber(fn.Env) * 20), float(y.ToNumber(fn.Env) * 20)));
    point->SetMemberRaw(sc, xName, GASValue(double(p.x) / 20));
    point->SetMemberRaw(sc, yName, GASValue(double(p.y) / 20));
}

bool IsPoint(const GRectF& r)
{
    return r.Left == r.Right && r.Top == r.Bottom;
}

void HitTest(const GASFnCall& fn)
{
    // Set to false first, so every early return answers false.
    fn.Result->SetBool(false);
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 1)
        return;
    GRectF own = s->GetBounds(GMatrix2D());
    // A clip whose bounds shrink to a point never hits anything.
    if (IsPoint(own))
        return;
    if (fn.NArgs >= 2) {
        // The stage point, in pixels times 20, is carried through the inverse level matrix into
        // the clip's local space.
        GPointF p(float(fn.Arg(0).ToNumber(fn.Env) * 20), float(fn.Arg(1).ToNumber(fn.Env) * 20));
        GMatrix2D inverse = s->GetLevelMatrix();
        inverse.SetInverse(inverse);
        GPointF local = inverse.Transform(p);
        UByte flags = 0;
        if (fn.NArgs >= 3 && fn.Arg(2).ToBool(fn.Env))
            flags |= GMvCharacter::PointTest_Shape;
        if (fn.NArgs >= 4 && fn.Arg(3).ToBool(fn.Env))
            flags |= GMvCharacter::PointTest_VisibleOnly;
        // Under a scale-9 grid the bounds do not say where the clip is drawn:
        // its content is asked at once.
        if (s->GetFlags() & GMvCharacter::Flag_Scale9GridExists) {
            fn.Result->SetBool(s->PointTestLocal(local, flags));
            return;
        }
        // The bounding box is tested first; the shape flag adds an exact test only for points
        // inside it.
        bool inside = local.x >= own.Left && local.x <= own.Right && local.y >= own.Top && local.y <= own.Bottom;
        fn.Result->SetBool(inside && (!(flags & GMvCharacter::PointTest_Shape) || s->PointTestLocal(local, flags)));
        return;
    }
    GMvASCharacter* target = ClipArgument(fn);
    if (!target)
        return;
    GRectF other = target->GetBounds(GMatrix2D());
    if (IsPoint(other))
        return;
    // Two clips hit when their world-space enclosing rectangles overlap, with touching edges
    // counting as a hit.
    GRectF a = Enclose(s->GetWorldMatrix(), own), b = Enclose(target->GetWorldMatrix(), other);
    fn.Result->SetBool(a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom);
}

void AttachMovie(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 3)
        return;
    // The arguments are export name, instance name and depth, plus an init object when exactly
    // four are given.
    GString exportName(fn.Arg(0).ToString(fn.Env).ToCStr());
    GMvMovieDefImpl* def = s->GetResourceMovieDef();
    GMvResourceBindData bound;
    if (!def || !def->GetExportedResource(&bound, exportName)) {
        s->LogScriptWarning("Error: %s.attachMovie() failed - export name \"%s\" is not found.\n",
                            s->GetName().ToCStr(), exportName.ToCStr());
        return;
    }
    // Adopt takes over the reference the look-up stored in bound.
    GPtr<GMvResource> resource = GPtr<GMvResource>::Adopt(bound.pResource);
    if (!resource->IsCharacterDef()) {
        s->LogScriptWarning("Error: %s.attachMovie() failed - \"%s\" is not a movieclip.\n", s->GetName().ToCStr(),
                            exportName.ToCStr());
        return;
    }
    int depth = 0;
    // The warning prints the already-offset depth, which may be the wrapped value.
    if (!DisplayDepth(fn, 2, &depth)) {
        s->LogScriptWarning("Error: %s.attachMovie(\"%s\") failed - depth (%d) must be >= 0\n",
                            s->GetName().ToCStr(), exportName.ToCStr(), depth);
        return;
    }
    GMvCharPosInfo pos(UInt32(static_cast<GMvCharacterDef*>(resource.GetPtr())->GetId()), depth);
    GMvSprite::AddParams params;
    params.pInitObject = fn.NArgs == 4 ? fn.Arg(3).ToObjectInterface(fn.Env) : nullptr;
    // The export may come from an imported movie, whose ids are not this
    // movie's: the clip is made from the definition the look-up found.
    params.pDef = static_cast<GMvCharacterDef*>(resource.GetPtr());
    params.pDefBinding = bound.pBinding;
    GPtr<GMvSprite> keep(s);
    GMvCharacter* ch = s->AddDisplayObject(pos, GString(fn.Arg(1).ToString(fn.Env).ToCStr()), params);
    // The new clip is returned only to SWF 6 and above.
    if (ch && ch->ToASCharacter() && s->GetVersion() >= 6)
        fn.Result->SetCharacter(ch->ToASCharacter());
}

void DuplicateMovieClip(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 2)
        return;
    int depth = 0;
    if (!DisplayDepth(fn, 1, &depth))
        return;
    // An init object is taken only when exactly three arguments are given.
    GASObjectInterface* init = fn.NArgs == 3 ? fn.Arg(2).ToObjectInterface(fn.Env) : nullptr;
    GPtr<GMvSprite> keep(s);
    GMvASCharacter* copy = s->CloneDisplayObject(fn.Arg(0).ToString(fn.Env), depth, init);
    if (copy && s->GetVersion() >= 6)
        fn.Result->SetCharacter(copy);
}

void RemoveMovieClip(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s)
        return;
    // A clip at a negative script depth, meaning a display depth below 16384, is not removed.
    if (s->GetDepth() < ScriptDepthOffset) {
        s->LogScriptWarning("%s.removeMovieClip() failed - depth must be >= 0\n", s->GetName().ToCStr());
        return;
    }
    GPtr<GMvSprite> keep(s);
    s->RemoveDisplayObject();
}

// The name is argument 0 and the script depth is argument 1; a refused depth creates nothing.
GMvCharacter* CreateBuiltin(const GASFnCall& fn, GMvSprite* s, UInt32 id)
{
    int depth = 0;
    if (!DisplayDepth(fn, 1, &depth))
        return nullptr;
    GMvCharPosInfo pos(id, depth);
    return s->AddDisplayObject(pos, GString(fn.Arg(0).ToString(fn.Env).ToCStr()), GMvSprite::AddParams());
}

void CreateEmptyMovieClip(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 2)
        return;
    GPtr<GMvSprite> keep(s);
    if (GMvCharacter* ch = CreateBuiltin(fn, s, GMvCharacterDef::CharId_EmptyMovieClip))
        if (GMvASCharacter* as = ch->ToASCharacter())
            fn.Result->SetCharacter(as);
}

void CreateTextField(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    // Besides name and depth, the call needs x, y, width and height, which are set after creation.
    if (!s || fn.NArgs < 6)
        return;
    GPtr<GMvSprite> keep(s);
    GMvCharacter* ch = CreateBuiltin(fn, s, GMvCharacterDef::CharId_EmptyTextField);
    GMvASCharacter* field = ch ? ch->ToASCharacter() : nullptr;
    if (!field)
        return;
    static const int Members[4] = {0, 1, 8, 9};  // _x, _y, _width, _height
    for (int i = 0; i < 4; ++i)
        field->SetStandardMember(Members[i], GASValue(fn.Arg(2 + i).ToNumber(fn.Env)), false);
    fn.Result->SetCharacter(field);
}

void GetDepth(const GASFnCall& fn)
{
    // For example, display depth 16384 reads as 0 and 16383 as -1.
    if (GMvASCharacter* ch = ThisCharacter(fn))
        fn.Result->SetInt(ch->GetDepth() - ScriptDepthOffset);
}

void SwapDepths(const GASFnCall& fn)
{
    GMvASCharacter* ch = ThisCharacter(fn);
    GMvASCharacter* parent = ch ? ch->GetParent() : nullptr;
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    // Swapping needs a sprite parent, whose display list holds both depths.
    if (!parentSprite || fn.NArgs < 1)
        return;
    int depth = 0;
    GMvASCharacter* other = nullptr;
    const GASValue& arg = fn.Arg(0);
    // A number is a script depth. Anything else must resolve to a sibling other than the character
    // itself, whose depth is used.
    if (arg.IsNumber()) {
        if (!DisplayDepth(fn, 0, &depth))
            return;
    } else {
        // A clip resolves the path from itself, as its own scripts would.
        GMvSprite* self = ch->ToSprite();
        GASEnvironment* env = self && self->GetASEnvironment() ? self->GetASEnvironment() : fn.Env;
        other = env->FindTargetByValue(arg);
        if (!other || other == ch || other->GetParent() != parent)
            return;
        depth = other->GetDepth();
    }
    GPtr<GMvASCharacter> keep(ch);
    // The character, and the other one when the swap succeeds and it differs from ch, stop
    // accepting animation moves.
    ch->SetAcceptAnimMoves(false);
    if (parentSprite->GetDisplayList().SwapDepths(ch->GetDepth(), depth)) {
        parentSprite->SetDirtyFlag();
        if (GMvCharacter* swapped = other ? other : parentSprite->GetDisplayList().GetCharacterAtDepth(depth))
            if (swapped != ch)
                swapped->SetAcceptAnimMoves(false);
    }
}

void GetNextHighestDepth(const GASFnCall& fn)
{
    // The largest display depth in use minus 16383, clamped at 0. For example, 16390 gives 7, and
    // 100 gives 0.
    if (GMvSprite* s = ThisSprite(fn))
        fn.Result->SetInt(std::max(0, s->GetDisplayList().GetLargestDepthInUse() - (ScriptDepthOffset - 1)));
}

void GetInstanceAtDepth(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 1)
        return;
    // GetCharacterAtScriptDepth takes the script depth as given; no offset is applied here.
    if (GMvASCharacter* ch = s->GetCharacterAtScriptDepth(fn.Arg(0).ToInt32(fn.Env)))
        fn.Result->SetCharacter(ch);
}

void GetSWFVersion(const GASFnCall& fn)
{
    if (GMvSprite* s = ThisSprite(fn))
        fn.Result->SetInt(SInt32(s->GetVersion()));
}

void StartDrag(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr;
    if (!root)
        return;
    GMvMovieRoot::DragState drag;
    drag.pCharacter = s;
    drag.LockCenter = fn.NArgs > 0 && fn.Arg(0).ToBool(fn.Env);
    // The bounds are used only when all four are given, converted from pixels to twips.
    if (fn.NArgs >= 5) {
        drag.Bound = true;
        drag.BoundLeft = float(fn.Arg(1).ToNumber(fn.Env) * 20);
        drag.BoundTop = float(fn.Arg(2).ToNumber(fn.Env) * 20);
        drag.BoundRight = float(fn.Arg(3).ToNumber(fn.Env) * 20);
        drag.BoundBottom = float(fn.Arg(4).ToNumber(fn.Env) * 20);
    }
    // Worked example: with the clip origin at (100,100) in the parent's space and the mouse at
    // (120,110), the stored delta is (-20,-10).
    if (!drag.LockCenter) {
        // Keep the grip: the clip's origin stays this far from the mouse.
        GMatrix2D parentWorld = s->GetParent() ? s->GetParent()->GetWorldMatrix() : GMatrix2D();
        parentWorld.SetInverse(parentWorld);
        GPointF mouse = parentWorld.Transform(root->GetMousePosition(0));
        drag.CenterDeltaX = s->GetMatrix().M[0][2] - mouse.x;
        drag.CenterDeltaY = s->GetMatrix().M[1][2] - mouse.y;
    }
    root->SetDragState(drag);
}

void StopDrag(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr)
        root->StopDrag();
}

// The method is argument 1, compared without case: "get" gives 1, "post" gives 2, anything else or
// a missing argument gives 0.
int LoadMethod(const GASFnCall& fn)
{
    if (fn.NArgs < 2)
        return 0;
    GString method(fn.Arg(1).ToString(fn.Env).ToCStr());
    if (GString::CompareNoCase(method.ToCStr(), "get") == 0)
        return 1;
    if (GString::CompareNoCase(method.ToCStr(), "post") == 0)
        return 2;
    return 0;
}

void LoadMovie(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr;
    if (!root || fn.NArgs < 1)
        return;
    // The last argument false makes this a movie load; loadVariables passes true, and unloadMovie
    // passes an empty URL.
    root->AddLoadQueueEntryForCharacter(s, fn.Arg(0).ToString(fn.Env).ToCStr(), LoadMethod(fn), false);
}

void UnloadMovie(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr)
        root->AddLoadQueueEntryForCharacter(s, "", 0, false);
}

void LoadVariables(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr;
    if (!root || fn.NArgs < 1)
        return;
    root->AddLoadQueueEntryForCharacter(s, fn.Arg(0).ToString(fn.Env).ToCStr(), LoadMethod(fn), true);
}

// A one-frame image movie around the bitmap's image, held by an empty clip
// that takes the depth (SWF 8 and above).
void AttachBitmap(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    GMvMovieRoot* root = s ? s->GetMovieRoot() : nullptr;
    // Does nothing below SWF 8 or with fewer than two arguments.
    if (!root || s->GetVersion() < 8 || fn.NArgs < 2)
        return;
    GASObject* obj = fn.Arg(0).ToObject(fn.Env);
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_BitmapData) {
        s->LogScriptWarning("Error: %s.attachBitmap() failed - the argument is not a BitmapData.\n",
                            s->GetName().ToCStr());
        return;
    }
    GMvImageResource* image = static_cast<GASBitmapData*>(obj)->GetImage();
    if (!image) {
        s->LogScriptWarning("Error: %s.attachBitmap() failed - no image set in BitmapData.\n", s->GetName().ToCStr());
        return;
    }
    int depth = 0;
    if (!DisplayDepth(fn, 1, &depth)) {
        s->LogScriptWarning("Error: %s.attachBitmap() failed - depth (%d) must be >= 0\n", s->GetName().ToCStr(),
                            depth);
        return;
    }
    // Smoothing is argument 3, so it needs at least four arguments.
    bool smoothing = fn.NArgs >= 4 && fn.Arg(3).ToBool(fn.Env);
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(root->CreateImageMovieDef(image, smoothing, ""));
    if (!def)
        return;
    GPtr<GMvSprite> keep(s);
    // The holder is an empty-clip sprite under s, built on the image movie's definition. Character
    // 1 is placed into it at depth 1, and the holder is then placed into s at the requested depth.
    GPtr<GMvSprite> holder = GPtr<GMvSprite>::Adopt(
        new GMvSprite(def->GetDataDef(), def, root, s, GMvCharacterDef::CharId_EmptyMovieClip, true));
    holder->AddDisplayObject(GMvCharPosInfo(1, 1), GString(), GMvSprite::AddParams());
    holder->SetCreateFrame(s->GetCurrentFrame());
    s->ReplaceDisplayObject(GMvCharPosInfo(GMvCharacterDef::CharId_EmptyMovieClip, depth), holder, GString());
}

// A clip or a path masks this clip; null, or anything that names no clip,
// takes the mask away.
void SetMask(const GASFnCall& fn)
{
    GMvSprite* s = ThisSprite(fn);
    if (!s || fn.NArgs < 1)
        return;
    const GASValue& arg = fn.Arg(0);
    // A character or a path string selects the mask. Any other value, or a path that finds
    // nothing, leaves target null, and the mask is removed.
    GMvASCharacter* target = nullptr;
    if (arg.IsCharacter())
        target = arg.ToASCharacter(fn.Env);
    else if (arg.IsString())
        target = fn.Env->FindTarget(arg.ToString(fn.Env));
    GPtr<GMvSprite> keep(s);
    s->SetMask(target ? target->ToSprite() : nullptr);
}

}  // namespace

// Without this, the environment's target is used if it is a sprite. With this, only sprite objects
// qualify; any other object yields null.
GMvSprite* GMv_MovieClipMethodThis(const GASFnCall& fn)
{
    if (!fn.ThisPtr) {
        GMvASCharacter* target = fn.Env ? fn.Env->GetTarget() : nullptr;
        return target ? target->ToSprite() : nullptr;
    }
    if (fn.ThisPtr->GetObjectType() != GASObjectInterface::ObjectType_Sprite)
        return nullptr;
    return static_cast<GMvASCharacter*>(fn.ThisPtr)->ToSprite();
}

void GMv_InstallMovieClipMethods(GASMovieClipProto* proto, const GASStringContext* sc)
{
    // The table ends with a null pair. DontEnum keeps these methods out of for-in enumeration.
    static const GASObject::NameFunction methods[] = {
        {"play", Play},
        {"stop", Stop},
        {"gotoAndStop", GotoAnd<GMvSprite::State_Stopped>},
        {"gotoAndPlay", GotoAnd<GMvSprite::State_Playing>},
        {"nextFrame", NextFrame},
        {"prevFrame", PrevFrame},
        {"getBytesLoaded", GetBytesLoaded},
        {"getBytesTotal", GetBytesTotal},
        {"getBounds", GetBounds},
        {"localToGlobal", CarryPoint<true>},
        {"globalToLocal", CarryPoint<false>},
        {"hitTest", HitTest},
        {"attachBitmap", AttachBitmap},
        {"attachMovie", AttachMovie},
        {"duplicateMovieClip", DuplicateMovieClip},
        {"removeMovieClip", RemoveMovieClip},
        {"createEmptyMovieClip", CreateEmptyMovieClip},
        {"createTextField", CreateTextField},
        {"getDepth", GetDepth},
        {"swapDepths", SwapDepths},
        {"getNextHighestDepth", GetNextHighestDepth},
        {"getInstanceAtDepth", GetInstanceAtDepth},
        {"getSWFVersion", GetSWFVersion},
        {"startDrag", StartDrag},
        {"stopDrag", StopDrag},
        {"setMask", SetMask},
        {"loadMovie", LoadMovie},
        {"unloadMovie", UnloadMovie},
        {"loadVariables", LoadVariables},
        {nullptr, nullptr},
    };
    proto->InitFunctionMembers(sc, methods, GASPropFlags::PropFlag_DontEnum);
    // useHandCursor defaults to true and can be neither enumerated nor deleted.
    proto->SetMemberRaw(sc, sc->CreateConstString("useHandCursor"), GASValue(true),
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

// Gives getDepth's rule for this, including buttons and text fields, to callers outside this file.
void GMv_MovieClipGetDepth(const GASFnCall& fn)
{
    GetDepth(fn);
}
