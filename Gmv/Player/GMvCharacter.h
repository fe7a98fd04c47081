// Base of everything on a movie's display list: one instance of a character
// definition, placed at a depth of a parent sprite with its own matrix,
// colour transform and morph ratio.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvEventId.h"

class GMvASCharacter;
class GMvCharacterDef;
class GMvDisplayContext;
class GMvFilterList;
class GMvFontManager;
class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvScale9GridInfo;
class GMvSprite;
class GASEnvironment;

class GMvCharacter : public GRefCountBase<GMvCharacter>, public GMvLogBase<GMvCharacter>
{
public:
    enum CharFlags : UByte
    {
        Flag_Scale9GridExists = 0x01,
        Flag_TopmostLevel = 0x02,
        Flag_HitTestMiss = 0x04,
        Flag_HitTestHit = 0x08,
        // Its parent's display list let it go (set by OnEventUnload); it
        // lives on only while something still holds it.
        Flag_Removed = 0x10,
    };
    // Flags of PointTestLocal.
    enum PointTestFlags : UByte
    {
        PointTest_Shape = 0x01,        // the shapes, not only their bounds
        PointTest_VisibleOnly = 0x02,  // invisible characters are not hit
    };
    enum ObjectType
    {
        Object_Character = 1,
        Object_Sprite = 2,
        Object_Button = 3,
        Object_TextField = 4,
    };

    GMvCharacter(GMvASCharacter* parent, int id);
    ~GMvCharacter() override;

    int GetId() const { return Id; }
    int GetDepth() const { return Depth; }
    void SetDepth(int d) { Depth = d; }
    unsigned GetCreateFrame() const { return CreateFrame; }
    void SetCreateFrame(unsigned f) { CreateFrame = f; }
    float GetRatio() const { return Ratio; }
    void SetRatio(float r) { Ratio = r; }
    GMvASCharacter* GetParent() const { return pParent; }
    void SetParent(GMvASCharacter* p) { pParent = p; }
    // Called as the parent's display list lets the character go: the
    // character keeps that parent alive from then on, so that its unload
    // handler, run from the queue, and scripts that still hold it read a
    // live _parent even once the parent has been removed too.
    void HoldParentAfterRemoval();
    const GCxform& GetCxform() const { return ColorTransform; }
    void SetCxform(const GCxform& cx)
    {
        ColorTransform = cx;
        OnCxformChanged();
    }
    const GMatrix2D& GetMatrix() const { return Matrix; }
    void SetMatrix(const GMatrix2D& m) { Matrix = m; }
    UInt16 GetClipDepth() const { return ClipDepth; }
    void SetClipDepth(UInt16 d) { ClipDepth = d; }
    UByte GetFlags() const { return Flags; }
    void SetFlag(UByte bit, bool on) { Flags = on ? UByte(Flags | bit) : UByte(Flags & ~bit); }

    // Matrix and colour transform from this character's space to the root's:
    // the chain of placements up through the parents.
    GMatrix2D GetWorldMatrix() const;
    GCxform GetWorldCxform() const;

    // The first blend mode above "layer" up the parents, else the top-most
    // ancestor's.
    int GetActiveBlendMode() const;
    // The grid situation of the nearest ancestor with a scale-9 grid, with
    // the matrices from this character up to it; null when there is none.
    GPtr<GMvScale9GridInfo> CreateScale9GridInfo(float pixelScale) const;
    // The last shape test at a point (drawing changes invalidate it).
    bool IsHitTestCached(const GPointF& point, bool* hit) const;
    void SetHitTestCache(const GPointF& point, bool hit);
    void InvalidateHitTestCache() { Flags &= UByte(~(Flag_HitTestMiss | Flag_HitTestHit)); }
    bool IsRemoved() const { return (Flags & Flag_Removed) != 0; }
    // The movie root's changed-since-display flag.
    void SetDirtyFlag();
    // SWF version of the resource movie definition.
    unsigned GetVersion() const;

    virtual void OnCxformChanged() {}
    virtual const GString& GetName() const;
    virtual bool GetVisible() const { return true; }
    virtual int GetBlendMode() const { return 0; }
    virtual bool GetAcceptAnimMoves() const { return true; }
    virtual void SetAcceptAnimMoves(bool) {}
    virtual void SetBlendMode(int) {}
    virtual void SetFilters(GMvFilterList*) {}
    virtual void SetName(const GString&) {}
    virtual GRectF GetBounds(const GMatrix2D&) const { return GRectF(0, 0, 0, 0); }
    // Bounds of the visible geometry, or of the rectangles the geometry was
    // made from, under m; empty (0, 0, 0, 0) when there is none.
    virtual GRectF GetRectBounds(const GMatrix2D&) const { return GRectF(0, 0, 0, 0); }
    // Whether a point in the character's own coordinates hits it.
    virtual bool PointTestLocal(const GPointF&, UByte flags)
    {
        (void)flags;
        return false;
    }
    // The character that takes the mouse at a point of the parent's
    // coordinates, or null; testAll takes any hit, not only buttons.
    virtual GMvCharacter* GetTopMostMouseEntity(const GPointF&, bool testAll, const GMvASCharacter* ignore)
    {
        (void)testAll;
        (void)ignore;
        return nullptr;
    }
    // The character's own scale-9 grid (its coordinates), or null.
    virtual bool GetScale9Grid(GRectF* grid) const
    {
        (void)grid;
        return false;
    }
    virtual void PropagateScale9GridExists() {}
    // Draws the character in a display pass; characters that show nothing
    // draw nothing.
    virtual void Display(GMvDisplayContext&) {}
    virtual GMvMovieRoot* GetMovieRoot() const;
    virtual GMvCharacterDef* GetCharacterDef() const = 0;
    virtual GMvMovieDefImpl* GetResourceMovieDef() const;
    // The font lookup of the movie this character belongs to: the parent's,
    // up to the clip that holds its movie definition's node.
    virtual GMvFontManager* GetFontManager() const;
    virtual GMvSprite* GetLevelMovie(int level) const;
    virtual GMvSprite* GetASRootMovie() const;
    // The environment code of this character runs in: the nearest sprite's.
    virtual GASEnvironment* GetASEnvironment();
    virtual void Restart() {}
    // Advances the timeline (when nextFrame) and the children; framePos is
    // how far the movie is between two frames, in [0, 1).
    virtual void AdvanceFrame(bool nextFrame, float framePos) { (void)nextFrame; (void)framePos; }
    virtual bool OnEvent(const GMvEventId&) { return false; }
    virtual void OnEventLoad() { OnEvent(GMvEventId(GMvEventId::Event_Load)); }
    virtual void OnEventUnload();
    virtual bool OnKeyEvent(const GMvEventId& id, int* keyState)
    {
        (void)keyState;
        UpdateKeyListeners(id);
        return OnEvent(id);
    }
    // A typed character for the focused character (edit text takes it).
    virtual bool OnCharEvent(UInt32 wcharCode) { (void)wcharCode; return false; }
    // Wheel steps for the character under the mouse.
    virtual bool OnMouseWheelEvent(int delta) { (void)delta; return false; }
    virtual void PropagateMouseEvent(const GMvEventId& id) { OnEvent(id); }
    virtual void PropagateKeyEvent(const GMvEventId& id, int* keyState) { OnKeyEvent(id, keyState); }
    // Gives the key of a key event to the keyboard state's listeners (the Key
    // object's getCode and getAscii) before this character's handlers run.
    void UpdateKeyListeners(const GMvEventId& id) const;
    virtual GMvLog* GetLog() const;
    virtual bool IsVerboseAction() const;
    virtual int GetObjectType() const { return Object_Character; }
    virtual bool IsUsedAsMask() const { return false; }
    virtual void SetFontStateChangeBits(UByte) {}
    virtual UByte GetFontStateChangeBits() const { return 0; }
    // Action errors are written unless the movie suppresses them.
    bool WantsScriptWarnings() const override;
    bool IsVerboseParse() const { return false; }

    bool IsASCharacter() const { return GetObjectType() >= Object_Sprite && GetObjectType() <= 5; }
    GMvASCharacter* ToASCharacter();
    GMvSprite* ToSprite();

private:
    int Id;
    int Depth = -1;
    unsigned CreateFrame = 0;
    float Ratio = 0;
    GMvASCharacter* pParent;  // not owning: the parent holds us
    GPtr<GMvCharacter> pParentLeft;  // owning, once the parent let us go
    GCxform ColorTransform;
    GMatrix2D Matrix;
    GPointF HitTestPoint{0, 0};
    UInt16 ClipDepth = 0;
    UByte Flags = 0;
};

// An instance of a definition with no script face (shapes, morph shapes,
// static text): bounds come from the definition.
class GMvGenericCharacter : public GMvCharacter
{
public:
    GMvGenericCharacter(GMvCharacterDef* def, GMvASCharacter* parent, int id) : GMvCharacter(parent, id), pDef(def) {}
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    GRectF GetBounds(const GMatrix2D& m) const override;
    GRectF GetRectBounds(const GMatrix2D& m) const override;
    bool PointTestLocal(const GPointF& point, UByte flags) override;
    GMvCharacter* GetTopMostMouseEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore) override;
    void Display(GMvDisplayContext& context) override;

private:
    GMvCharacterDef* pDef;  // the movie definition keeps it alive
};
