// STAND-INS until the script machine and the text engine land: the global
// context, keyboard state and interval-timer interfaces the movie root
// owns, with the least bodies. Actions queued for a sprite are dropped (and
// logged under verbose action) by GMvMovieRoot::RunActionBuffer.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GMvMovieRoot;

// STAND-IN: the _global object and built-in classes of a movie.
class GASGlobalContext
{
public:
    explicit GASGlobalContext(GMvMovieRoot* root) : pMovieRoot(root) {}
    GMvMovieRoot* GetMovieRoot() const { return pMovieRoot; }
    void DetachMovieRoot() { pMovieRoot = nullptr; }
private:
    GMvMovieRoot* pMovieRoot;
};

// STAND-IN: the Key object's state of pressed keys.
class GMvKeyboardState
{
public:
    bool IsKeyDown(int code) const { return code >= 0 && code < 256 && (Keys[code >> 3] >> (code & 7)) & 1; }
    void SetKeyDown(int code, bool down)
    {
        if (code < 0 || code >= 256)
            return;
        if (down)
            Keys[code >> 3] |= UByte(1u << (code & 7));
        else
            Keys[code >> 3] &= UByte(~(1u << (code & 7)));
    }
private:
    UByte Keys[32] = {};
};

// STAND-IN: a setInterval/setTimeout timer. Invoke only keeps the schedule
// (the call itself is the script machine's).
class GASIntervalTimer
{
public:
    GASIntervalTimer(unsigned intervalMs, bool oneShot, float now)
        : IntervalMs(intervalMs), NextInvokeTime(now + intervalMs / 1000.0f), OneShot(oneShot) {}
    virtual ~GASIntervalTimer() {}

    // Due when the root's total time reached the next invocation time.
    virtual void Invoke(float totalTime, float frameTime)
    {
        (void)frameTime;
        if (!Active || totalTime < NextInvokeTime)
            return;
        ++InvokeCount;
        if (OneShot)
            Active = false;
        else
            NextInvokeTime += IntervalMs > 0 ? IntervalMs / 1000.0f : frameTime;
    }

    int GetId() const { return Id; }
    void SetId(int id) { Id = id; }
    bool IsActive() const { return Active; }
    void Clear() { Active = false; }
    float GetNextInvokeTime() const { return NextInvokeTime; }
    unsigned GetInvokeCount() const { return InvokeCount; }

private:
    unsigned IntervalMs;
    float NextInvokeTime;
    int Id = 0;
    unsigned InvokeCount = 0;
    bool Active = true;
    bool OneShot;
};
