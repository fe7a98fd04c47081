/*
 * Finds elements that copy a template whose made element tree holds a text area with no font, and
 * removes them from the compiled script before OGRE builds them. The caller runs
 * leaveOutCopiesOgreCannotMake on each top-level object just before building it. That function
 * rejects the object if it is such an element itself, and otherwise prunes offending nested
 * elements through leaveOutNested. templateCopyPlaces separately records file, line and template
 * name for every element whose first base is non-empty.
 */
#include "Quivrance/Loader/Checks/OverlayTemplateCheck.h"

#include <OGRE/Overlay/OgreOverlayContainer.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgreTextAreaOverlayElement.h>

#include <string>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

// The text area without a font that copying `element` would read, or null.
const Ogre::OverlayElement* fontlessTextArea(const Ogre::OverlayElement& element) {
    // A text area whose getFont returns null is the case that breaks the copy.
    if (const auto* text = dynamic_cast<const Ogre::TextAreaOverlayElement*>(&element); text && !text->getFont())
        return text;
    // Containers are searched depth-first and the first fontless text area found is returned; any
    // other element ends the search at itself.
    if (const auto* container = dynamic_cast<const Ogre::OverlayContainer*>(&element)) {
        for (const auto& child : container->getChildren())
            if (const Ogre::OverlayElement* found = fontlessTextArea(*child.second)) return found;
    }
    return nullptr;
}

// "" when OGRE can make the element from its template (or it has none);
// else the data error's text.
std::string copyProblem(const Ogre::ObjectAbstractNode& element, Ogre::OverlayManager& overlays) {
    // OGRE copies the template named first; a base the compiler found among
    // the script's abstract objects is merged in already, its name left empty.
    const std::string base = element.bases.empty() ? "" : element.bases.front();
    // There is nothing to check if there is no base, the base was merged in, or OGRE holds no
    // template of that name.
    if (base.empty() || !overlays.hasOverlayElement(base, true)) return "";
    // The template is read as OGRE holds it at this moment, so one built earlier in the same
    // script is seen.
    const Ogre::OverlayElement* text = fontlessTextArea(*overlays.getOverlayElement(base, true));
    if (!text) return "";
    const std::string name = overlayElementName(element);
    // An unnamed element leaves its quoted name out of the text.
    return "line " + std::to_string(element.line) + ": overlay element " + (name.empty() ? "" : "'" + name + "' ") +
           "is made from the template '" + base + "', which holds the text area '" + text->getName() +
           "' without a font_name; OGRE cannot copy it, and the element is not made";
}

void leaveOutNested(Ogre::ObjectAbstractNode& parent, Ogre::OverlayManager& overlays) {
    for (auto node = parent.children.begin(); node != parent.children.end();) {
        auto* element = (*node)->type == Ogre::ANT_OBJECT ? static_cast<Ogre::ObjectAbstractNode*>(node->get())
                                                          : nullptr;
        // A rejected element is erased with its whole subtree, so its children are not checked; an
        // accepted one is searched in turn.
        if (element && isOverlayElementObject(*element)) {
            const std::string problem = copyProblem(*element, overlays);
            if (!problem.empty()) {
                qv::core::reportDataError(scriptFileSaid(element->file), problem);
                node = parent.children.erase(node);
                continue;
            }
            leaveOutNested(*element, overlays);
        }
        ++node;
    }
}

void addTemplateCopyPlaces(const Ogre::AbstractNodeList& nodes, std::set<TemplateCopyPlace>& places) {
    for (const Ogre::AbstractNodePtr& node : nodes) {
        if (node->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*node);
        // An empty first base marks one the compiler merged in, so it is skipped.
        if (isOverlayElementObject(object) && !object.bases.empty() && !object.bases.front().empty())
            places.emplace(scriptFileSaid(object.file), int(object.line), object.bases.front());
        // Every object is descended into, not only elements, so elements inside overlays are
        // reached.
        addTemplateCopyPlaces(object.children, places);
    }
}

}  // namespace

std::set<TemplateCopyPlace> templateCopyPlaces(const Ogre::AbstractNodeList& nodes) {
    std::set<TemplateCopyPlace> places;
    addTemplateCopyPlaces(nodes, places);
    return places;
}

bool leaveOutCopiesOgreCannotMake(Ogre::ObjectAbstractNode& object) {
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    // True lets the object be built; objects that are not overlay objects, or a missing
    // OverlayManager, are passed without a check.
    if (!overlays || (!isOverlayObject(object) && !isOverlayElementObject(object))) return true;
    if (isOverlayElementObject(object)) {
        const std::string problem = copyProblem(object, *overlays);
        if (!problem.empty()) {
            qv::core::reportDataError(scriptFileSaid(object.file), problem);
            // False tells the caller to leave out the whole top-level element.
            return false;
        }
    }
    // For an overlay this checks its elements; for an accepted element it checks the elements
    // inside it.
    leaveOutNested(object, *overlays);
    return true;
}

}  // namespace qv::loader
