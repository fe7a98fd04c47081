#include "Quivrance/Core/LocalizationText.h"

#include <algorithm>

#include "Quivrance/Core/Utf16.h"

namespace qv::core {

const std::u16string variableDelimiter = u"\\1";

std::u16string expandVariables(std::u16string text, LocalizationVariables& variables) {
    const std::size_t delimiterLength = variableDelimiter.size();
    std::size_t open = text.find(variableDelimiter);
    while (open != std::u16string::npos) {
        const std::size_t close = text.find(variableDelimiter, open + delimiterLength);
        if (close == std::u16string::npos)
            break;
        const std::string name =
            utf16ToUtf8(text.substr(open + delimiterLength, close - open - delimiterLength));
        const std::u16string value = utf8ToUtf16Lenient(variables[name]);
        text.replace(open, close + delimiterLength - open, value);
        open = text.find(variableDelimiter, open + value.size());
    }
    return text;
}

std::string localizedFileName(const std::string& name, const std::vector<std::string>& knownSuffixes,
                              const std::string& currentSuffix) {
    // Only the file's own name has an extension: a "." in a folder name is not one.
    const std::size_t slash = name.find_last_of("/\\");
    std::size_t dot = name.rfind('.');
    if (slash != std::string::npos && dot != std::string::npos && dot < slash)
        dot = std::string::npos;
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string stem = name.substr(0, dot);
    const std::size_t underscore = stem.rfind('_');
    if (underscore != std::string::npos && (slash == std::string::npos || underscore > slash)) {
        const std::string suffix = stem.substr(underscore);
        if (std::find(knownSuffixes.begin(), knownSuffixes.end(), suffix) != knownSuffixes.end())
            stem.erase(underscore);
    }
    return stem + currentSuffix + extension;
}

std::string withoutByteOrderMark(const std::string& source) {
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return source.substr(3);
    return source;
}

}  // namespace qv::core
