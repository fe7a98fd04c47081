/*
 * Runs the timers that setInterval and setTimeout create. The global functions build a timer from
 * their arguments and hand it to the movie root, which returns its id, and only then start it.
 * Invoke fires the timer once its time is due. The call goes either to a function value or to a
 * method looked up by name on a weakly held object or clip. It runs in the clip's environment,
 * else in the level recorded at creation, else in level 0. After firing, a timeout goes inactive,
 * while an interval moves its next time forward by whole intervals.
 */
#include "Gmv/Script/GASIntervalTimer.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASValueStack.h"

// Invoke never reads MethodName when TimerFunction is set; CreateTimer passes the builtin empty
// string here.
GASIntervalTimer::GASIntervalTimer(const GASFunctionRef& function, const GASString& emptyName)
    : TimerFunction(function), MethodName(emptyName)
{}

GASIntervalTimer::GASIntervalTimer(GASObject* object, const GASString& methodName)
    : TargetObject(object), MethodName(methodName)
{}

GASIntervalTimer::GASIntervalTimer(GMvASCharacter* character, const GASString& methodName)
    : TargetCharacter(character), MethodName(methodName)
{}

GASIntervalTimer::~GASIntervalTimer()
{
    if (LevelHandle)
        LevelHandle->Release();
}

// AddRef comes before Release so that passing the handle already held cannot drop its count to
// zero; the timer keeps one reference until its destructor.
void GASIntervalTimer::SetLevelHandle(GMvCharacterHandle* handle)
{
    if (handle)
        handle->AddRef();
    if (LevelHandle)
        LevelHandle->Release();
    LevelHandle = handle;
}

// Interval is in milliseconds and movie time in seconds: 250 ms started at time 2.0 gives
// InvokeTime 2.25. This needs SetInterval to have run first.
void GASIntervalTimer::Start(GMvMovieRoot* root) { InvokeTime = root->GetTotalTime() + float(Interval) * 0.001f; }

float GASIntervalTimer::GetNextInterval(float now, float frameInterval) const
{
    int effective = Interval;
    // The interval is raised to at least a tenth of the frame time in ms: at 30 fps, 33.3 / 10 =
    // 3.33, so Interval 1 becomes 3.
    float minimum = frameInterval * 1000.0f / 10.0f;
    if (float(effective) < minimum)
        effective = int(minimum);
    // This returns 0 when even the raised interval is not positive, e.g. Interval 0 with a frame
    // interval under 10 ms (minimum 0.8 truncates to 0).
    if (effective <= 0)
        return 0;
    // Late time in ms plus one interval, cut to whole intervals, puts the next time just after now
    // and skips missed calls. Example: Interval 100, 0.25 s late gives 350 / 100 = 3 steps, so the
    // step is 0.3 s and the timer lands 0.05 s after now.
    double late = double(now - InvokeTime) * 1000.0 + effective;
    long long steps = (long long)late / effective;
    return float(double(effective) * double(steps) * double(0.001f));
}

bool GASIntervalTimer::Invoke(GMvMovieRoot* root, float frameInterval)
{
    if (!Active)
        return false;
    float now = root->GetTotalTime();
    // The negated test also refuses to fire when InvokeTime is NaN.
    if (!(InvokeTime <= now))
        return false;

    GASValue function;
    GASObjectInterface* thisObject = nullptr;
    GASEnvironment* env = nullptr;
    // These strong pointers keep a weakly held target alive during the call. If the target is
    // dead, thisObject stays null and nothing is called, but the timer is still rescheduled.
    GPtr<GASObject> object;
    GPtr<GMvASCharacter> character;
    bool call = false;
    GMvSprite* level0 = root->GetLevelMovie(0);
    GASEnvironment* level0Env = level0 ? level0->GetASEnvironment() : nullptr;
    if (!TimerFunction.IsNull())
    {
        function.SetFunction(TimerFunction);
        call = true;
    }
    else
    {
        if ((object = TargetObject.GetPtr()))
            thisObject = object;
        else if ((character = TargetCharacter.GetPtr()))
        {
            thisObject = character;
            env = character->GetASEnvironment();
        }
        if (thisObject && level0Env)
        {
            GASValue member;
            // The method is looked up again on each firing, so reassigning it changes later calls.
            // A missing member, a non-function or a missing level 0 skips the call.
            if (thisObject->GetMemberRaw(level0Env->GetSC(), MethodName, &member) && member.IsFunction())
            {
                function = member;
                call = true;
            }
        }
    }
    if (call)
    {
        // The environment is chosen in order: the target clip's own, then the recorded level's
        // root movie, then level 0.
        if (!env && LevelHandle)
            if (GMvASCharacter* levelMovie = LevelHandle->ResolveCharacter(root))
                env = levelMovie->GetASEnvironment();
        if (!env)
            env = level0Env;
        if (env)
        {
            GASValueStack& stack = env->GetStack();
            // Params are pushed in reverse so Params[0] sits at the top index, which the call
            // treats as argument 0.
            for (size_t i = Params.size(); i-- > 0;)
                stack.Push(Params[i]);
            GASValue result;
            GASFnCall fn(&result, thisObject, env, int(Params.size()), stack.GetTopIndex());
            function.ToFunction(env).Invoke(fn, nullptr);
            // The same count is dropped, restoring the stack; the call's result is discarded.
            stack.Drop(int(Params.size()));
        }
    }
    if (Timeout)
        Active = false;
    else
    {
        // The current time is read again here because the call itself may have advanced it.
        float step = GetNextInterval(root->GetTotalTime(), frameInterval);
        if (step > 0)
            InvokeTime += step;
        else
            InvokeTime = root->GetTotalTime();
    }
    return true;
}

// ---- the global functions ----

namespace {

// The accepted shapes are (function, ms, params...) or, for setInterval only, (object or clip,
// method name, ms, params...). Any other shape, too few arguments or no movie root returns
// undefined.
GASValue CreateTimer(const GASFnCall& fn, bool timeout)
{
    if (fn.NArgs < 2)
        return GASValue();
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (!root)
        return GASValue();
    const GASValue& first = fn.Arg(0);
    GASIntervalTimer* timer = nullptr;
    int intervalArg = 1;
    if (first.IsFunction())
        timer = new GASIntervalTimer(first.ToFunction(fn.Env), fn.Env->GetBuiltin(GASBuiltin_empty_));
    else if (timeout)
        return GASValue();
    else if (first.IsObject())
    {
        timer = new GASIntervalTimer(first.ToObject(fn.Env), fn.Arg(1).ToString(fn.Env));
        intervalArg = 2;
    }
    else if (first.IsCharacter())
    {
        timer = new GASIntervalTimer(first.ToASCharacter(fn.Env), fn.Arg(1).ToString(fn.Env));
        intervalArg = 2;
    }
    else
        return GASValue();
    // The object form with just two arguments has no interval, so the timer built so far is
    // deleted.
    if (fn.NArgs <= intervalArg)
    {
        delete timer;
        return GASValue();
    }
    // The calling target's root movie is recorded so the call later runs in that level's
    // environment.
    if (GMvASCharacter* target = fn.Env->GetTarget())
        if (GMvSprite* rootMovie = target->GetASRootMovie())
            timer->SetLevelHandle(rootMovie->GetCharacterHandle());
    // The interval is truncated to int32 milliseconds: 33.9 gives 33.
    timer->SetInterval(GASNumberUtil::TruncateToInt32(fn.Arg(intervalArg).ToNumber(fn.Env)));
    for (int i = intervalArg + 1; i < fn.NArgs; ++i)
        timer->AddParam(fn.Arg(i));
    timer->SetTimeout(timeout);
    int id = root->AddIntervalTimer(timer);
    if (id == 0)
        return GASValue();  // refused (and deleted)
    // Start runs only after the root accepted the timer, since a refused timer is already deleted.
    timer->Start(root);
    return GASValue(double(id));
}

}  // namespace

void GAS_GlobalSetInterval(const GASFnCall& fn) { *fn.Result = CreateTimer(fn, false); }

void GAS_GlobalSetTimeout(const GASFnCall& fn) { *fn.Result = CreateTimer(fn, true); }

void GAS_GlobalClearInterval(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    double d = fn.Arg(0).ToNumber(fn.Env);
    // The self-inequality test rejects NaN, so a NaN id clears nothing.
    if (d != d)
        return;
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (root)
        root->ClearIntervalTimer(GASNumberUtil::TruncateToInt32(d));
}
