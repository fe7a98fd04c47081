// Shared set-up of the input tests: movies whose scripts trace what their
// handlers receive, and short ways to drive a movie root with host events.
#pragma once

#include "PlayerFixture.h"

#include "Gmv/Player/GMvInputEvent.h"
#include "tools/SwfWriter/SwfShapeWriter.h"

#include <string>

// Every helper that sends input drives Root, so a test must set Root before calling Move, Press or
// Key. Each of these sends one host event and then advances by zero time, so the event's handlers
// run before the test reads traces.
class InputTest : public PlayerTest
{
protected:
    using V = qv::swf::ActionAssembler::Value;

    // target[member] = function () { trace(text); }
    static void SetTracer(qv::swf::ActionAssembler& a, const std::string& target, const std::string& member,
                          const std::string& text)
    {
        using namespace qv::swf;
        ActionAssembler::Label end = a.NewLabel();
        // The object and the member name go on first, so that aSetMember, with the function value
        // on top, takes value, name and object together.
        a.Push({V::Str(target)}).Op(aGetVariable).PushString(member);
        // The function body is everything emitted until end is bound: push the text, then trace
        // it.
        a.DefineFunction("", {}, end).PushString(text).Op(aTrace).Bind(end);
        a.Op(aSetMember);
    }
    // target.method(args...), result dropped.
    static void Call(qv::swf::ActionAssembler& a, const std::string& target, const std::string& method,
                     const std::vector<V>& args)
    {
        using namespace qv::swf;
        // Arguments are pushed last to first, so the first argument sits nearest the count.
        // aCallMethod reads the arguments in that order.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.Push({*it});
        // After the count and the object comes the method name. aCallMethod consumes name, object,
        // count and arguments, and aPop drops the returned value.
        a.Push({V::Int(int32_t(args.size())), V::Str(target)}).Op(aGetVariable);
        a.PushString(method).Op(aCallMethod).Op(aPop);
    }
    // A square (shape id) of `size` pixels with its corner at (x, y) pixels.
    static void AddSquare(qv::swf::MovieWriter& m, uint16_t id, int x = 0, int y = 0, int size = 20)
    {
        using namespace qv::swf;
        // Pixels become twips at 20 each: x=5 and size=20 give x0=100 and x1=500.
        const int x0 = x * 20, y0 = y * 20, x1 = (x + size) * 20, y1 = (y + size) * 20;
        ShapeRecords records(32, 1, 0);
        // The outline ends where it began, filled with style 1, the one solid style passed below.
        records.Fill1(1).MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
        m.Add(kDefineShape3, tags::DefineShape(32, id, Rect{x0, x1, y0, y1}, {FillStyle::Solid(200, 0, 0, 255)}, {},
                                               records));
    }

    void Move(float x, float y, unsigned mouse = 0)
    {
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, x, y, 0, mouse));
        Root->Advance(0, 0);
    }
    void Press(float x, float y, bool down, unsigned mouse = 0)
    {
        Root->HandleEvent(GMvEvent::Mouse(down ? GMvEvent::MouseDown : GMvEvent::MouseUp, x, y, 0, mouse));
        Root->Advance(0, 0);
    }
    void Key(UInt32 code, bool down, UByte ascii = 0, UByte modifiers = 0)
    {
        Root->HandleEvent(GMvEvent::Key(down ? GMvEvent::KeyDown : GMvEvent::KeyUp, code, ascii, ascii, modifiers));
        Root->Advance(0, 0);
    }
    // The traces since the previous call.
    std::string TakeTraces()
    {
        std::string all = Traces();
        // The start is clamped in case Traces() has shrunk. With 10 taken and 6 present, this
        // returns "" and resets the count to 6.
        std::string fresh = all.substr(TracesTaken < all.size() ? TracesTaken : all.size());
        TracesTaken = all.size();
        return fresh;
    }

    GPtr<GMvMovieRoot> Root;
    size_t TracesTaken = 0;
};
