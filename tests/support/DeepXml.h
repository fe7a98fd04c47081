#pragma once
// A description nested far beyond the XML reader's bound (TinyXML would
// recurse once a level until the stack ran out), and the error that names
// the refused description.

#include <string>

namespace qvtest {

inline std::string deeplyNestedXml() {
    std::string text;
    for (int level = 0; level < 200000; ++level) text += "<a>";
    return text;
}

inline std::string tooDeepRefusal(const std::string& description) {
    return description + ": XML elements nested deeper than 256 levels";
}

}  // namespace qvtest
