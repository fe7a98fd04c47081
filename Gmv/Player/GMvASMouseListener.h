// The movie root's listener for mouse activity (the Mouse class): moves,
// presses, releases and wheel steps, with the character under the mouse.
#pragma once

class GASEnvironment;
class GMvCharacter;

class GMvASMouseListener
{
public:
    virtual ~GMvASMouseListener() {}
    virtual void OnMouseMove(GASEnvironment* env, unsigned mouse) = 0;
    // Buttons are numbered from 1 (left).
    virtual void OnMouseDown(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target) = 0;
    virtual void OnMouseUp(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target) = 0;
    virtual void OnMouseWheel(GASEnvironment* env, unsigned mouse, int delta, GMvCharacter* target) = 0;
    // No script listener: the movie root skips the calls.
    virtual bool IsEmpty() const = 0;
};
