/*
 * Loads struct declarations and structs from the archive into the main Lua state and keeps a
 * handle to each by identifier. linkDeclaration reads a declaration's XML schema and builds its
 * Lua table field by field, linking every declaration a field names from inside that build;
 * m_building tracks the builds in progress to catch cycles and excess depth. linkStruct finds a
 * struct's declaration from its XML root element, or reads a binarized struct, pushes a fresh
 * struct, lets the setter write the file's values and can polish it. get adds the onLink call,
 * while unlinking and release call onUnlink first, and three Lua functions expose get,
 * linkDeclaration and the callback switch to scripts.
 */
#include "Quivrance/Entity/StructManager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>

#include <tinyxml.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Entity/BinarizedStruct.h"
#include "Quivrance/Entity/EntityArchive.h"
#include "Quivrance/Entity/StructCaller.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Entity/StructInstances.h"
#include "Quivrance/Entity/StructPolisher.h"
#include "Quivrance/Entity/StructSetter.h"
#include "Quivrance/Entity/StructTraverser.h"
#include "Quivrance/Loader/SceneAttributes.h"

namespace qv {
namespace entity {

namespace {

// The kinds passed to descriptionFormat, archiveLacks and missingDescriptionText; kXmlFormat is
// the format value under which a description is read as XML text.
constexpr unsigned short kDeclarationType = 1;
constexpr unsigned short kStructType = 2;
constexpr int kXmlFormat = 1;

// Puts the Lua stack back where it was when a C++ exception leaves a build
// half done. Lua's own errors are left alone: Lua unwinds its stack itself
// and needs the error message that sits on top of it.
template <class Function>
auto withStackRestoredOnException(lua_State* L, Function&& function) -> decltype(function())
{
    // The top is taken before the call, so a throw from any depth of the build drops every table
    // the build left pushed, and the same exception is then rethrown.
    int top = lua_gettop(L);
    try {
        return function();
    } catch (const std::exception&) {
        lua_settop(L, top);
        throw;
    }
}

// Keeps m_building in step with the recursion: the identifier is pushed when a build starts and
// popped on return or when an exception leaves linkDeclaration, so a failed build does not linger
// and get reported as a cycle on a later attempt.
class BuildingScope {
public:
    BuildingScope(std::vector<std::string>& stack, const std::string& identifier) : m_stack(stack)
    {
        m_stack.push_back(identifier);
    }
    ~BuildingScope() { m_stack.pop_back(); }

private:
    std::vector<std::string>& m_stack;
};

// Turns a full Lua stack into a runtime_error naming the declaration; callers ask for 16 slots
// before a build and 8 before each instantiate, since every nesting level recurses and pushes
// more.
void requireStack(lua_State* L, int slots, const std::string& declaration)
{
    if (!lua_checkstack(L, slots))
        throw std::runtime_error("declaration " + declaration + ": no Lua stack left");
}

// An absent attribute reads as the empty string, never null, so name, type, tableFieldsType and
// size can be used without checks.
std::string attributeOrEmpty(TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

} // namespace

// ---- declarations -----------------------------------------------------------

core::Handle<Declaration> StructManager::linkDeclaration(const std::string& identifier)
{
    // A Named use, so a missing declaration is reported with the plain missing-entry text only.
    return linkDeclaration(identifier, DeclarationUse());
}

core::Handle<Declaration> StructManager::linkDeclaration(const std::string& identifier, const DeclarationUse& use)
{
    // Checked before the cycle test, so a declaration named by several fields, or by several
    // declarations, is built once and then shared.
    auto found = m_declarations.find(identifier);
    if (found != m_declarations.end())
        return found->second;

    // For example, building A, whose field has type B, whose field has type A: m_building is [A,
    // B], the match is at i = 0, and the message ends "A -> B -> A".
    for (size_t i = 0; i < m_building.size(); ++i) {
        if (m_building[i] != identifier)
            continue;
        std::string chain;
        for (size_t j = i; j < m_building.size(); ++j)
            chain += m_building[j] + " -> ";
        throw std::runtime_error("declaration " + identifier + " refers to itself: " + chain + identifier);
    }

    // Each nested declaration is linked from inside its parent's build.
    if (m_building.size() >= StructTraverser::kMaxDepth)
        throw std::runtime_error("declaration " + identifier + ": declarations nested deeper than " +
                                 std::to_string(StructTraverser::kMaxDepth) + " levels");

    // The format is checked before anything is read; declarations are only understood as XML.
    if (descriptionFormat(kDeclarationType) != kXmlFormat)
        throw std::runtime_error("declaration " + identifier + ": the archive does not hold declarations as XML");
    std::string text;
    // When the archive simply has no such entry, the read error becomes throwMissingDeclaration's
    // fuller text; any other read error is rethrown as it was.
    try {
        text = readDescription(identifier);
    } catch (const std::runtime_error&) {
        if (archiveLacks(identifier, kDeclarationType))
            throwMissingDeclaration(identifier, use);
        throw;
    }
    TiXmlDocument document;
    core::parseXml(document, text, "declaration " + identifier);
    // The expected shape is xs:schema > xs:complexType > xs:all, and each child element of xs:all
    // is one field; a missing level leaves fields null.
    TiXmlElement* schema = document.FirstChildElement("xs:schema");
    TiXmlElement* complexType = schema ? schema->FirstChildElement("xs:complexType") : nullptr;
    TiXmlElement* fields = complexType ? complexType->FirstChildElement("xs:all") : nullptr;
    if (!fields) {
        // The archive opened an entry of another kind under that name.
        if (archiveLacks(identifier, kDeclarationType))
            throwMissingDeclaration(identifier, use);
        throw std::runtime_error("declaration " + identifier +
                                 ": expected xs:schema holding xs:complexType holding xs:all");
    }

    // The scope opens only after parsing succeeds, so only builds that are actually running count
    // for the cycle and depth checks.
    BuildingScope building(m_building, identifier);
    lua_State* L = mainLuaState();
    requireStack(L, 16, identifier);
    // The builder collects the declarations the fields name and which shared defaults were already
    // used in this build.
    DeclarationBuilder builder(L);
    // On success the finished declaration table is left on top of the Lua stack when the
    // Declaration is made.
    withStackRestoredOnException(L, [&] { buildDeclarationTable(L, identifier, fields, builder); });
    core::Handle<Declaration> declaration(new Declaration(L, identifier));
    // Every dependency was already linked during the build, so these calls find it in
    // m_declarations and just return its handle.
    for (const std::string& dependency : builder.dependencies())
        declaration->addDependency(linkDeclaration(dependency));
    // Stored only after a complete build, so a throw leaves no entry and a later link tries again.
    m_declarations[identifier] = declaration;
    return declaration;
}

void StructManager::throwMissingDeclaration(const std::string& identifier, const DeclarationUse& use) const
{
    // "cannot fopen" first, as for any identifier the archive lacks; then
    // who named the declaration, since the name may be a mistyped field type.
    const std::string missing = missingDescriptionText(identifier, kDeclarationType);
    std::string reason;
    // For example, a field 'pos' of the declaration Player typed 'Vectr' gives "cannot fopen
    // Vectr: the field 'pos' of the declaration Player... has the type 'Vectr', which is neither a
    // field type (...) nor a declaration: ...".
    switch (use.kind) {
    case DeclarationUse::Named: reason = missing; break;
    case DeclarationUse::StructRoot:
        reason = "the struct " + use.owner + describedInText(use.owner) +
                 " names its declaration by its root element <" + identifier + ">, and " + missing;
        break;
    case DeclarationUse::FieldType:
    case DeclarationUse::ElementType:
        reason = "the field '" + use.field + "' of the declaration " + use.owner + describedInText(use.owner) +
                 (use.kind == DeclarationUse::FieldType ? " has the type '" : " has the tableFieldsType '") +
                 identifier + "', which is neither a field type (" + fieldTypeTexts() + ") nor a declaration: " +
                 missing;
        break;
    }
    throw std::runtime_error("cannot fopen " + identifier + ": " + reason);
}

// Builds { __name__ = identifier, [field name] = descriptor }, where each descriptor holds
// __type__ and, through setFieldDefault, its default; two fields with the same name leave only the
// later one, and an unnamed field is stored under "".
void StructManager::buildDeclarationTable(lua_State* L, const std::string& identifier, TiXmlElement* fields,
                                          DeclarationBuilder& builder)
{
    lua_newtable(L);
    lua_pushstring(L, identifier.c_str());
    lua_setfield(L, -2, "__name__");
    for (TiXmlElement* field = fields->FirstChildElement(); field; field = field->NextSiblingElement()) {
        std::string name = attributeOrEmpty(field, "name");
        lua_newtable(L);
        lua_pushinteger(L, fieldTypeFromText(attributeOrEmpty(field, "type")));
        lua_setfield(L, -2, "__type__");
        pushFieldDefault(L, identifier, field, builder);
        // The default is on top and the descriptor below it at -2; setFieldDefault pops the
        // default.
        setFieldDefault(L, -2);
        // Now the descriptor is on top and the declaration table at -2.
        lua_setfield(L, -2, name.c_str());
    }
}

// Pushes exactly one value, the field's default, for buildDeclarationTable to hand to
// setFieldDefault.
void StructManager::pushFieldDefault(lua_State* L, const std::string& identifier, TiXmlElement* field,
                                     DeclarationBuilder& builder)
{
    std::string typeText = attributeOrEmpty(field, "type");
    int type = fieldTypeFromText(typeText);
    const char* defaultText = field->Attribute("default");
    const std::string fieldName = attributeOrEmpty(field, "name");
    std::string path = identifier + "." + fieldName;
    std::string elementType = attributeOrEmpty(field, "tableFieldsType");
    const DeclarationUse fieldUse{DeclarationUse::FieldType, identifier, fieldName};
    const DeclarationUse elementUse{DeclarationUse::ElementType, identifier, fieldName};
    // A size past an int's range is past the bound too, said as written.
    const long long claimed = qv::loader::parseLeadingInteger(attributeOrEmpty(field, "size").c_str());
    // The bound is checked on the long long, before it is narrowed to int.
    if (claimed > StructTraverser::kMaxArrayElements)
        throw std::runtime_error("declaration " + path + ": an array of " + std::to_string(claimed) +
                                 " elements, more than " + std::to_string(StructTraverser::kMaxArrayElements));
    // Values above the bound have already thrown, so only values below int's range need clamping;
    // a negative size makes pushArrayDefault store a negative __count__ and no elements.
    const int size = static_cast<int>(std::max<long long>(claimed, std::numeric_limits<int>::min()));

    // With no default: zero values as strings, a fresh empty table for visuals, an array of size
    // elements, or the nested declaration's shared defaults; any other type gets nil.
    if (!defaultText) {
        switch (type) {
        case FieldInteger:
        case FieldFloat:
        case FieldIdentifier: lua_pushstring(L, "0"); break;
        case FieldVector: lua_pushstring(L, "0;0;0"); break;
        case FieldBoolean: lua_pushstring(L, "false"); break;
        case FieldVisual: lua_newtable(L); break;
        case FieldTable: pushArrayDefault(L, elementType, size, builder, elementUse); break;
        case FieldStruct: pushSharedDefault(L, typeText, builder, fieldUse); break;
        default: lua_pushnil(L); break;
        }
        return;
    }

    // Scalar defaults are kept as the raw text; only struct, table and visual defaults are parsed
    // as XML.
    if (type != FieldStruct && type != FieldTable && type != FieldVisual) {
        lua_pushstring(L, defaultText);
        return;
    }
    TiXmlDocument document;
    core::parseXml(document, defaultText, "declaration " + path + " default");
    // An empty default has no element, and each branch below then acts as if there were no
    // default.
    TiXmlElement* element = document.FirstChildElement();
    // The setter writes into what it is given: the structs it reaches are
    // made afresh here, never the shared defaults of their type.
    if (type == FieldStruct) {
        if (element) {
            instantiate(L, linkNested(typeText, builder, fieldUse));
            builder.traverseStruct(path, element);
        } else {
            pushSharedDefault(L, typeText, builder, fieldUse);
        }
    } else if (type == FieldTable) {
        // The array is built first; the struct elements the XML sets are then replaced by fresh
        // ones, so the builder writes into tables of their own and not into the shared defaults.
        pushArrayDefault(L, elementType, size, builder, elementUse);
        if (element) {
            if (fieldTypeFromText(elementType) == FieldStruct)
                freshenSetElements(L, element, size, linkNested(elementType, builder, elementUse));
            builder.traverseArray(path, element);
        }
    } else {
        // A visual default maps each child name, as firstChildOfEachName returns it, to its text,
        // or "" when the child has none.
        lua_newtable(L);
        if (!element)
            return;
        for (const auto& child : firstChildOfEachName(element)) {
            const char* text = child.second->GetText();
            lua_pushstring(L, text ? text : "");
            lua_setfield(L, -2, child.first.c_str());
        }
    }
}

// The array table holds __count__, __type__ and elements at indexes 0 to size-1. Struct elements
// are one shared table pushed at array+1, so with size 3 the indexes 0, 1 and 2 all hold that same
// table; the final settop drops the extra slot.
void StructManager::pushArrayDefault(lua_State* L, const std::string& elementType, int size,
                                     DeclarationBuilder& builder, const DeclarationUse& use)
{
    int type = fieldTypeFromText(elementType);
    lua_newtable(L);
    const int array = lua_gettop(L);
    lua_pushinteger(L, size);
    lua_setfield(L, array, "__count__");
    lua_pushinteger(L, type);
    lua_setfield(L, array, "__type__");
    if (type == FieldStruct && size > 0)
        pushSharedDefault(L, elementType, builder, use);
    for (int i = 0; i < size; ++i) {
        switch (type) {
        case FieldInteger:
        case FieldFloat:
        case FieldIdentifier: lua_pushstring(L, "0"); break;
        case FieldVector: lua_pushstring(L, "0;0;0"); break;
        case FieldStruct: lua_pushvalue(L, array + 1); break;
        case FieldVisual: lua_newtable(L); break;
        case FieldBoolean: lua_pushstring(L, "false"); break;
        // Skips the rawseti, so element types without a default leave their indexes absent.
        default: continue; // no nested arrays, no engine objects by default
        }
        lua_rawseti(L, array, i);
    }
    lua_settop(L, array);
}

void StructManager::freshenSetElements(lua_State* L, TiXmlElement* element, int size,
                                       const core::Handle<Declaration>& declaration)
{
    // Each index once, however many children name it; only the indexes the
    // setter will reach (arrayIndexOfName, as it reads them).
    const int array = lua_gettop(L);
    std::set<int> freshened;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // A negative result means the child name is not an index.
        const int index = arrayIndexOfName(child->Value());
        // Out-of-range and repeated indexes are skipped: two <3> children in a size 4 array put
        // one fresh struct at index 3.
        if (index < 0 || index >= size || !freshened.insert(index).second)
            continue;
        instantiate(L, declaration);
        lua_rawseti(L, array, index);
    }
}

core::Handle<Declaration> StructManager::linkNested(const std::string& declaration, DeclarationBuilder& builder,
                                                    const DeclarationUse& use)
{
    core::Handle<Declaration> linked = linkDeclaration(declaration, use);
    // Recorded even when the declaration was linked earlier, so every declaration a field names
    // becomes a dependency.
    builder.addDependency(declaration);
    return linked;
}

void StructManager::pushSharedDefault(lua_State* L, const std::string& declaration, DeclarationBuilder& builder,
                                      const DeclarationUse& use)
{
    // Checked against the nested declaration's defaults as they stand once
    // a build: no script runs while a declaration is built.
    const bool recheck = builder.firstSharedDefaultsUse(declaration);
    linkNested(declaration, builder, use)->pushSharedDefaults(L, recheck);
}

// Pushes the declaration table, builds a fresh struct from it at -1, then removes the declaration
// table, leaving only the struct on top.
void StructManager::instantiate(lua_State* L, const core::Handle<Declaration>& declaration)
{
    requireStack(L, 8, declaration->identifier());
    declaration->pushTable(L);
    pushFreshStruct(L, -1, declaration->identifier());
    lua_remove(L, -2);
}

// Drops only the map's handle; declarations holding this one as a dependency keep their own.
void StructManager::unlinkDeclaration(const std::string& identifier) { m_declarations.erase(identifier); }

// Structs whose only handle is the map's (count 1) get onUnlink and are unlinked; then
// declarations held only by the map are erased.
void StructManager::unlinkUnreferenced()
{
    // Handles dropped by scripts (and by onLink calls) count until collected.
    lua_gc(mainLuaState(), LUA_GCCOLLECT, 0);
    for (const std::string& identifier : structIdentifiers()) {
        auto found = m_structs.find(identifier);
        if (found == m_structs.end() || found->second->referenceCount() != 1)
            continue;
        onUnlink(identifier);
        unlinkStruct(identifier);
    }
    // Repeats until a pass erases nothing, so declarations whose count drops to 1 only after
    // others are erased go as well.
    size_t before;
    do {
        before = m_declarations.size();
        for (auto it = m_declarations.begin(); it != m_declarations.end();) {
            if (it->second->referenceCount() == 1)
                it = m_declarations.erase(it);
            else
                ++it;
        }
    } while (m_declarations.size() != before);
}

// ---- structs ----------------------------------------------------------------

core::Handle<Struct> StructManager::get(const std::string& identifier)
{
    auto found = m_structs.find(identifier);
    if (found != m_structs.end())
        return found->second;
    // The struct is looked up again after onLink rather than taken from linkStruct; if it is gone
    // by then, an empty handle is returned.
    linkStruct(identifier, true);
    onLink(identifier);
    found = m_structs.find(identifier);
    return found != m_structs.end() ? found->second : core::Handle<Struct>();
}

core::Handle<Struct> StructManager::linkStruct(const std::string& identifier, bool polish)
{
    auto found = m_structs.find(identifier);
    if (found != m_structs.end())
        return found->second;

    // Read before the stack is touched, so a failed read needs no cleanup.
    std::string text = readDescription(identifier);
    lua_State* L = mainLuaState();
    core::Handle<Declaration> declaration = withStackRestoredOnException(L, [&] {
        core::Handle<Declaration> linked;
        if (descriptionFormat(kStructType) == kXmlFormat) {
            TiXmlDocument document;
            core::parseXml(document, text, "struct " + identifier);
            TiXmlElement* root = document.RootElement();
            if (!root)
                throw std::runtime_error("struct " + identifier + ": not an XML document");
            // The root element's name is the declaration's identifier.
            linked = linkDeclaration(root->Value(), DeclarationUse{DeclarationUse::StructRoot, identifier, ""});
            try {
                instantiate(L, linked);
            } catch (const std::runtime_error& error) {
                throw std::runtime_error("struct " + identifier + ": " + error.what());
            }
            // Writes the file's values into the fresh struct on top of the stack.
            StructSetter(L).traverseStruct(identifier, root);
        } else {
            // Pushes the struct built from the binary text and returns its declaration.
            linked = pushBinarizedStruct(L, identifier, text);
        }
        if (polish)
            StructPolisher(L).traverseStruct("StructManager.get(ID." + identifier + ")", nullptr);
        return linked;
    });
    // Made with the finished struct table on top of the Lua stack.
    core::Handle<Struct> structure(new Struct(L, declaration));
    m_structs[identifier] = structure;
    return structure;
}

void StructManager::callStructFunctions(const std::string& identifier, const char* functionName, bool after)
{
    // Nothing happens while callbacks are switched off or the struct is not linked.
    if (!m_callbacksAllowed)
        return;
    auto found = m_structs.find(identifier);
    if (found == m_structs.end())
        return;
    lua_State* L = mainLuaState();
    withStackRestoredOnException(L, [&] {
        // The handle stays pushed while StructCaller walks the struct calling functionName; after
        // is true for onLink and false for onUnlink.
        core::luaPushHandle(found->second, L);
        StructCaller(L, functionName, after).traverseStruct(identifier, nullptr);
        lua_pop(L, 1);
    });
}

void StructManager::onLink(const std::string& identifier) { callStructFunctions(identifier, "onLink", true); }

void StructManager::onUnlink(const std::string& identifier)
{
    callStructFunctions(identifier, "onUnlink", false);
}

void StructManager::unlinkStruct(const std::string& identifier)
{
    auto found = m_structs.find(identifier);
    if (found == m_structs.end())
        return;
    core::Handle<Struct> structure = found->second;
    m_structs.erase(found);
    // Collecting first frees handles that only unreachable script values held, so the count only
    // sees live holders; a struct still held elsewhere is emptied for them.
    lua_gc(mainLuaState(), LUA_GCCOLLECT, 0);
    if (structure->referenceCount() > 1)
        structure->empty();
}

void StructManager::clearForReset()
{
    // Iterates a copy because entries are erased during the loop; unlike release, no onUnlink is
    // called here.
    auto copy = m_structs;
    for (auto& entry : copy) {
        m_structs.erase(entry.first);
        lua_gc(mainLuaState(), LUA_GCCOLLECT, 0);
        // Each handle is released after its entry is erased and garbage is collected.
        entry.second.release();
    }
    m_declarations.clear();
}

std::vector<std::string> StructManager::declarationIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& entry : m_declarations)
        identifiers.push_back(entry.first);
    return identifiers;
}

std::vector<std::string> StructManager::structIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& entry : m_structs)
        identifiers.push_back(entry.first);
    return identifiers;
}

bool StructManager::isDeclarationLinked(const std::string& identifier) const
{
    return m_declarations.count(identifier) != 0;
}

bool StructManager::isStructLinked(const std::string& identifier) const { return m_structs.count(identifier) != 0; }

void StructManager::notify(core::Statistics& statistics)
{
    // Each declaration gets an entry under Quivrance/Structs whose value counts the linked structs
    // of that declaration.
    core::Statistics::Entry& structs = statistics.child("Quivrance").child("Structs");
    for (const auto& entry : m_declarations)
        structs.child(entry.first);
    for (const auto& entry : m_structs) {
        const core::Handle<Declaration>& declaration = entry.second->declaration();
        if (declaration) {
            core::Statistics::Entry& count = structs.child(declaration->identifier());
            count.setValue(count.ownValue() + 1);
        }
    }
    core::Statistics::Entry& identifiers = statistics.child("Identifier");
    for (const auto& entry : m_structs)
        identifiers.child(entry.first).setValue(entry.second->referenceCount());
    // This runs after the struct loop, so when a struct and a declaration share an identifier, the
    // declaration's count is the one that remains.
    for (const auto& entry : m_declarations)
        identifiers.child(entry.first).setValue(entry.second->referenceCount());
}

bool StructManager::release()
{
    std::vector<std::string> identifiers = structIdentifiers();
    // Every onUnlink runs before any struct is unlinked, so each callback still sees all other
    // structs linked.
    for (const std::string& identifier : identifiers)
        onUnlink(identifier);
    for (const std::string& identifier : identifiers)
        unlinkStruct(identifier);
    m_declarations.clear();
    return true;
}

// ---- Lua class --------------------------------------------------------------

namespace {

int luaGet(lua_State* L)
{
    std::string identifier = luaL_checkstring(L, 1);
    // Pushes the handle even when get returns an empty one.
    core::luaPushHandle(StructManager::getInstance()->get(identifier), L);
    return 1;
}

int luaLinkDeclaration(lua_State* L)
{
    std::string identifier = luaL_checkstring(L, 1);
    StructManager::getInstance()->linkDeclaration(identifier);
    return 0;
}

int luaAllowOnlinkAndOnUnlink(lua_State* L)
{
    // Any false value, including nil or a missing argument, switches the callbacks off.
    StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(lua_toboolean(L, 1) != 0);
    return 0;
}

} // namespace

void StructManager::registerLuaClass(lua_State* L)
{
    // Publishes the three functions on the StructManager class table for scripts.
    core::LuaClassRegistrar registrar(L, "class qv::entity::StructManager", "StructManager");
    registrar.method<&luaGet>("get");
    registrar.method<&luaLinkDeclaration>("linkDeclaration");
    registrar.method<&luaAllowOnlinkAndOnUnlink>("allowOnlinkAndOnUnlink");
    registrar.publish();
}

} // namespace entity
} // namespace qv
