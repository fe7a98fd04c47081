/*
 * Appends the text after the last slash of each foldered name in the listing, unless that bare
 * name is already present.
 */
#include "OgreChanges/BareNameListing.h"

#include <set>
#include <string>

namespace qv::ogre {

void appendBareNames(Ogre::StringVector& names) {
    std::set<std::string> known(names.begin(), names.end());
    // Counted first, so the appended bare names are not scanned again.
    const size_t count = names.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        const size_t slash = name.rfind('/');
        if (slash == std::string::npos) continue;
        std::string bare = name.substr(slash + 1);
        // "a/x.mesh" and "b/x.mesh" add one "x.mesh".
        if (known.insert(bare).second) names.push_back(bare);
    }
}

}  // namespace qv::ogre
