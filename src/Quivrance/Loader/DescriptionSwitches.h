#pragma once
// The one reader of the on/off switches of resource descriptions (a decor's
// <collideable>, a cut-scene's <overlay3d>, a sound template's <loop>, a
// physical template's <constraints> and <translateX>...). A switch is on
// exactly when its text is "true", letter case counting, and off when the
// element is absent or empty or reads "false". Any other text is off too,
// and is said as a data error naming the description, so that a
// <collideable>True</collideable> does not leave a crate falling without a
// word: "Data error in crate.xml (decor crate): collideable 'True' is
// neither true nor false; it reads as false".

#include <string>

class TiXmlElement;

namespace qv::loader {

// The switch of parent's child element `name` (off when parent is null).
bool readDescriptionSwitch(const TiXmlElement* parent, const char* name, const std::string& source);

}  // namespace qv::loader
