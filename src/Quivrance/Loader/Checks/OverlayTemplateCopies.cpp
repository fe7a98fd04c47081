#include "Quivrance/Loader/Checks/OverlayTemplateCopies.h"

#include <OGRE/Overlay/OgreBorderPanelOverlayElement.h>
#include <OGRE/Overlay/OgreOverlayContainer.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgrePanelOverlayElement.h>
#include <OGRE/Overlay/OgreTextAreaOverlayElement.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

std::string atomOf(const Ogre::AbstractNodePtr& node) {
    return node->type == Ogre::ANT_ATOM ? static_cast<const Ogre::AtomAbstractNode&>(*node).value : "";
}

// The type OGRE's element translator makes the element of: "overlay_element
// Name Type", or the older "container Type(Name)" and "template container
// Type(Name)".
std::string typeOf(const Ogre::ObjectAbstractNode& element) {
    const bool oldTemplate = element.cls == "template";
    if (element.values.empty() || (oldTemplate && element.values.size() == 1)) {
        const std::string name = oldTemplate && !element.values.empty() ? atomOf(element.values.front()) : element.name;
        return name.substr(0, name.find('('));
    }
    return atomOf(element.values.front());
}

// The template OGRE copies into the element: the first base it names (a
// base the compiler merged in is left empty).
std::string copiedTemplate(const Ogre::ObjectAbstractNode& element) {
    return element.bases.empty() ? "" : element.bases.front();
}

// A text area, no container, copies the template's settings but none of its
// elements.
bool copiesElements(const Ogre::ObjectAbstractNode& element) { return typeOf(element) != "TextArea"; }

// The bytes of the settings written in the element, as OGRE's translator
// sets them: a setting of several values joined, each followed by a space.
std::size_t writtenSettingBytes(const Ogre::ObjectAbstractNode& element) {
    std::size_t bytes = 0;
    for (const Ogre::AbstractNodePtr& child : element.children) {
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const Ogre::AbstractNodeList& values = static_cast<const Ogre::PropertyAbstractNode&>(*child).values;
        for (const Ogre::AbstractNodePtr& value : values) bytes = countSum(bytes, atomOf(value).size());
        if (values.size() > 1) bytes = countSum(bytes, values.size());
    }
    return bytes;
}

std::vector<const Ogre::ObjectAbstractNode*> childElements(const Ogre::ObjectAbstractNode& parent) {
    std::vector<const Ogre::ObjectAbstractNode*> elements;
    for (const Ogre::AbstractNodePtr& child : parent.children) {
        if (child->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*child);
        if (isOverlayElementObject(object)) elements.push_back(&object);
    }
    return elements;
}

bool isTemplateObject(const Ogre::ObjectAbstractNode& object) {
    return isOverlayElementObject(object) && !object.abstract;
}

// What the elements written in an object take, and the templates they copy
// (with the bytes of the name of the element copying each).
struct WrittenElements {
    std::size_t memory = 0;
    std::vector<std::string> named;
    std::vector<std::size_t> copierNameBytes;
    std::vector<bool> copierTakesElements;
};

void addWritten(const Ogre::ObjectAbstractNode& element, WrittenElements& written) {
    countScriptCheckWork(1);
    const std::string name = overlayElementName(element);
    written.memory = countSum(written.memory, countSum(overlayElementMemory(), countProduct(kOverlayNameCopies, name.size())));
    const std::string copied = copiedTemplate(element);
    if (!copied.empty()) {
        written.named.push_back(copied);
        written.copierNameBytes.push_back(name.size());
        written.copierTakesElements.push_back(copiesElements(element));
    }
    for (const Ogre::ObjectAbstractNode* child : childElements(element)) addWritten(*child, written);
}

// Those of an overlay, or of an element outside any, itself among them.
WrittenElements writtenIn(const Ogre::ObjectAbstractNode& object) {
    WrittenElements written;
    if (isOverlayElementObject(object)) {
        addWritten(object, written);
    } else {
        for (const Ogre::ObjectAbstractNode* child : childElements(object)) addWritten(*child, written);
    }
    return written;
}

ElementCopies readFromOgre(const Ogre::OverlayElement& element) {
    countScriptCheckWork(1);
    ElementCopies copies;
    copies.nameBytes = element.getName().size();
    // Of what OGRE copies as text, only the caption may be of any length.
    copies.settingBytes = element.getCaption().asUTF8().size();
    if (const auto* container = dynamic_cast<const Ogre::OverlayContainer*>(&element))
        for (const auto& child : container->getChildren()) copies.addChild(readFromOgre(*child.second));
    return copies;
}

// What OGRE copies into an element of a name of those bytes made from a
// template so held: the template's settings, and (unless the element is a
// text area) its elements, each named by the element it is put in, with
// their settings.
OverlayCopies copiedFrom(const ElementCopies& from, std::size_t nameBytes, bool withElements) {
    if (!withElements) return {0, 0, from.settingBytes};
    const std::size_t elements = from.below.at(1);
    return {elements, countSum(countProduct(nameBytes, elements), from.named.at(1)),
            countSum(from.settingBytes, from.settingsBelow.at(1))};
}

std::string describedOverlayObject(const Ogre::ObjectAbstractNode& object) {
    if (isOverlayElementObject(object)) return "overlay element '" + overlayElementName(object) + "'";
    return "overlay '" + (object.cls == "overlay" ? object.name : object.cls) + "'";
}

}  // namespace

std::size_t overlayElementMemory() {
    constexpr std::size_t kAllocationHeader = 16;
    // A map's node: its links and colour, the name as key, the element.
    constexpr std::size_t kListPlace = 4 * sizeof(void*) + sizeof(std::string) + sizeof(void*) + kAllocationHeader;
    return std::max({sizeof(Ogre::PanelOverlayElement), sizeof(Ogre::BorderPanelOverlayElement),
                     sizeof(Ogre::TextAreaOverlayElement)}) +
           kAllocationHeader + 3 * kListPlace + kOverlayNameCopies * (kAllocationHeader + 1);
}

std::size_t CopyLevels::at(std::size_t k) const {
    std::size_t value = terms.empty() ? 0 : terms[0];
    return k == 0 || terms.size() < 2 ? value : countSum(value, terms[1]);
}

void CopyLevels::add(const CopyLevels& other, std::size_t factor) {
    if (terms.size() < other.terms.size()) terms.resize(other.terms.size(), 0);
    for (std::size_t d = 0; d < other.terms.size(); ++d) terms[d] = countSum(terms[d], countProduct(factor, other.terms[d]));
}

CopyLevels CopyLevels::shifted() const {
    // binomial(k + 1, d) = binomial(k, d) + binomial(k, d - 1).
    CopyLevels next;
    next.terms = terms;
    for (std::size_t d = 0; d + 1 < terms.size(); ++d) next.terms[d] = countSum(terms[d], terms[d + 1]);
    return next;
}

CopyLevels CopyLevels::summedFromOne(std::size_t itself) const {
    // The sum of binomial(j, d) for j from 1 to k is binomial(k, d + 1) +
    // binomial(k, d), less 1 for d = 0.
    CopyLevels sum(itself);
    sum.terms.resize(terms.size() + 1, 0);
    for (std::size_t d = 0; d < terms.size(); ++d) {
        sum.terms[d + 1] = countSum(sum.terms[d + 1], terms[d]);
        if (d > 0) sum.terms[d] = countSum(sum.terms[d], terms[d]);
    }
    while (sum.terms.size() > 1 && sum.terms.back() == 0) sum.terms.pop_back();
    return sum;
}

void ElementCopies::addChild(const ElementCopies& child) {
    countScriptCheckWork(1);
    const CopyLevels atOrBelowChild = child.atOrBelow();
    below.add(atOrBelowChild);
    named.add(atOrBelowChild, countSum(1, child.nameBytes));
    named.add(child.named);
    settingsBelow.add(child.settingsAtOrBelow());
}

OverlayCopies& OverlayCopies::operator+=(const OverlayCopies& more) {
    elements = countSum(elements, more.elements);
    nameBytes = countSum(nameBytes, more.nameBytes);
    settingBytes = countSum(settingBytes, more.settingBytes);
    return *this;
}

std::size_t OverlayCopies::memory() const {
    return countSum(countSum(countProduct(elements, overlayElementMemory()), countProduct(nameBytes, kOverlayNameCopies)),
                      countProduct(settingBytes, kOverlaySettingCopies));
}

struct OverlayTemplateCopies::Template {
    const Ogre::OverlayElement* made = nullptr;  // OGRE's, once looked up
    ElementCopies copies;
};

OverlayTemplateCopies::OverlayTemplateCopies() = default;
OverlayTemplateCopies::~OverlayTemplateCopies() = default;

const ElementCopies* OverlayTemplateCopies::heldTemplate(const std::string& name) {
    // While the script's bound is reckoned, its templates stand as made.
    if (const auto here = mScriptTemplates.find(name); here != mScriptTemplates.end()) return &here->second->copies;
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays || !overlays->hasOverlayElement(name, true)) return nullptr;
    const Ogre::OverlayElement* made = overlays->getOverlayElement(name, true);
    std::unique_ptr<Template>& kept = mTemplates[name];
    if (kept && (kept->made == made || !kept->made)) {
        kept->made = made;
        return &kept->copies;
    }
    // One OGRE holds that no script admitted here made: as it stands.
    kept = std::make_unique<Template>();
    kept->made = made;
    kept->copies = readFromOgre(*made);
    return &kept->copies;
}

namespace {

// Reckons the elements of one top-level object in OGRE's order: each is
// made (from its template, copying it), put in its parent, and then its
// own elements are made in it.
class ObjectReckoning {
public:
    using HeldTemplate = std::function<const ElementCopies*(const std::string&)>;
    ObjectReckoning(const HeldTemplate& held, std::string madeTemplate)
        : held(held), madeTemplate(std::move(madeTemplate)) {}

    ElementCopies element(const Ogre::ObjectAbstractNode& element) {
        countScriptCheckWork(1);
        ElementCopies made;
        made.nameBytes = overlayElementName(element).size();
        made.settingBytes = writtenSettingBytes(element);
        const std::string name = copiedTemplate(element);
        if (!name.empty()) {
            // The template being made, copied inside itself, as it stands:
            // with the elements made in it so far, and those being made.
            ElementCopies standing;
            const ElementCopies* from = nullptr;
            if (name == madeTemplate && !open.empty()) {
                standing = *open.back();
                for (auto parent = std::next(open.rbegin()); parent != open.rend(); ++parent) {
                    ElementCopies outer = **parent;
                    outer.addChild(standing);
                    standing = outer;
                }
                from = &standing;
            } else {
                from = held(name);
            }
            // OGRE says itself a template it does not hold.
            // Its own settings replace the template's where it writes them:
            // reckoned as the larger.
            if (from) {
                const bool withElements = copiesElements(element);
                copies += copiedFrom(*from, made.nameBytes, withElements);
                made.settingBytes = std::max(made.settingBytes, from->settingBytes);
                if (withElements) {
                    made.below = from->below;
                    made.named = from->named.shifted();
                    made.named.add(from->below.shifted(), countSum(1, made.nameBytes));
                    made.settingsBelow = from->settingsBelow;
                }
            }
        }
        open.push_back(&made);
        for (const Ogre::ObjectAbstractNode* child : childElements(element)) {
            const ElementCopies inner = this->element(*child);
            made.addChild(inner);
        }
        open.pop_back();
        return made;
    }

    OverlayCopies copies;

private:
    HeldTemplate held;
    std::string madeTemplate;
    std::vector<const ElementCopies*> open;  // the elements being made, outermost first
};

}  // namespace

OverlayCopies OverlayTemplateCopies::reckon(const Ogre::ObjectAbstractNode& object, ElementCopies* made) {
    const bool element = isOverlayElementObject(object);
    ObjectReckoning reckoning([this](const std::string& name) { return heldTemplate(name); },
                              element ? overlayElementName(object) : "");
    if (element) {
        ElementCopies top = reckoning.element(object);
        if (made) *made = std::move(top);
    } else {
        for (const Ogre::ObjectAbstractNode* child : childElements(object)) reckoning.element(*child);
    }
    return reckoning.copies;
}

void OverlayTemplateCopies::beginScript(const Ogre::AbstractNodeList& nodes) {
    mScriptCopies = {};
    mPast = false;
    mScriptTemplates.clear();
    // Each element that copies a template pays for what OGRE copies into it
    // (the template's elements, named anew after it: a copy's names are
    // longer than the template's own, and each begins with the element's)
    // when that copy is at most kCopierCopyFactor elements' memory; a larger
    // one allows nothing, nor does one naming a template OGRE does not hold
    // yet when the element is made (made further down the script, or by the
    // object the element is in), into which OGRE copies nothing.
    const std::size_t mostCopied = countProduct(kCopierCopyFactor, overlayElementMemory());
    std::size_t allowance = 0;
    // The elements the script writes, those that copy a template, and the
    // templates it makes, reckoned in order (the objects it makes are taken
    // as made).
    std::size_t scriptMemory = 0;
    for (const Ogre::AbstractNodePtr& node : nodes) {
        if (node->type != Ogre::ANT_OBJECT) continue;
        const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*node);
        if (!isOverlayObject(object) && !isOverlayElementObject(object)) continue;
        const WrittenElements written = writtenIn(object);
        scriptMemory = countSum(scriptMemory, written.memory);
        for (std::size_t copier = 0; copier < written.named.size(); ++copier) {
            countScriptCheckWork(1 + written.named[copier].size());
            const ElementCopies* copied = heldTemplate(written.named[copier]);
            if (!copied) continue;
            const std::size_t copy =
                copiedFrom(*copied, written.copierNameBytes[copier], written.copierTakesElements[copier]).memory();
            if (copy <= mostCopied) allowance = countSum(allowance, copy);
        }
        // A template of a name OGRE holds, before or made further up, is
        // not made again: OGRE keeps the first.
        if (!isTemplateObject(object)) continue;
        const std::string name = overlayElementName(object);
        if (heldTemplate(name)) continue;
        auto made = std::make_unique<Template>();
        reckon(object, &made->copies);
        mScriptTemplates[name] = std::move(made);
    }
    mScriptTemplates.clear();
    mBound = std::min(kScriptCopyMemoryCap,
                      std::max({kScriptCopyMemoryFloor, countProduct(kScriptCopyFactor, scriptMemory), allowance}));
}

bool OverlayTemplateCopies::admit(const Ogre::ObjectAbstractNode& object) {
    if (!Ogre::OverlayManager::getSingletonPtr() || (!isOverlayObject(object) && !isOverlayElementObject(object)))
        return true;
    if (mPast) return false;
    ElementCopies made;
    const OverlayCopies copies = reckon(object, &made);
    const std::string where = "line " + std::to_string(object.line) + ": ";
    const std::string past = std::to_string(mBound) + " bytes of memory";
    if (copies.memory() > mBound) {
        qv::core::reportDataError(scriptFileSaid(object.file), where + describedOverlayObject(object) + " expands past " + past +
                                                   " through the templates its elements copy; it is not made");
        return false;
    }
    OverlayCopies with = mScriptCopies;
    with += copies;
    if (with.memory() > mBound) {
        mPast = true;
        qv::core::reportDataError(scriptFileSaid(object.file), where + "the objects from here on are not made: with those before, "
                                                       "they expand past " + past +
                                                       " through the templates their elements copy");
        return false;
    }
    mScriptCopies = with;
    if (isTemplateObject(object)) {
        // Kept as OGRE will hold it, once it is made.
        auto kept = std::make_unique<Template>();
        kept->copies = std::move(made);
        mTemplates[overlayElementName(object)] = std::move(kept);
    }
    return true;
}

}  // namespace qv::loader
