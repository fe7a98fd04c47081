// Base of everything on a movie's display list: one instance of a character
// definition, placed at a depth of a parent sprite with its own matrix,
// colour transform and morph ratio.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvEventId.h"

class GMvASCharacter;
class GMvCharacterDef;
class GMvDisplayContext;
class GMvLog;
class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvSprite;

class GMvCharacter : public GRefCountBase<GMvCharacter>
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

    // Matrix and colour transform from this character's space to the root's:
    // the chain of placements up through the parents.
    GMatrix2D GetWorldMatrix() const;
    GCxform GetWorldCxform() const;

    virtual void OnCxformChanged() {}
    virtual const GString& GetName() const;
    virtual bool GetVisible() const { return true; }
    virtual int GetBlendMode() const { return 0; }
    virtual bool GetAcceptAnimMoves() const { return true; }
    virtual void SetAcceptAnimMoves(bool) {}
    virtual void SetBlendMode(int) {}
    virtual void SetName(const GString&) {}
    virtual GRectF GetBounds(const GMatrix2D&) const { return GRectF(0, 0, 0, 0); }
    // Draws the character in a display pass; characters that show nothing
    // draw nothing.
    virtual void Display(GMvDisplayContext&) {}
    virtual GMvMovieRoot* GetMovieRoot() const;
    virtual GMvCharacterDef* GetCharacterDef() const = 0;
    virtual GMvMovieDefImpl* GetResourceMovieDef() const;
    virtual GMvSprite* GetLevelMovie(int level) const;
    virtual GMvSprite* GetASRootMovie() const;
    virtual void Restart() {}
    // Advances the timeline (when nextFrame) and the children; framePos is
    // how far the movie is between two frames, in [0, 1).
    virtual void AdvanceFrame(bool nextFrame, float framePos) { (void)nextFrame; (void)framePos; }
    virtual bool OnEvent(const GMvEventId&) { return false; }
    virtual void OnEventLoad() { OnEvent(GMvEventId(GMvEventId::Event_Load)); }
    virtual void OnEventUnload();
    virtual GMvLog* GetLog() const;
    virtual bool IsVerboseAction() const;
    virtual int GetObjectType() const { return Object_Character; }
    virtual bool IsUsedAsMask() const { return false; }
    virtual void SetFontStateChangeBits(UByte) {}
    virtual UByte GetFontStateChangeBits() const { return 0; }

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
// static text): bounds come from the definition.
class GMvGenericCharacter : public GMvCharacter
{
public:
    GMvGenericCharacter(GMvCharacterDef* def, GMvASCharacter* parent, int id) : GMvCharacter(parent, id), pDef(def) {}
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    GRectF GetBounds(const GMatrix2D& m) const override;

private:
    GMvCharacterDef* pDef;  // the movie definition keeps it alive
};
