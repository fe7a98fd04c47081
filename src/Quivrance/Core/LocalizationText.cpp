#include "Quivrance/Core/LocalizationText.h"

#include <algorithm>

#include "Quivrance/Core/Utf16.h"

namespace qv::core {

const std::u16string variableDelimiter = u"\\1";

namespace {
// The values inserted around the search position, outermost first, each by
// where it now ends: a delimiter found before that end lies inside it.
class InsertedValues {
public:
    // How many inserted values the text at `position` lies in.
    int depthAt(std::size_t position) {
        while (!ends.empty() && ends.back() <= position) ends.pop_back();
        return int(ends.size());
    }
    // The span [start, end) was replaced by `length` units: values that
    // held all of it move their end, values whose end fell inside the span
    // end with the new value, which becomes the innermost.
    void replaced(std::size_t start, std::size_t end, std::size_t length) {
        for (std::size_t& valueEnd : ends) valueEnd = valueEnd >= end ? valueEnd - (end - start) + length : start + length;
        ends.push_back(start + length);
    }

private:
    std::vector<std::size_t> ends;
};
}  // namespace

ExpandedText expandVariables(std::u16string text, LocalizationVariables& variables) {
    const std::size_t delimiterLength = variableDelimiter.size();
    InsertedValues inserted;
    int expansions = 0;
    std::string problem;
    std::size_t open = text.find(variableDelimiter);
    while (open != std::u16string::npos) {
        const std::size_t close = text.find(variableDelimiter, open + delimiterLength);
        if (close == std::u16string::npos)
            break;
        if (inserted.depthAt(open) >= maxVariableNesting) {
            problem = "variables quoted inside values nest more than " + std::to_string(maxVariableNesting) + " deep";
            break;
        }
        if (expansions == maxVariableExpansions) {
            problem = "more than " + std::to_string(maxVariableExpansions) + " variables to insert";
            break;
        }
        const std::string name = utf16ToUtf8(text.substr(open + delimiterLength, close - open - delimiterLength));
        const std::u16string value = utf8ToUtf16Lenient(variables[name]);
        const std::size_t end = close + delimiterLength;
        if (text.size() - (end - open) + value.size() > maxExpandedLength) {
            problem = "the text would grow beyond " + std::to_string(maxExpandedLength) + " characters";
            break;
        }
        text.replace(open, end - open, value);
        inserted.replaced(open, end, value.size());
        ++expansions;
        open = text.find(variableDelimiter, open);
    }
    return ExpandedText{std::move(text), std::move(problem)};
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

std::string_view withoutByteOrderMark(std::string_view source) {
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0)
        source.remove_prefix(3);
    return source;
}

}  // namespace qv::core
