#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/Declaration.h"
#include "Quivrance/Entity/Struct.h"

class TiXmlElement;

namespace qv {
namespace entity {

class DeclarationBuilder;

// Links struct declarations and structs by identifier, and calls the
// structs' onLink and onUnlink functions.
//
// The game starts from the struct "main" (config useMainStructure):
// StructManager::getInstance()->get("main").
//
// A declaration the archive lacks fails with "cannot fopen" and its name, as
// any identifier the archive lacks; the text goes on with the entry missing
// (in the index's terms: a <declaration> entry) and with who named it: the
// root element of a struct file, or a field's "type" or "tableFieldsType",
// which is then said to be neither a field type (listed) nor a declaration.
class StructManager : public core::Manager<StructManager> {
public:
    // ---- declarations ----
    core::Handle<Declaration> linkDeclaration(const std::string& identifier);
    void unlinkDeclaration(const std::string& identifier);
    // Pushes a fresh struct table of the declaration (defaults copied, each
    // shared table once per place: StructInstances.h). A struct that would
    // hold more than kMaxStructValues values is refused before it is made.
    void instantiate(lua_State* L, const core::Handle<Declaration>& declaration);
    // Reset: unlinks every struct and then every declaration nothing else holds.
    void unlinkUnreferenced();

    // ---- structs ----
    // The linked struct; linked with polishing and its onLink called first
    // when needed.
    core::Handle<Struct> get(const std::string& identifier);
    core::Handle<Struct> linkStruct(const std::string& identifier, bool polish);
    void onLink(const std::string& identifier);
    void onUnlink(const std::string& identifier);
    void unlinkStruct(const std::string& identifier);
    void clearForReset();

    void setOnLinkAndOnUnlinkAllowed(bool allowed) { m_callbacksAllowed = allowed; }
    bool onLinkAndOnUnlinkAllowed() const { return m_callbacksAllowed; }

    std::vector<std::string> declarationIdentifiers() const;
    std::vector<std::string> structIdentifiers() const;
    bool isDeclarationLinked(const std::string& identifier) const;
    bool isStructLinked(const std::string& identifier) const;

    void notify(core::Statistics& statistics) override;
    bool release() override;

    // The class table `StructManager`: get, linkDeclaration, allowOnlinkAndOnUnlink.
    static void registerLuaClass(lua_State* L);

private:
    friend class core::Manager<StructManager>;
    StructManager() = default;

    // Where a declaration was named, said when the archive has none of that
    // name: a struct file's root element, or a field's type.
    struct DeclarationUse {
        enum Kind { Named, StructRoot, FieldType, ElementType };
        Kind kind = Named;
        // The struct or declaration that names it, and the field.
        std::string owner;
        std::string field;
    };
    core::Handle<Declaration> linkDeclaration(const std::string& identifier, const DeclarationUse& use);
    [[noreturn]] void throwMissingDeclaration(const std::string& identifier, const DeclarationUse& use) const;

    void buildDeclarationTable(lua_State* L, const std::string& identifier, TiXmlElement* fields,
                               DeclarationBuilder& builder);
    void pushFieldDefault(lua_State* L, const std::string& identifier, TiXmlElement* field,
                          DeclarationBuilder& builder);
    void pushArrayDefault(lua_State* L, const std::string& elementType, int size, DeclarationBuilder& builder,
                          const DeclarationUse& use);
    // Links a declaration a field names, as one the declaration being built depends on.
    core::Handle<Declaration> linkNested(const std::string& declaration, DeclarationBuilder& builder,
                                         const DeclarationUse& use);
    // Pushes the nested declaration's shared defaults as they stand
    // (StructInstances.h).
    void pushSharedDefault(lua_State* L, const std::string& declaration, DeclarationBuilder& builder,
                           const DeclarationUse& use);
    // In the array default on top, puts a fresh struct of the declaration at
    // every index a child of the element sets, in place of the shared one.
    void freshenSetElements(lua_State* L, TiXmlElement* element, int size,
                            const core::Handle<Declaration>& declaration);
    void callStructFunctions(const std::string& identifier, const char* functionName, bool after);

    std::unordered_map<std::string, core::Handle<Declaration>> m_declarations;
    std::unordered_map<std::string, core::Handle<Struct>> m_structs;
    // Declarations being built, outermost first: a declaration that nests
    // itself, directly or through others, would otherwise recurse forever.
    std::vector<std::string> m_building;
    bool m_callbacksAllowed = true;
};

} // namespace entity
} // namespace qv
