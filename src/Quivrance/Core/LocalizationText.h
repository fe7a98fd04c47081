#pragma once
#include <string>
#include <unordered_map>
#include <vector>

// The text work of the localisation manager, kept apart from Lua and files.
namespace qv::core {

using LocalizationVariables = std::unordered_map<std::string, std::string>;

// Texts quote a variable as \1name\1 (backslash and the digit one).
extern const std::u16string variableDelimiter;

// Replaces every quoted variable by its value (UTF-8, inserted as UTF-16). A
// name not yet known is added with the empty value. The search goes on after
// each inserted value, so a value that quotes a variable (itself included)
// is inserted as it is and cannot make the expansion loop. An opening
// delimiter without a closing one is left in the text as written.
std::u16string expandVariables(std::u16string text, LocalizationVariables& variables);

// name with its language suffix replaced by currentSuffix: the extension
// (from the last ".") is kept, and a trailing "_XX" that is one of
// knownSuffixes is dropped before currentSuffix is added.
std::string localizedFileName(const std::string& name, const std::vector<std::string>& knownSuffixes,
                              const std::string& currentSuffix);

// Lua source of a localisation file without its UTF-8 signature (EF BB BF).
std::string withoutByteOrderMark(const std::string& source);

}  // namespace qv::core
