// Makes structs of nested declarations, each time from nothing (the
// declarations read and linked, the struct made, polished and its onLink
// walk done, then all unlinked), at two sizes where the larger holds about
// twice what the smaller holds:
//   - a chain: each declaration holds one of the one before, depth 2D
//     against depth D;
//   - a tree without shared types: every struct of a declaration of its
//     own holding two more, 2N against N structs;
//   - two fields a level, or an array of two: each declaration holds two
//     of the one before, so a struct of depth 2D holds 2^D times the tables
//     of one of depth D; those rows compare the time per table made;
//   - a struct file setting every element of an array, or every field of a
//     wide declaration, 2N against N.
// A ratio near 2 (near 1 per table) is in step with what the struct holds.
//   build/bin/entity_struct_bench [--reps N] [--filter TEXT] [--side ours|reference]
#include <functional>
#include <string>

#include <lua.hpp>

#include "tests/entity/NestedDeclarations.h"
#include "tests/resource/MemoryArchive.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LogManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "bench/common/PairedRuns.h"

namespace {

using qv::entity::StructManager;

constexpr qv::resource::TypeId kDeclaration = 1;
constexpr qv::resource::TypeId kStruct = 2;

std::string field(const std::string& name, const std::string& type) {
    return "<xs:element name='" + name + "' type='" + type + "'/>";
}

const std::string leafFields = field("v", "xs:integer") + field("w", "xs:float");

// Declarations <prefix>0 ... <prefix><depth> (NestedDeclarations.h); the
// struct <prefix> is the outermost at its defaults.
std::string addLevels(qvtest::MemoryArchive& archive, const std::string& prefix, int depth, int width,
                      bool asArray = false) {
    for (const auto& level : entitytest::nestedLevels(prefix, depth, width, asArray, leafFields))
        archive.add(level.first, kDeclaration, level.second);
    archive.add(prefix, kStruct, "<" + prefix + std::to_string(depth) + "/>");
    return prefix;
}

// A full binary tree of `levels` levels, every node a declaration of its own.
std::string addTree(qvtest::MemoryArchive& archive, const std::string& prefix, int levels) {
    std::function<std::string(int, const std::string&)> node = [&](int level, const std::string& path) {
        const std::string name = prefix + path;
        if (level == levels) {
            archive.add(name, kDeclaration, entitytest::declarationText(leafFields));
        } else {
            archive.add(name, kDeclaration,
                        entitytest::declarationText(field("l", node(level + 1, path + "l")) + field("r", node(level + 1, path + "r"))));
        }
        return name;
    };
    const std::string root = node(1, "t");
    archive.add(prefix, kStruct, "<" + root + "/>");
    return prefix;
}

// A declaration of one array of `count` integers, and a struct file that
// gives every element.
std::string addFullArray(qvtest::MemoryArchive& archive, const std::string& prefix, int count) {
    archive.add(prefix + "D", kDeclaration,
                entitytest::declarationText("<xs:element name='a' type='table' tableFieldsType='xs:integer' size='" +
                              std::to_string(count) + "'/>"));
    std::string text = "<" + prefix + "D><a>";
    for (int i = count - 1; i >= 0; --i)
        text += "<element" + std::to_string(i) + ">" + std::to_string(i) + "</element" + std::to_string(i) + ">";
    archive.add(prefix, kStruct, text + "</a></" + prefix + "D>");
    return prefix;
}

// A declaration of `count` integer fields, and a struct file that gives
// every one.
std::string addWide(qvtest::MemoryArchive& archive, const std::string& prefix, int count) {
    std::string fields, values;
    for (int i = count - 1; i >= 0; --i) {
        const std::string name = "f" + std::to_string(i);
        fields += field(name, "xs:integer");
        values += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
    }
    archive.add(prefix + "D", kDeclaration, entitytest::declarationText(fields));
    archive.add(prefix, kStruct, "<" + prefix + "D>" + values + "</" + prefix + "D>");
    return prefix;
}

void makeFromNothing(const std::string& identifier) {
    StructManager& structs = *StructManager::getInstance();
    structs.get(identifier);
    structs.release();
    lua_gc(qv::core::LuaManager::getInstance()->getMainState(), LUA_GCCOLLECT, 0);
}

double tablesOfLevels(int depth, int width) {
    double tables = 0, level = 1;
    for (int i = 0; i <= depth; ++i, level *= width)
        tables += level;
    return tables;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "struct making: twice what a struct holds against once");
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LogManager::registerLuaClass();
    qv::bindings::registerOgreValueClasses(L);
    qv::entity::initialize();
    auto* archive = new qvtest::MemoryArchive();
    qv::resource::ArchiveManager::install(archive);

    {
        const int depth = 48;
        const std::string shallow = addLevels(*archive, "c", depth, 1);
        const std::string deep = addLevels(*archive, "C", 2 * depth, 1);
        runs.compare("chain, D=" + std::to_string(depth), [&] { makeFromNothing(deep); },
                     [&] { makeFromNothing(shallow); });
    }
    {
        const int levels = 11;
        const std::string small = addTree(*archive, "t", levels);
        const std::string large = addTree(*archive, "T", levels + 1);
        runs.compare("tree of own types, N=" + std::to_string((1 << levels) - 1), [&] { makeFromNothing(large); },
                     [&] { makeFromNothing(small); });
    }
    {
        // The tables double with each level: depth D+1 against D holds twice
        // the tables, and depth 2D against D is compared per table made (the
        // larger struct takes fresh memory from the system, the smaller the
        // allocator's warm pages, which weighs in the time per table). The
        // tables are named alike at every depth (".a[1].a[0]..." against
        // ".a[0].a[1]..."), which Lua's string hash tells apart badly.
        auto perTable = [](const std::string& identifier, double tables) {
            const double start = qvbench::PairedRuns::now(qvbench::Clock::Wall);
            makeFromNothing(identifier);
            return (qvbench::PairedRuns::now(qvbench::Clock::Wall) - start) / tables;
        };
        auto tables = [](int depth, bool asArray) {
            // Each struct but the innermost holds one array more.
            return tablesOfLevels(depth, 2) + (asArray ? tablesOfLevels(depth - 1, 2) : 0);
        };
        for (bool asArray : {false, true}) {
            const std::string kind = asArray ? "arrays of two a level" : "two fields a level";
            const std::string tag = asArray ? "e" : "d";
            const int depth = 15;
            const std::string shallow = addLevels(*archive, tag + "s", depth, 2, asArray);
            const std::string deeper = addLevels(*archive, tag + "l", depth + 1, 2, asArray);
            runs.compare(kind + ", D+1 against D=" + std::to_string(depth), [&] { makeFromNothing(deeper); },
                         [&] { makeFromNothing(shallow); });
            const int half = 7;
            const std::string small = addLevels(*archive, tag + "h", half, 2, asArray);
            const std::string large = addLevels(*archive, tag + "H", 2 * half, 2, asArray);
            runs.compareTimed(kind + ", per table, D=" + std::to_string(half),
                              [&] { return perTable(large, tables(2 * half, asArray)); },
                              [&] { return perTable(small, tables(half, asArray)); });
        }
    }
    {
        const int count = 20000;
        const std::string small = addFullArray(*archive, "a", count);
        const std::string large = addFullArray(*archive, "A", 2 * count);
        runs.compare("array set whole, N=" + std::to_string(count), [&] { makeFromNothing(large); },
                     [&] { makeFromNothing(small); });
    }
    {
        const int count = 10000;
        const std::string small = addWide(*archive, "w", count);
        const std::string large = addWide(*archive, "W", 2 * count);
        runs.compare("fields given whole, N=" + std::to_string(count), [&] { makeFromNothing(large); },
                     [&] { makeFromNothing(small); });
    }
    runs.note("ours: twice the size; reference: once; a ratio near 2 (near 1 per table) is in step with it");
    qv::entity::shutDown();
    return runs.finish();
}
