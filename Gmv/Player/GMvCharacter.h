// Base of everything on a movie's display list: one instance of a character
// definition, placed at a depth of a parent sprite with its own matrix,
// colour transform and morph ratio, and the virtual interface through which
// the movie root and sprites display, advance, hit-test and notify it.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvEventId.h"

class GMvASCharacter;
class GMvCharacterDef;
class GMvDisplayContext;
class GMvFilterList;
class GMvMovieDefImpl;
class GMvMovieRoot;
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

    // The product of every ancestor's matrix and this one's (this applied
    // first), the level root's included; likewise for the colour transform.
    GMatrix2D GetWorldMatrix() const;
    GCxform GetWorldCxform() const;
    // The first blend mode above "layer" up the parents, else the top-most
    // ancestor's.
    int GetActiveBlendMode() const;
    // SWF version of the resource movie definition.
    unsigned GetVersion() const;
    // Sets the movie's changed-since-last-display flag.
    void SetDirtyFlag() const;

    // Hit-test cache of the last point tested.
    bool IsHitTestCached(float x, float y) const;
    void SetHitTestCache(float x, float y, bool hit);
    void InvalidateHitTestCache() { Flags &= UByte(~(Flag_HitTestHit | Flag_HitTestMiss)); }

    virtual void OnCxformChanged() {}
    virtual const GString& GetName() const;
    virtual bool GetVisible() const { return true; }
    virtual int GetBlendMode() const { return 0; }
    virtual bool GetAcceptAnimMoves() const { return true; }
    virtual void SetAcceptAnimMoves(bool) {}
    virtual void SetBlendMode(int) {}
    virtual void SetFilters(GMvFilterList*) {}
    virtual void SetName(const GString&) {}
    // Bounds in the space the matrix maps to; empty for characters without shape.
    virtual GRectF GetBounds(const GMatrix2D&) const { return GRectF(0, 0, 0, 0); }
    virtual GRectF GetRectBounds(const GMatrix2D& m) const { return GetBounds(m); }
    virtual bool PointTestLocal(const GPointF&, bool testShape) const { return false; }
    virtual GMvCharacter* GetTopMostMouseEntity(const GPointF&, bool testAll, const GMvSprite* ignored)
    {
        return nullptr;
    }
    virtual void PropagateScale9GridExists() {}
    virtual GMvMovieRoot* GetMovieRoot() const;
    virtual GMvCharacterDef* GetCharacterDef() const = 0;
    virtual GMvMovieDefImpl* GetResourceMovieDef() const;
    virtual GMvSprite* GetLevelMovie(int level) const;
    virtual GMvSprite* GetASRootMovie() const;
    // The environment code of this character runs in: the nearest sprite's.
    virtual GASEnvironment* GetASEnvironment();
    // Draws the character in a display pass; characters that show nothing
    // draw nothing.
    virtual void Display(GMvDisplayContext&) {}
    virtual void Restart() {}
    // Advances the timeline (when nextFrame) and the children; framePos is
    // how far the movie is between two frames, in [0, 1).
    virtual void AdvanceFrame(bool nextFrame, float framePos) { (void)nextFrame; (void)framePos; }
    virtual bool OnEvent(const GMvEventId&) { return false; }
    virtual void OnEventLoad() { OnEvent(GMvEventId(GMvEventId::Event_Load)); }
    virtual void OnEventUnload();
    virtual bool OnKeyEvent(const GMvEventId& id, int* keyState) { return OnEvent(id); }
    virtual void PropagateMouseEvent(const GMvEventId& id) { OnEvent(id); }
    virtual void PropagateKeyEvent(const GMvEventId& id, int* keyState) { OnKeyEvent(id, keyState); }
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
    GCxform ColorTransform;
    GMatrix2D Matrix;
    GPointF HitTestPoint{0, 0};
    UInt16 ClipDepth = 0;
    UByte Flags = 0;
};

// An instance of a definition with no script face (shapes, morph shapes,
// static text): bounds, hit tests and display come from the definition.
class GMvGenericCharacter : public GMvCharacter
{
public:
    GMvGenericCharacter(GMvCharacterDef* def, GMvASCharacter* parent, int id) : GMvCharacter(parent, id), pDef(def) {}
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    GRectF GetBounds(const GMatrix2D& m) const override;

private:
    GMvCharacterDef* pDef;  // the movie definition keeps it alive
};
