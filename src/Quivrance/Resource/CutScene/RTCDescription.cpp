/*
 * Turns a cut-scene's XML text into an RTCDescription. parse checks that the text is XML with an
 * "rtc" root, then reads the scene and model names and the overlay switch. It then walks the
 * "actorsList" and "markers" lists with forEachFrom, taking each required attribute through
 * requiredAttribute, which throws std::runtime_error naming the identifier. Actors end up as
 * entity name to skeleton name; markers are keyed by time, so they come out in ascending time
 * order.
 */
#include "Quivrance/Resource/CutScene/RTCManager.h"

#include <tinyxml.h>

#include <stdexcept>

#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/DescriptionSwitches.h"
#include "Quivrance/Loader/SceneAttributes.h"

namespace qv::resource {

namespace {

// Yields the text only when the element's first child node is text. A missing element, an empty
// one, or one whose first child is another element gives nullptr, so the caller keeps its default.
const char* childText(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* element = parent->FirstChildElement(name);
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first && first->ToText() ? first->Value() : nullptr;
}

// The first child element named `name` and every element after it.
template <class F>
void forEachFrom(const TiXmlElement* parent, const char* listName, const char* name, F f) {
    const TiXmlElement* list = parent->FirstChildElement(listName);
    if (!list) return;
    // NextSiblingElement() is called without a name, so after the first match every later sibling
    // element is passed to f, whatever it is called.
    for (const TiXmlElement* e = list->FirstChildElement(name); e; e = e->NextSiblingElement()) f(e);
}

const char* requiredAttribute(const TiXmlElement* element, const char* attribute, const std::string& identifier) {
    const char* value = element->Attribute(attribute);
    // For identifier "intro" and an actor without "animation", the message reads: RTC 'intro':
    // element "actor" without attribute "animation".
    if (!value)
        throw std::runtime_error("RTC '" + identifier + "': element \"" + element->ValueStr() +
                                 "\" without attribute \"" + attribute + "\"");
    return value;
}

}  // namespace

RTCDescription RTCDescription::parse(const std::string& xml, const std::string& identifier,
                                     const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, "RTC '" + identifier + "'");
    // Parse failures end here, before any field of the description is filled.
    if (document.Error())
        throw std::runtime_error("RTC '" + identifier + "': the description is not XML (" + document.ErrorDesc() + ")");
    const TiXmlElement* root = document.FirstChildElement("rtc");
    if (!root) throw std::runtime_error("RTC '" + identifier + "': the description has no root element \"rtc\"");

    RTCDescription description;
    if (const char* text = childText(root, "sceneName")) description.sceneName = text;
    if (const char* text = childText(root, "modelName")) description.modelName = text;
    // An empty source falls back to the label "RTC 'IDENTIFIER'" for the switch's error messages.
    description.overlay =
        qv::loader::readDescriptionSwitch(root, "overlay3d", source.empty() ? "RTC '" + identifier + "'" : source);
    // Checked in full before anything is stored: a bad element links nothing.
    forEachFrom(root, "actorsList", "actor", [&](const TiXmlElement* actor) {
        std::string name = requiredAttribute(actor, "name", identifier);
        // operator[] assigns, so when two actors share a name, the later element's animation is
        // kept.
        description.actors[name] = requiredAttribute(actor, "animation", identifier);
    });
    forEachFrom(root, "markers", "marker", [&](const TiXmlElement* marker) {
        std::string name = requiredAttribute(marker, "name", identifier);
        // The leading decimal number: no "nan" (a marker that never fires
        // would hold back every marker after it), "inf" or hexadecimal.
        double time = qv::loader::parseLeadingReal(requiredAttribute(marker, "time", identifier));
        // std::map keeps the markers sorted by time; the manager copies them in this order and
        // fires them from the front.
        description.markers.emplace(time, name);  // the first marker of a time wins
    });
    return description;
}

}  // namespace qv::resource
