#pragma once

#include <set>
#include <string>
#include <unordered_map>

#include "Quivrance/Entity/StructTraverser.h"

class TiXmlElement;

namespace qv {
namespace entity {

// Fills a struct from an XML element: each field from the first child
// element of its name, each array element from the first child whose name
// carries its index from the 8th character on. Values are left as text; the
// polisher types them.
class StructSetter : public StructTraverser {
public:
    explicit StructSetter(lua_State* state);

    bool enterArray(const std::string& path, void* node) override;
    void leaveArray(const std::string& path, void* node) override;
    bool enterStruct(const std::string& path, void* node) override;
    void leaveStruct(const std::string& path, void* node) override;
    void visitField(int type, const std::string& path, void* node) override;
    void* arrayElementNode(void* node, int index) override;
    void* structFieldNode(void* node, const std::string& fieldName) override;

    // Convenience: walk the struct on top of the stack with this element.
    void apply(const std::string& path, TiXmlElement* element);

private:
    // The first child of each index, for the arrays being walked, and of
    // each name, for the structs: their children are read once, not once
    // per element or field.
    std::unordered_map<const void*, std::unordered_map<int, TiXmlElement*>> m_childrenByIndex;
    std::unordered_map<const void*, std::unordered_map<std::string, TiXmlElement*>> m_childrenByName;
};

// The setter used while a declaration is built; it also gathers the names of
// the declarations the new one depends on, sorted and each once.
class DeclarationBuilder : public StructSetter {
public:
    explicit DeclarationBuilder(lua_State* state);

    void addDependency(const std::string& declaration) { m_dependencies.insert(declaration); }
    const std::set<std::string>& dependencies() const { return m_dependencies; }
    // Whether this build has not used the declaration's shared defaults
    // before (and now has).
    bool firstSharedDefaultsUse(const std::string& declaration)
    {
        return m_sharedDefaultsUsed.insert(declaration).second;
    }

private:
    std::set<std::string> m_dependencies;
    std::set<std::string> m_sharedDefaultsUsed;
};

// Index that an array element's XML name stands for: the decimal number from
// the 8th character on, or 0 for names shorter than 8 characters.
int arrayIndexOfName(const char* name);

// The first child element of each name, read in one pass over the children.
std::unordered_map<std::string, TiXmlElement*> firstChildOfEachName(TiXmlElement* element);

} // namespace entity
} // namespace qv
