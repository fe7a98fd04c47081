// The Math object of _global: constants and functions, every member
// enumerable and writable. Arguments convert with ToNumber; a missing one
// counts as undefined.
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASRandom.h"

#include <cmath>

namespace {

// A missing argument is read as undefined and goes through the same ToNumber conversion as a given
// one.
double Arg(const GASFnCall& fn, int n) { return fn.ArgOrUndefined(n).ToNumber(fn.Env); }

// Each instantiation is its own native function with F fixed at compile time, so the table below
// can hold one entry per unary function.
template <double (*F)(double)>
void Unary(const GASFnCall& fn)
{
    fn.Result->SetNumber(F(Arg(fn, 0)));
}

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
// Halves round upward: 2.5 gives 3 and -2.5 gives -2.
double Round(double x) { return std::floor(x + 0.5); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

void MathAtan2(const GASFnCall& fn) { fn.Result->SetNumber(std::atan2(Arg(fn, 0), Arg(fn, 1))); }
void MathPow(const GASFnCall& fn) { fn.Result->SetNumber(std::pow(Arg(fn, 0), Arg(fn, 1))); }

void MathMax(const GASFnCall& fn)
{
    // Only the first two arguments count. When the comparison is false, including when either
    // value is NaN, the second wins, so max(NaN, 1) gives 1 and max(1, NaN) gives NaN.
    double a = Arg(fn, 0), b = Arg(fn, 1);
    fn.Result->SetNumber(a > b ? a : b);
}

void MathMin(const GASFnCall& fn)
{
    double a = Arg(fn, 0), b = Arg(fn, 1);
    fn.Result->SetNumber(a < b ? a : b);
}

void MathRandom(const GASFnCall& fn)
{
    // The generator's value is divided by 4294967295, so 0 maps to 0 and 4294967295 maps to
    // exactly 1.
    fn.Result->SetNumber(GAS_GetRandomValue(fn.Env->GetMovieRoot()) / 4294967295.0);
}

}  // namespace

GASObject* GAS_CreateMathObject(const GASStringContext* sc)
{
    GASObject* math = new GASObject(sc);
    static const struct
    {
        const char* Name;
        double Value;
    } constants[] = {{"E", 2.718281828459045},     {"LN2", 0.6931471805599453},   {"LOG2E", 1.4426950408889634},
                     {"LN10", 2.302585092994046},  {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
                     {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
    for (const auto& c : constants)
        math->SetMemberRaw(sc, sc->CreateConstString(c.Name), GASValue(c.Value), 0);
    // Each entry pairs a script name with a native function.
    static const GASObject::NameFunction functions[] = {
        {"abs", Unary<Abs>},   {"acos", Unary<Acos>},   {"asin", Unary<Asin>},   {"atan", Unary<Atan>},
        {"ceil", Unary<Ceil>}, {"cos", Unary<Cos>},     {"exp", Unary<Exp>},     {"floor", Unary<Floor>},
        {"log", Unary<Log>},   {"random", MathRandom},  {"round", Unary<Round>}, {"sin", Unary<Sin>},
        {"sqrt", Unary<Sqrt>}, {"tan", Unary<Tan>},     {"atan2", MathAtan2},    {"max", MathMax},
        {"min", MathMin},      {"pow", MathPow},        {nullptr, nullptr}};
    // The entry with a null name ends the table; the loop stops there without reading its
    // function.
    for (const GASObject::NameFunction* f = functions; f->Name; ++f)
        math->SetMemberRaw(sc, sc->CreateConstString(f->Name), GASValue(f->Function), 0);
    return math;
}
