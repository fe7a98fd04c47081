/*
 * Checks an overlay script's compiled tree before OGRE builds it and removes each top-level
 * overlay that would fail. firstUnknownElement walks nested element objects depth-first and stops
 * at the first problem it meets. A problem is a font_name that FontManager does not hold, or an
 * element type with no registered factory. overlayElementProblem adds the overlay's name to that
 * text. leaveOutOverlaysOgreCannotMake then erases each failing overlay node from the script's
 * list and reports it. If the OverlayManager or FontManager singleton is absent, the check that
 * needs it is skipped.
 */
#include "Quivrance/Loader/Checks/OverlayScriptCheck.h"

#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

// The type an element object names: "overlay_element Name Type", or the
// older "element Type(Name)" and "container Type(Name)".
std::string elementType(const Ogre::ObjectAbstractNode& element) {
    // For the newer form, the type is the first atom among the values; with none, "" is returned
    // and the missing type is left to OGRE.
    if (element.cls == "overlay_element") {
        for (const Ogre::AbstractNodePtr& value : element.values)
            if (value->type == Ogre::ANT_ATOM) return static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        return "";
    }
    // For the older form, "TextArea(Score)" gives "TextArea"; a name with no '(' is kept whole,
    // since find returns npos.
    return element.name.substr(0, element.name.find('('));
}

bool isElement(const Ogre::ObjectAbstractNode& object) {
    return object.cls == "overlay_element" || object.cls == "element" || object.cls == "container";
}

// A text area's font_name that names no font, as OGRE looks it up when it
// sets it ("line N: no font is named 'Title'"); "" when it names one.
std::string missingFont(const Ogre::PropertyAbstractNode& property) {
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    // Only the property's name is tested, so a font_name anywhere under the overlay is checked.
    if (property.name != "font_name" || !fonts) return "";
    for (const Ogre::AbstractNodePtr& value : property.values) {
        if (value->type != Ogre::ANT_ATOM) continue;
        const std::string& font = static_cast<const Ogre::AtomAbstractNode&>(*value).value;
        // Each atom value is looked up in the default group, and the first one not found is the
        // one reported.
        if (!fonts->getByName(font, Ogre::RGN_DEFAULT))
            return "line " + std::to_string(property.line) + ": no font is named '" + font + "'";
    }
    return "";
}

std::string firstUnknownElement(const Ogre::ObjectAbstractNode& parent, const Ogre::OverlayManager& overlays) {
    for (const Ogre::AbstractNodePtr& child : parent.children) {
        // Properties and nested elements are checked in the order of the children, so the reported
        // problem is the first in script order.
        if (child->type == Ogre::ANT_PROPERTY) {
            std::string problem = missingFont(static_cast<const Ogre::PropertyAbstractNode&>(*child));
            if (!problem.empty()) return problem;
        }
        if (child->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*child);
        // Objects that are not elements are neither checked nor descended into.
        if (!isElement(object)) continue;
        const std::string type = elementType(object);
        // OGRE reports a missing type itself.
        if (!type.empty() && !overlays.getOverlayElementFactoryMap().count(type))
            return "line " + std::to_string(object.line) + ": element type '" + type + "' is not one OGRE makes";
        // An element's own children are searched before its later siblings.
        std::string problem = firstUnknownElement(object, overlays);
        if (!problem.empty()) return problem;
    }
    return "";
}

}  // namespace

std::string overlayElementProblem(const Ogre::ObjectAbstractNode& overlay) {
    const Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays) return "";
    const std::string problem = firstUnknownElement(overlay, *overlays);
    // One of the older form is named by its class.
    const std::string& name = overlay.cls == "overlay" ? overlay.name : overlay.cls;
    return problem.empty() ? "" : "overlay '" + name + "', " + problem;
}

void leaveOutOverlaysOgreCannotMake(const Ogre::AbstractNodeListPtr& nodes) {
    if (!nodes) return;
    for (auto node = nodes->begin(); node != nodes->end();) {
        if ((*node)->type == Ogre::ANT_OBJECT) {
            const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(**node);
            if (isOverlayObject(object)) {
                const std::string problem = overlayElementProblem(object);
                if (!problem.empty()) {
                    qv::core::reportDataError(scriptFileSaid(object.file), problem + "; the overlay is not made");
                    // erase returns the next node, and continue skips the increment so no node is
                    // passed over.
                    node = nodes->erase(node);
                    continue;
                }
            }
        }
        ++node;
    }
}

}  // namespace qv::loader
