// What a script object or local frame points at, as the cycle collector
// (GASCycleCollector.h) needs it. Held: a counted reference, exactly one
// count on the target per report (a reference left out only makes the
// target look held from outside, which is safe; one reported without its
// count would free a live object). Used: a pointer without a count that
// the holder still follows (a function's closure frame its own locals
// keep); its target must live as long as the holder.
#pragma once

class GASFunctionRef;
class GASLocalFrame;
class GASObject;
class GASValue;

class GASReferenceVisitor
{
public:
    virtual ~GASReferenceVisitor() {}
    virtual void Held(GASObject* object) = 0;
    virtual void Held(GASLocalFrame* frame) = 0;
    virtual void Used(GASObject* object) = 0;
    virtual void Used(GASLocalFrame* frame) = 0;

    // The object or function a value holds (a borrowed stack entry holds none).
    void HeldValue(const GASValue& value);
    void HeldFunction(const GASFunctionRef& function);
};
