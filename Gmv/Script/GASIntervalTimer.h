// A setInterval/setTimeout timer: what to call (a function, or a method of
// an object or movie clip held weakly), its arguments, its interval and the
// movie time of its next call. The movie root owns the timers and runs them
// at the start of every advance.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASFunctionRef.h"
#include "Gmv/Script/GASString.h"
#include "Gmv/Script/GASValue.h"

#include <vector>

class GMvCharacterHandle;
class GMvMovieRoot;

class GASIntervalTimer
{
public:
    explicit GASIntervalTimer(const GASFunctionRef& function, const GASString& emptyName);
    GASIntervalTimer(GASObject* object, const GASString& methodName);
    GASIntervalTimer(GMvASCharacter* character, const GASString& methodName);
    ~GASIntervalTimer();
    GASIntervalTimer(const GASIntervalTimer&) = delete;
    GASIntervalTimer& operator=(const GASIntervalTimer&) = delete;

    void SetInterval(int ms) { Interval = ms; }
    int GetInterval() const { return Interval; }
    void SetTimeout(bool timeout) { Timeout = timeout; }
    void AddParam(const GASValue& v) { Params.push_back(v); }
    void SetLevelHandle(GMvCharacterHandle* handle);
    void SetId(int id) { TimerId = id; }
    int GetId() const { return TimerId; }
    bool IsActive() const { return Active; }
    void Clear() { Active = false; }
    float GetNextInvokeTime() const { return InvokeTime; }

    // InvokeTime := movie time + interval.
    void Start(GMvMovieRoot* root);
    // Calls the target when due and reschedules; true when it fired.
    bool Invoke(GMvMovieRoot* root, float frameInterval);
    // The step by which a repeated timer's next time moves after it fired.
    float GetNextInterval(float now, float frameInterval) const;

private:
    GASFunctionRef TimerFunction;
    GWeakPtr<GASObject> TargetObject;
    GWeakPtr<GMvASCharacter> TargetCharacter;
    GASString MethodName;
    std::vector<GASValue> Params;
    int Interval = 0;
    float InvokeTime = 0;
    int TimerId = 0;
    GMvCharacterHandle* LevelHandle = nullptr;  // counted
    bool Active = true;
    bool Timeout = false;
};
