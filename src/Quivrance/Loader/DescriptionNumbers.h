#pragma once
// The one reader of the numbers in resource descriptions: the leading
// decimal number of a text (parseLeadingReal: "2.5m" is 2.5; "nan", "inf"
// and "0x10" are 0), held to the range its use can take. A number outside
// is a data error naming the description and the element, with what becomes
// of it ("Data error in crate.xml (physical template crate): mass 1e+300 is
// not within -1e+06 to 1e+06; it reads as 0").

#include <optional>
#include <string>

namespace qv::loader {

// The number, or nothing once the data error ("NAME VALUE is not within LOW
// to HIGH; CONSEQUENCE") is said.
std::optional<double> readDescriptionRealWithin(const char* text, double low, double high, const std::string& source,
                                                const std::string& name, const std::string& consequence);

// The number, or the fallback ("; it reads as FALLBACK").
double readDescriptionReal(const char* text, double low, double high, double fallback, const std::string& source,
                           const std::string& name);

// As readDescriptionReal, for an element whose 0 would otherwise be taken
// without a word for a setting (a gain of 0 mutes): a text with no leading
// decimal number at all ("nan", "abc") still reads as 0, as the format
// reads it, and is said as a data error ("NAME 'TEXT' is not a number; it
// reads as 0").
double readDescriptionRealSayingNonNumbers(const char* text, double low, double high, double fallback,
                                           const std::string& source, const std::string& name);

}  // namespace qv::loader
