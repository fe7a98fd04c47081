/*
 * Copies XML text into a struct's Lua fields, letting the traverser ask for the child element that
 * matches each field or array index. An element's children are indexed once, on its first lookup,
 * in per-element maps that are erased when the walk leaves that struct or array. A struct or array
 * with no matching element is refused entry, and a field without one is left unchanged.
 */
#include "Quivrance/Entity/StructSetter.h"

#include <cstdlib>
#include <cstring>

#include <tinyxml.h>

#include "Quivrance/Loader/SceneAttributes.h"

namespace qv {
namespace entity {

int arrayIndexOfName(const char* name)
{
    // Example: "element3" parses from its 8th character to 3; any name shorter than 8 characters
    // maps to 0, sharing that index with a name like "element0".
    if (!name || std::strlen(name) < 8)
        return 0;
    return qv::loader::parseLeadingInt(name + 7);
}

std::unordered_map<std::string, TiXmlElement*> firstChildOfEachName(TiXmlElement* element)
{
    std::unordered_map<std::string, TiXmlElement*> children;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        children.emplace(child->Value(), child); // the first of a name stays
    return children;
}

StructSetter::StructSetter(lua_State* state) : StructTraverser(state) {}

bool StructSetter::enterArray(const std::string&, void* node) { return node != nullptr; }

bool StructSetter::enterStruct(const std::string&, void* node) { return node != nullptr; }

void StructSetter::leaveStruct(const std::string&, void* node) { m_childrenByName.erase(node); }

void StructSetter::visitField(int type, const std::string&, void* node)
{
    if (!node)
        return;
    TiXmlElement* element = static_cast<TiXmlElement*>(node);
    if (type == FieldVisual) {
        // A visual field that holds no table yet gets a fresh one; a table already present keeps
        // any keys no child overwrites.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
        }
        // The first child of a name wins, even when that name repeats.
        for (const auto& child : firstChildOfEachName(element)) {
            const char* text = child.second->GetText();
            lua_pushstring(L, text ? text : "");
            lua_setfield(L, -2, child.first.c_str());
        }
        return;
    }
    const char* text = element->GetText();
    // The old value is dropped; an element with no text sets the field to nil.
    lua_pop(L, 1);
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

void StructSetter::leaveArray(const std::string&, void* node) { m_childrenByIndex.erase(node); }

void* StructSetter::arrayElementNode(void* node, int index)
{
    if (!node)
        return nullptr;
    auto indexed = m_childrenByIndex.find(node);
    if (indexed == m_childrenByIndex.end()) {
        indexed = m_childrenByIndex.emplace(node, std::unordered_map<int, TiXmlElement*>()).first;
        TiXmlElement* element = static_cast<TiXmlElement*>(node);
        for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            indexed->second.emplace(arrayIndexOfName(child->Value()), child); // the first of an index stays
    }
    auto found = indexed->second.find(index);
    return found == indexed->second.end() ? nullptr : found->second;
}

void* StructSetter::structFieldNode(void* node, const std::string& fieldName)
{
    if (!node)
        return nullptr;
    auto named = m_childrenByName.find(node);
    if (named == m_childrenByName.end())
        named = m_childrenByName.emplace(node, firstChildOfEachName(static_cast<TiXmlElement*>(node))).first;
    auto found = named->second.find(fieldName);
    return found == named->second.end() ? nullptr : found->second;
}

void StructSetter::apply(const std::string& path, TiXmlElement* element)
{
    // The element is the root node, matched to the struct on top of the stack.
    traverseStruct(path, element);
}

DeclarationBuilder::DeclarationBuilder(lua_State* state) : StructSetter(state) {}

} // namespace entity
} // namespace qv
