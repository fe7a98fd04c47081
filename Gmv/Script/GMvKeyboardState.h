// What a movie root knows of the keyboard: the keys down (codes 0 to 228),
// the lock-key toggles, and the listeners that hear key events (the Key
// object among them). Listeners are held weakly.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRefCount.h"

#include <vector>

struct GASStringContext;

class GMvKeyboardState : public GRefCountBase<GMvKeyboardState>
{
public:
    enum
    {
        KeyCount = 229,
        Key_CapsLock = 20,
        Key_NumLock = 144,
        Key_ScrollLock = 145,
        Event_KeyDown = 5,
        Event_KeyUp = 6
    };

    class IListener : public GRefCountBase<IListener>
    {
    public:
        virtual void OnKeyDown(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar) = 0;
        virtual void OnKeyUp(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar) = 0;
        virtual void Update(int keyCode, UByte asciiCode, UInt32 wideChar) = 0;
    };

    GMvKeyboardState() { ResetState(); }

    void ResetState();
    void SetKeyDown(int keyCode, UByte asciiCode = 0, UByte modifiers = 0);
    void SetKeyUp(int keyCode, UByte asciiCode = 0, UByte modifiers = 0);
    void SetKeyToggled(int keyCode, bool on);
    bool IsKeyDown(int keyCode) const;
    bool IsKeyToggled(int keyCode) const;

    void AddListener(IListener* listener);
    void NotifyListeners(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar, int eventKind);
    void UpdateListeners(int keyCode, UByte asciiCode, UInt32 wideChar);

private:
    std::vector<GPtr<IListener>> LiveListeners();

    UByte Keys[32];  // 29 bytes of key bits, then Num Lock, Caps Lock, Scroll Lock
    std::vector<GWeakPtr<IListener>> Listeners;
};
