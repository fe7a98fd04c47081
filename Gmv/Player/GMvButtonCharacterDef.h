// Button definitions (DefineButton, DefineButton2): the records that place
// one character in some of the four states (up, over, down, hit test), and
// the condition actions that run on state transitions and key presses.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvButtonDefBase.h"

#include <vector>

class GASActionBufferData;
class GMvLoadProcess;

class GMvButtonCharacterDef : public GMvButtonDefBase
{
public:
    // A record's states (not the file's bit order).
    enum StateBits : UByte { State_HitTest = 1, State_Down = 2, State_Over = 4, State_Up = 8 };
    // Conditions of a condition-action record: transitions in the low bits,
    // the key code of a key press in bits 9 to 15.
    enum Conditions : UInt32
    {
        Cond_IdleToOverUp = 0x0001,        // roll over
        Cond_OverUpToIdle = 0x0002,        // roll out
        Cond_OverUpToOverDown = 0x0004,    // press
        Cond_OverDownToOverUp = 0x0008,    // release
        Cond_OverDownToOutDown = 0x0010,   // drag out
        Cond_OutDownToOverDown = 0x0020,   // drag over
        Cond_OutDownToIdle = 0x0040,       // release outside
        Cond_KeyPressShift = 9,
    };

    struct ButtonRecord
    {
        GMatrix2D Matrix;
        GCxform Cxform;
        UInt32 CharacterId = CharId_Invalid;
        int Depth = 0;
        int BlendMode = 0;
        UByte States = 0;
    };
    struct ButtonAction
    {
        UInt32 Conditions = 0;
        std::vector<GPtr<GASActionBufferData>> Actions;
    };

    GMvButtonCharacterDef();
    ~GMvButtonCharacterDef() override;

    // The body after the button id, for tag 7 or 34.
    void Read(GMvLoadProcess* p, int tagType);

    bool IsTrackAsMenu() const { return TrackAsMenu; }
    // Sorted by depth; equal depths keep their file order.
    const std::vector<ButtonRecord>& GetRecords() const { return Records; }
    const std::vector<ButtonAction>& GetActions() const { return Actions; }

private:
    // False at the terminating record.
    bool ReadRecord(GMvLoadProcess* p, bool withCxform, ButtonRecord* record);
    void ReadActions(GMvLoadProcess* p, UInt32 conditions);
    void InsertRecord(const ButtonRecord& record);

    bool TrackAsMenu = false;
    std::vector<ButtonRecord> Records;
    std::vector<ButtonAction> Actions;
};

// Installs the loaders of DefineButton and DefineButton2.
bool GMv_RegisterButtonTagLoaders();
