// GMvState: base of the installable states of the movie player (log,
// translator, file opener, JPEG and zlib support, ...). A state carries its
// type code, fixed at construction; states are shared between threads.
// The state bags that hold them belong to the loader.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

class GMvState : public GRefCountBase<GMvState>
{
public:
    enum StateType
    {
        State_None = 0,
        State_RenderConfig = 1,
        State_Translator = 3,
        State_Log = 4,
        State_ImageLoader = 5,
        State_ActionControl = 6,
        State_UserEventHandler = 7,
        State_FSCommandHandler = 8,
        State_ExternalInterface = 9,
        State_FileOpener = 10,
        State_URLBuilder = 11,
        State_ImageCreator = 12,
        State_ParseControl = 13,
        State_ProgressHandler = 14,
        State_ImportVisitor = 15,
        State_FontPackParams = 16,
        State_FontCacheManager = 17,
        State_FontLib = 18,
        State_FontProvider = 19,
        State_FontMap = 20,
        State_GradientParams = 21,
        State_TaskManager = 22,
        State_TextClipboard = 23,
        State_TextKeyMap = 24,
        State_PreprocessShape = 25,
        State_IMEManager = 26,
        State_ScriptExtension = 27,
        State_JpegSupport = 28,
        State_ZlibSupport = 29,
        State_FontCompactorParams = 30,
        State_PNGSupport = 31,
        State_ReplayState = 32
    };

    explicit GMvState(StateType type) : SType(type) { SetRefCountMode(1); }
    ~GMvState() override {}

    StateType GetStateType() const { return SType; }

protected:
    StateType SType;
};
