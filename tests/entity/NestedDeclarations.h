#pragma once
// Declarations nested level under level, for the tests and the benchmark of
// struct making.
#include <string>
#include <utility>
#include <vector>

namespace entitytest {

inline std::string declarationText(const std::string& fields)
{
    return "<xs:schema><xs:complexType><xs:all>" + fields + "</xs:all></xs:complexType></xs:schema>";
}

// <prefix>0 holds leafFields; each <prefix><level> up to depth holds `width`
// of the one below, as the fields f0, f1... or as the elements of its array
// a. Identifier and text of each, innermost first.
inline std::vector<std::pair<std::string, std::string>> nestedLevels(const std::string& prefix, int depth, int width,
                                                                     bool asArray, const std::string& leafFields)
{
    std::vector<std::pair<std::string, std::string>> levels{{prefix + "0", declarationText(leafFields)}};
    for (int level = 1; level <= depth; ++level) {
        const std::string below = prefix + std::to_string(level - 1);
        std::string fields;
        if (asArray) {
            fields = "<xs:element name='a' type='table' tableFieldsType='" + below + "' size='" +
                     std::to_string(width) + "'/>";
        } else {
            for (int i = 0; i < width; ++i)
                fields += "<xs:element name='f" + std::to_string(i) + "' type='" + below + "'/>";
        }
        levels.emplace_back(prefix + std::to_string(level), declarationText(fields));
    }
    return levels;
}

} // namespace entitytest
