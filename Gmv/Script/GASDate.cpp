// The Date class (object type 34): a time in milliseconds since 1970 UTC
// with its calendar fields in UTC and local time, proleptic Gregorian
// calendar, integer arithmetic only. The current time and the local offset
// come from the movie root's clock.
//
// Times before 1970 are normalised with floor division (the local and UTC
// fields always lie within their ranges), and setters roll values outside
// the usual ranges over into the next unit; months index the tables only
// inside 0 to 11.
#include "Gmv/Player/GMvClock.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASPrototype.h"

#include <cmath>
#include <cstdio>

namespace {

// Cumulative days before each month, row 0 for common years and row 1 for leap years; entry 12 is
// the year's length, so month m spans [table[m], table[m+1]).
const int MonthStart[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                               {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
const char* const WeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const SInt64 MsPerDay = 86400000;
const SInt64 MaxTime = SInt64(9.2e18);  // ms either side of 1970 a date holds

// Rounds toward negative infinity where C++ division truncates: FloorDiv(-1, 86400000) is 0 - 1 =
// -1, so a millisecond before 1970 falls on the previous day, and FloorMod then gives 86399999,
// never a negative remainder.
SInt64 FloorDiv(SInt64 a, SInt64 b) { return a / b - ((a % b) != 0 && ((a < 0) != (b < 0))); }
SInt64 FloorMod(SInt64 a, SInt64 b) { return a - FloorDiv(a, b) * b; }

bool IsLeapYear(SInt64 y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }
int YearLength(SInt64 y) { return IsLeapYear(y) ? 366 : 365; }

// Days from 1970-01-01 to January 1 of year y.
SInt64 DaysFromYear(SInt64 y)
{
    // 365 days a year plus the leap days passed; the floor terms count years divisible by 4, 100
    // and 400 between 1970 and y. For y = 1973: 1095 + 1 - 0 + 0 = 1096; for y = 1969 the floors
    // give -365.
    return 365 * (y - 1970) + FloorDiv(y - 1969, 4) - FloorDiv(y - 1901, 100) + FloorDiv(y - 1601, 400);
}

// Calendar fields of one side (UTC or local).
struct Calendar
{
    SInt64 Time = 0;
    SInt64 Year = 1970;
    int Day = 0;       // day of year, 0-based
    int MsInDay = 0;

    // Jumps whole 400-year cycles of 146097 days from 1970, then walks at most 400 years one by
    // one. For t = -1: days -1, MsInDay 86399999, y starts at 1570 with d 146096, and the walk
    // stops at 1969, day 364.
    void FromTime(SInt64 t)
    {
        Time = t;
        SInt64 days = FloorDiv(t, MsPerDay);
        MsInDay = int(FloorMod(t, MsPerDay));
        SInt64 y = 1970 + FloorDiv(days, 146097) * 400;
        SInt64 d = FloorMod(days, 146097);
        while (d >= YearLength(y))
        {
            d -= YearLength(y);
            ++y;
        }
        Year = y;
        Day = int(d);
    }
    // The first month whose next start lies past Day: in a leap year day 59 is below 60, so month
    // 1, date 59 - 31 + 1 = 29. FromTime leaves Day below the year's length, so -1 needs a Day it
    // never sets.
    int Month() const
    {
        const int* table = MonthStart[IsLeapYear(Year)];
        for (int m = 0; m < 12; ++m)
            if (Day < table[m + 1])
                return m;
        return -1;
    }
    int DateOfMonth() const
    {
        int m = Month();
        return m < 0 ? -1 : Day - MonthStart[IsLeapYear(Year)][m] + 1;
    }
    // Day 0, 1970-01-01, maps to index 4 ("Thu" in WeekdayNames), hence the +4; FloorMod keeps
    // days before 1970 within 0 to 6.
    int Weekday() const { return int(FloorMod(FloorDiv(Time, MsPerDay) + 4, 7)); }
};

// Holds one time as two calendars, UTC and local shifted by LocalOffset, refilled together by
// SetTime; each setter edits one side's fields and converts back through SetSideTime.
class GASDate : public GASObject
{
public:
    explicit GASDate(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASDate(GASEnvironment* env) : GASObject(env->GetSC())
    {
        Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Date));
    }

    int GetObjectType() const override { return ObjectType_Date; }
    const char* GetTextValue(GASEnvironment*) const override { return "Date"; }

    void SetTime(SInt64 t)
    {
        UTC.FromTime(t);
        Local.FromTime(t + LocalOffset);
    }
    SInt64 GetTime() const { return UTC.Time; }
    const Calendar& Side(bool utc) const { return utc ? UTC : Local; }
    // Sets the time of one side; the other follows.
    void SetSideTime(bool utc, SInt64 t) { SetTime(utc ? t : t - LocalOffset); }
    // The same from a day count and milliseconds; a time that does not fit
    // (a year or hour near the 32-bit limits) leaves the date as it is.
    void SetSideDays(bool utc, SInt64 days, SInt64 ms)
    {
        SInt64 t;
        // ms may be negative or longer than a day (a rolled clock field) and carries into the days
        // through this sum.
        if (__builtin_mul_overflow(days, MsPerDay, &t) || __builtin_add_overflow(t, ms, &t) || t > MaxTime ||
            t < -MaxTime)
            return;
        SetSideTime(utc, t);
    }

    // Milliseconds added to UTC to get local time; getTimezoneOffset reports the negation in
    // minutes, so 3600000 gives -60.
    SInt32 LocalOffset = 0;

private:
    Calendar UTC;
    Calendar Local;
};

// After reporting the error it returns null, and each caller then returns without setting a
// result.
GASDate* ThisDate(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Date))
        return static_cast<GASDate*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("Date");
    return nullptr;
}

// Calendar arguments are truncated to 32 bits; NaN and values out of that
// range give the integer the processor's truncation gives (INT32_MIN).
SInt64 IntArg(const GASFnCall& fn, int n) { return GASNumberUtil::TruncateToInt32(fn.Arg(n).ToNumber(fn.Env)); }

// Sums and products of calendar arguments run in 32 bits and wrap, so an
// INT32_MIN hour (a NaN argument) times 3600000 adds nothing.
SInt32 Wrap32(SInt64 v) { return SInt32(UInt32(UInt64(v))); }

// Times (setTime, the one-argument constructor) are truncated to 64 bits;
// NaN and times beyond MaxTime give 0.
SInt64 TimeArg(const GASFnCall& fn, int n)
{
    double d = fn.Arg(n).ToNumber(fn.Env);
    if (!(d >= -9.2e18 && d <= 9.2e18))
        return 0;
    return SInt64(d);
}

GMvClock* ClockOf(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    return root ? root->GetClock() : GMvClock::GetSystemClock();
}

// ---- getters ----

enum Field
{
    F_FullYear,
    F_Year,
    F_Month,
    F_Date,
    F_Day,
    F_Hours,
    F_Minutes,
    F_Seconds,
    F_Milliseconds
};

// One template serves the eighteen getters, F and UTC choosing field and side. Clock fields come
// from MsInDay by integer division: 45296789 gives 12 h, 34 min, 56 s, 789 ms.
template <Field F, bool UTC>
void DateGet(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d)
        return;
    const Calendar& c = d->Side(UTC);
    double v = 0;
    switch (F)
    {
    case F_FullYear: v = double(c.Year); break;
    case F_Year: v = double(c.Year - 1900); break;
    case F_Month: v = c.Month(); break;
    case F_Date: v = c.DateOfMonth(); break;
    case F_Day: v = c.Weekday(); break;
    case F_Hours: v = c.MsInDay / 3600000; break;
    case F_Minutes: v = (c.MsInDay % 3600000) / 60000; break;
    case F_Seconds: v = (c.MsInDay % 60000) / 1000; break;
    case F_Milliseconds: v = c.MsInDay % 1000; break;
    }
    fn.Result->SetNumber(v);
}

void DateGetTime(const GASFnCall& fn)
{
    if (GASDate* d = ThisDate(fn))
        fn.Result->SetNumber(double(d->GetTime()));
}

void DateGetTimezoneOffset(const GASFnCall& fn)
{
    if (GASDate* d = ThisDate(fn))
        fn.Result->SetNumber(double(-d->LocalOffset / 60000));
}

// ---- setters ----

void DateSetTime(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (d && fn.NArgs > 0)
        d->SetTime(TimeArg(fn, 0));
}

// Serves setFullYear and setYear (ShortYear maps 0 to 99 to 1900 to 1999) on either side, keeping
// day of year and time of day.
template <bool UTC, bool ShortYear>
void DateSetYear(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d || fn.NArgs < 1)
        return;
    const Calendar& c = d->Side(UTC);
    SInt64 y = IntArg(fn, 0);
    if (ShortYear && y >= 0 && y <= 99)
        y += 1900;
    int day = c.Day;
    // Past day 59 leap and common years disagree on each date's day of year, so the index shifts
    // to keep month and date: 31 December 2023 is day 364, and 365 in 2024.
    if (day > 59)
        day += int(IsLeapYear(y)) - int(IsLeapYear(c.Year));
    d->SetSideDays(UTC, DaysFromYear(y) + day, c.MsInDay);
}

// Months outside 0 to 11 roll over into the years around.
SInt64 MonthDays(SInt64 year, SInt64 month, SInt64* outYear)
{
    // Year 2023, month 13 gives 1 February 2024; month -1 gives December 2022.
    SInt64 y = year + FloorDiv(month, 12);
    int m = int(FloorMod(month, 12));
    *outYear = y;
    return DaysFromYear(y) + MonthStart[IsLeapYear(y)][m];
}

template <bool UTC>
void DateSetMonth(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d || fn.NArgs < 1)
        return;
    const Calendar& c = d->Side(UTC);
    SInt64 y;
    // The current date is clamped to the target month's length in the year it lands in: 31 January
    // 2023 with setMonth(1) becomes 28 February, with setMonth(13) 29 February 2024.
    SInt64 start = MonthDays(c.Year, IntArg(fn, 0), &y);
    int m = int(FloorMod(IntArg(fn, 0), 12));
    int length = MonthStart[IsLeapYear(y)][m + 1] - MonthStart[IsLeapYear(y)][m];
    int date = c.DateOfMonth();
    if (date > length)
        date = length;
    d->SetSideDays(UTC, start + date - 1, c.MsInDay);
}

template <bool UTC>
void DateSetDate(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d || fn.NArgs < 1)
        return;
    const Calendar& c = d->Side(UTC);
    int m = c.Month();
    if (m < 0)
        return;
    // FloorDiv(c.Time, MsPerDay) - c.Day is this side's 1 January, so dates of 0 or past the
    // month's end roll over: setDate(0) on 10 March 2023 gives day 58, 28 February.
    SInt64 day = MonthStart[IsLeapYear(c.Year)][m] + IntArg(fn, 0) - 1;
    d->SetSideDays(UTC, FloorDiv(c.Time, MsPerDay) + day - c.Day, c.MsInDay);
}

template <Field F, bool UTC>
void DateSetClock(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d || fn.NArgs < 1)
        return;
    const Calendar& c = d->Side(UTC);
    // Each case adds the difference from the field's current value, leaving the others; the sum
    // may leave the day and rolls over: at 23:00, setHours(25) adds 7200000, giving 01:00 the next
    // day.
    SInt64 v = IntArg(fn, 0);
    SInt64 delta = 0;
    switch (F)
    {
    case F_Hours: delta = (v - c.MsInDay / 3600000) * 3600000; break;
    case F_Minutes: delta = (v - (c.MsInDay % 3600000) / 60000) * 60000; break;
    case F_Seconds: delta = (v - (c.MsInDay % 60000) / 1000) * 1000; break;
    default: delta = v - c.MsInDay % 1000; break;
    }
    d->SetSideDays(UTC, FloorDiv(c.Time, MsPerDay), c.MsInDay + SInt64(Wrap32(delta)));
}

void DateToString(const GASFnCall& fn)
{
    GASDate* d = ThisDate(fn);
    if (!d)
        return;
    // Local side only; a month of -1 would index past the name tables, so month and date fall back
    // to 0.
    const Calendar& c = d->Side(false);
    int m = c.Month();
    int date = c.DateOfMonth();
    if (m < 0)
        m = date = 0;
    // The zone: signed whole hours, then the minutes left over, without their
    // own sign unless the hours are 0 (less than an hour west is "+00-30",
    // which still reads as west).
    const int zoneHours = d->LocalOffset / 3600000;
    int zoneMinutes = (d->LocalOffset % 3600000) / 60000;
    if (zoneHours != 0 && zoneMinutes < 0)
        zoneMinutes = -zoneMinutes;
    char text[128];
    // With no offset, 1970-01-01 prints "Thu Jan  1 00:00:00 GMT+0000 1970"; an offset of
    // -19800000 gives hours -5 and minutes -30, printed "GMT-0530".
    std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d GMT%+03d%02d %lld", WeekdayNames[c.Weekday()],
                  MonthNames[m], date, c.MsInDay / 3600000, (c.MsInDay % 3600000) / 60000, (c.MsInDay % 60000) / 1000,
                  zoneHours, zoneMinutes, (long long)c.Year);
    fn.Result->SetString(fn.Env->CreateString(text));
}

// Milliseconds from calendar arguments (year, month[, date, hours, minutes,
// seconds, ms]), for Date.UTC and the constructor.
double TimeFromArgs(const GASFnCall& fn, bool truncateClock)
{
    // Date defaults to 1 when absent; hours, minutes, seconds and ms follow from argument 3 up to
    // the seventh. truncateClock (the constructor) sums them as 32-bit integers; otherwise
    // (Date.UTC) as doubles, so a NaN there yields NaN.
    SInt64 y = IntArg(fn, 0);
    if (y >= 0 && y <= 99)
        y += 1900;
    SInt64 year;
    SInt64 days = MonthDays(y, IntArg(fn, 1), &year);
    if (fn.NArgs > 2)
        days += IntArg(fn, 2) - 1;
    static const SInt64 unit[] = {3600000, 60000, 1000, 1};
    double ms = 0;
    SInt64 clock = 0;
    for (int i = 3; i < fn.NArgs && i < 7; ++i)
    {
        if (truncateClock)
            clock += IntArg(fn, i) * unit[i - 3];
        else
            ms += fn.Arg(i).ToNumber(fn.Env) * double(unit[i - 3]);
    }
    if (truncateClock)
        ms = Wrap32(clock);
    // Date.UTC(2000, 0, 1): 10957 days, 946684800000 ms.
    return double(days) * double(MsPerDay) + ms;
}

void DateUTC(const GASFnCall& fn)
{
    if (fn.NArgs < 2)
    {
        fn.Result->SetNumber(0);
        return;
    }
    fn.Result->SetNumber(TimeFromArgs(fn, false));
}

void DateCtor(const GASFnCall& fn)
{
    // A this that is already a Date is filled, otherwise a new one is made; it starts at the
    // clock's current time, kept when calendar arguments give a non-finite or too large time.
    GPtr<GASDate> d;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Date)
        d = static_cast<GASDate*>(fn.ThisPtr->ToGASObject());
    else
        d = GPtr<GASDate>::Adopt(new GASDate(fn.Env));
    GMvClock* clock = ClockOf(fn);
    d->LocalOffset = clock->GetLocalOffsetMs();
    d->SetTime(clock->GetUtcMs());
    if (fn.NArgs == 1)
        d->SetTime(TimeArg(fn, 0));
    else if (fn.NArgs >= 2)
    {
        // Calendar arguments are local time, so the offset is taken off to reach UTC.
        double local = TimeFromArgs(fn, true);
        if (std::isfinite(local) && std::fabs(local) < 9.0e18)
            d->SetTime(SInt64(local) - d->LocalOffset);
    }
    GASValue self(static_cast<GASObject*>(d.GetPtr()));
    GASFnCall call(fn.Result, d.GetPtr(), fn.Env, 0, 0);
    DateToString(call);
}

class GASDateProto : public GASPrototype<GASDate>
{
public:
    GASDateProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASDate>(sc, prototype, constructor)
    {
        // The list ends at the null entry; valueOf shares getTime, and the Year getters and
        // setters use the 1900-based year.
        static const NameFunction methods[] = {
            {"getDate", DateGet<F_Date, false>},
            {"getDay", DateGet<F_Day, false>},
            {"getFullYear", DateGet<F_FullYear, false>},
            {"getHours", DateGet<F_Hours, false>},
            {"getMilliseconds", DateGet<F_Milliseconds, false>},
            {"getMinutes", DateGet<F_Minutes, false>},
            {"getMonth", DateGet<F_Month, false>},
            {"getSeconds", DateGet<F_Seconds, false>},
            {"getTime", DateGetTime},
            {"getTimezoneOffset", DateGetTimezoneOffset},
            {"getYear", DateGet<F_Year, false>},
            {"getUTCDate", DateGet<F_Date, true>},
            {"getUTCDay", DateGet<F_Day, true>},
            {"getUTCFullYear", DateGet<F_FullYear, true>},
            {"getUTCHours", DateGet<F_Hours, true>},
            {"getUTCMilliseconds", DateGet<F_Milliseconds, true>},
            {"getUTCMinutes", DateGet<F_Minutes, true>},
            {"getUTCMonth", DateGet<F_Month, true>},
            {"getUTCSeconds", DateGet<F_Seconds, true>},
            {"getUTCYear", DateGet<F_Year, true>},
            {"setDate", DateSetDate<false>},
            {"setFullYear", DateSetYear<false, false>},
            {"setHours", DateSetClock<F_Hours, false>},
            {"setMilliseconds", DateSetClock<F_Milliseconds, false>},
            {"setMinutes", DateSetClock<F_Minutes, false>},
            {"setMonth", DateSetMonth<false>},
            {"setSeconds", DateSetClock<F_Seconds, false>},
            {"setTime", DateSetTime},
            {"setYear", DateSetYear<false, true>},
            {"setUTCDate", DateSetDate<true>},
            {"setUTCFullYear", DateSetYear<true, false>},
            {"setUTCHours", DateSetClock<F_Hours, true>},
            {"setUTCMilliseconds", DateSetClock<F_Milliseconds, true>},
            {"setUTCMinutes", DateSetClock<F_Minutes, true>},
            {"setUTCSeconds", DateSetClock<F_Seconds, true>},
            {"setUTCMonth", DateSetMonth<true>},
            {"setUTCYear", DateSetYear<true, true>},
            {"toString", DateToString},
            {"valueOf", DateGetTime},
            {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASDateCtorFunction : public GASCFunctionObject
{
public:
    explicit GASDateCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, DateCtor)
    {
        static const NameFunction statics[] = {{"UTC", DateUTC}, {nullptr, nullptr}};
        // UTC goes on the constructor function itself, not enumerable, deletable or writable.
        InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                             GASPropFlags::PropFlag_ReadOnly);
    }
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASDate(env); }
};

}  // namespace

GASFunctionRef GAS_RegisterDateClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASDateCtorFunction, GASDateProto>(GASBuiltin_Date);
}
