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
    if (problem.empty()) return value;
    qv::core::reportDataError(source, name + " " + problem + "; " + consequence);
    return std::nullopt;
}

double readDescriptionReal(const char* text, double low, double high, double fallback, const std::string& source,
                           const std::string& name) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", fallback);
    return readDescriptionRealWithin(text, low, high, source, name, std::string("it reads as ") + shown)
        .value_or(fallback);
}

}  // namespace qv::loader
