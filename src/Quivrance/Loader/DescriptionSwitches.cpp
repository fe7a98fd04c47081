/*
 * Finds the first child element of the given name and reads its text as a switch, comparing it
 * exactly with "true" and "false".
 */
#include "Quivrance/Loader/DescriptionSwitches.h"

#include <tinyxml.h>

#include <cstring>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

bool readDescriptionSwitch(const TiXmlElement* parent, const char* name, const std::string& source) {
    const TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = element ? element->GetText() : nullptr;
    // GetText gives null both for a missing element and for one with no text, so both read as off
    // without a report.
    if (!text) return false;
    if (std::strcmp(text, "true") == 0) return true;
    if (std::strcmp(text, "false") != 0)
        qv::core::reportDataError(source, std::string(name) + " '" + text + "' is neither true nor false; it reads as false");
    return false;
}

}  // namespace qv::loader
