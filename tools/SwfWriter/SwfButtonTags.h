#pragma once
// Bodies of the button tags: DefineButton2 with its state records and its
// condition actions (actions run on mouse transitions or on a key), and
// DefineButton with its records and the actions of a release.
#include "tools/SwfWriter/SwfTagWriter.h"

namespace qv { namespace swf {

// One character shown in some of the button's states.
struct ButtonRecord {
    enum State : uint8_t { Up = 0x01, Over = 0x02, Down = 0x04, HitTest = 0x08 };
    uint8_t states = Up;
    uint16_t characterId = 0;
    uint16_t depth = 1;
    Matrix matrix;
    Cxform cxform;  // written with alpha (DefineButton2 only)
    int blendMode = -1;  // written (state flag 0x20) when 0 or more
};

// Actions run on the transitions set in `conditions` (BUTTONCONDACTION's
// 16 bits: the first byte's transitions, then the key code and the last
// transition), or on the key `keyCode` (1-127, 0 for none).
struct ButtonCondAction {
    enum Transition : uint16_t {
        IdleToOverUp = 0x0100, OverUpToIdle = 0x0200, OverUpToOverDown = 0x0400, OverDownToOverUp = 0x0800,
        OverDownToOutDown = 0x1000, OutDownToOverDown = 0x2000, OutDownToIdle = 0x4000, IdleToOverDown = 0x8000,
        OverDownToIdle = 0x0001,
        Press = OverUpToOverDown, Release = OverDownToOverUp,
    };
    uint16_t conditions = Release;
    uint8_t keyCode = 0;
    Bytes actions;  // assembled actions, ending with ActionEnd
};

namespace tags {
Bytes DefineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                    const std::vector<ButtonCondAction>& actions, bool trackAsMenu = false);
// `actions` run when the mouse is released over the button.
Bytes DefineButton(uint16_t id, const std::vector<ButtonRecord>& records, const Bytes& actions);
}  // namespace tags

}}  // namespace qv::swf
