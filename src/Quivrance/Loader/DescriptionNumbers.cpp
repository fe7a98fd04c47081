/*
 * Reads the leading decimal number of a description's text, held to a range: a value outside is
 * reported as a data error, then dropped or replaced by a fallback. readDescriptionReal wraps
 * readDescriptionRealWithin with a consequence naming the fallback, and the non-number variant
 * first reports text with no leading digit.
 */
#include "Quivrance/Loader/DescriptionNumbers.h"

#include <cstdio>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneValues.h"

namespace qv::loader {

std::optional<double> readDescriptionRealWithin(const char* text, double low, double high, const std::string& source,
                                                const std::string& name, const std::string& consequence) {
    const double value = parseLeadingReal(text);
    const std::string problem = realProblem(value, low, high);
    // An empty problem means the value lies within low to high.
    if (problem.empty()) return value;
    qv::core::reportDataError(source, name + " " + problem + "; " + consequence);
    return std::nullopt;
}

namespace {

std::string readsAs(double fallback) {
    char shown[32];
    // %g gives the shortest form, so a fallback of 1e6 is said as "it reads as 1e+06".
    std::snprintf(shown, sizeof shown, "%g", fallback);
    return std::string("it reads as ") + shown;
}

// Whether the text begins (after spaces and a sign) with a decimal number.
bool hasLeadingNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '+' || *p == '-') ++p;
    // A point may come before the first digit, so ".5" and "-.5" count, while "+" or "." alone do
    // not.
    if (*p == '.') ++p;
    return *p >= '0' && *p <= '9';
}

}  // namespace

double readDescriptionReal(const char* text, double low, double high, double fallback, const std::string& source,
                           const std::string& name) {
    return readDescriptionRealWithin(text, low, high, source, name, readsAs(fallback)).value_or(fallback);
}

double readDescriptionRealSayingNonNumbers(const char* text, double low, double high, double fallback,
                                           const std::string& source, const std::string& name) {
    // Null text skips this check and goes on to readDescriptionReal.
    if (text && !hasLeadingNumber(text)) {
        // Reads 0 only where the range holds 0; a range of 1 to 10 gives the fallback.
        const double read = low <= 0.0 && 0.0 <= high ? 0.0 : fallback;
        qv::core::reportDataError(source, name + " '" + text + "' is not a number; " + readsAs(read));
        return read;
    }
    return readDescriptionReal(text, low, high, fallback, source, name);
}

}  // namespace qv::loader
