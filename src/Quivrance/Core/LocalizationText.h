#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text work of the localisation manager, kept apart from Lua and files.
namespace qv::core {

using LocalizationVariables = std::unordered_map<std::string, std::string>;

// Texts quote a variable as \1name\1 (backslash and the digit one).
extern const std::u16string variableDelimiter;

// Bounds of one expansion: how deep inserted values may quote further
// variables, how many variables one text expands in all (a value quoting
// itself twice would otherwise double at every level), and how long the
// text may grow (in UTF-16 code units).
constexpr int maxVariableNesting = 16;
constexpr int maxVariableExpansions = 1000;
constexpr std::size_t maxExpandedLength = std::size_t(1) << 20;

struct ExpandedText {
    std::u16string text;
    // Empty when every quoted variable was expanded; otherwise which bound
    // stopped the expansion (the rest of the text is left as written).
    std::string problem;
};

// Replaces every quoted variable by its value (UTF-8, inserted as UTF-16). A
// name not yet known is added with the empty value. The search goes on from
// where each value was inserted, so variables quoted inside a value are
// expanded too, up to the bounds above. An opening delimiter without a
// closing one is left in the text as written.
ExpandedText expandVariables(std::u16string text, LocalizationVariables& variables);

// name with its language suffix replaced by currentSuffix: the extension
// (from the last ".") is kept, and a trailing "_XX" that is one of
// knownSuffixes is dropped before currentSuffix is added.
std::string localizedFileName(const std::string& name, const std::vector<std::string>& knownSuffixes,
                              const std::string& currentSuffix);

// Lua source of a localisation file without its UTF-8 signature (EF BB BF):
// a view of `source`, not a copy (a file of tens of MB).
std::string_view withoutByteOrderMark(std::string_view source);

}  // namespace qv::core
