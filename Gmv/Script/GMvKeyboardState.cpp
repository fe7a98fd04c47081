/*
 * Keeps key state as bits, eight key codes to a byte, plus one byte for each lock key, and passes
 * key events to weakly held listeners. Each notification first copies the listeners still alive
 * into strong pointers, so a listener added or released during a callback leaves that loop
 * unchanged.
 */
#include "Gmv/Script/GMvKeyboardState.h"

#include <cstring>

void GMvKeyboardState::ResetState() { std::memset(Keys, 0, sizeof(Keys)); }

void GMvKeyboardState::SetKeyDown(int keyCode, UByte, UByte)
{
    // For example, code 20 sets bit 4 of byte 2; codes outside 0 to 228 are ignored, so key bits
    // never reach the toggle bytes 29 to 31.
    if (keyCode >= 0 && keyCode < KeyCount)
        Keys[keyCode >> 3] |= UByte(1u << (keyCode & 7));
}

void GMvKeyboardState::SetKeyUp(int keyCode, UByte, UByte)
{
    if (keyCode >= 0 && keyCode < KeyCount)
        Keys[keyCode >> 3] &= UByte(~(1u << (keyCode & 7)));
}

void GMvKeyboardState::SetKeyToggled(int keyCode, bool on)
{
    // Each lock key owns a whole byte after the key bits; any other code gives -1 and changes
    // nothing.
    int slot = keyCode == Key_NumLock ? 29 : keyCode == Key_CapsLock ? 30 : keyCode == Key_ScrollLock ? 31 : -1;
    if (slot >= 0)
        Keys[slot] = on ? 1 : 0;
}

bool GMvKeyboardState::IsKeyDown(int keyCode) const
{
    return keyCode >= 0 && keyCode < KeyCount && ((Keys[keyCode >> 3] >> (keyCode & 7)) & 1);
}

bool GMvKeyboardState::IsKeyToggled(int keyCode) const
{
    int slot = keyCode == Key_NumLock ? 29 : keyCode == Key_CapsLock ? 30 : keyCode == Key_ScrollLock ? 31 : -1;
    return slot >= 0 && Keys[slot] != 0;
}

std::vector<GPtr<GMvKeyboardState::IListener>> GMvKeyboardState::LiveListeners()
{
    std::vector<GPtr<IListener>> live;
    for (GWeakPtr<IListener>& w : Listeners)
        if (GPtr<IListener> l = w.GetPtr())
            live.push_back(l);
    return live;
}

void GMvKeyboardState::AddListener(IListener* listener)
{
    // Rebuilds the list without expired entries; if the listener is already present it returns
    // first, leaving the list as it was.
    std::vector<GWeakPtr<IListener>> kept;
    for (GWeakPtr<IListener>& w : Listeners)
    {
        GPtr<IListener> l = w.GetPtr();
        if (!l)
            continue;
        if (l == listener)
            return;
        kept.push_back(w);
    }
    kept.push_back(GWeakPtr<IListener>(listener));
    Listeners.swap(kept);
}

void GMvKeyboardState::NotifyListeners(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar,
                                       int eventKind)
{
    for (const GPtr<IListener>& l : LiveListeners())
    {
        if (eventKind == Event_KeyDown)
            l->OnKeyDown(sc, keyCode, asciiCode, wideChar);
        else if (eventKind == Event_KeyUp)
            l->OnKeyUp(sc, keyCode, asciiCode, wideChar);
    }
}

void GMvKeyboardState::UpdateListeners(int keyCode, UByte asciiCode, UInt32 wideChar)
{
    for (const GPtr<IListener>& l : LiveListeners())
        l->Update(keyCode, asciiCode, wideChar);
}
