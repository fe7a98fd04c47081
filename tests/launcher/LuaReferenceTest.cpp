// docs/reference/lua-reference.md against what the running engine registers: every
// class of the Lua registry (engine classes and bound OGRE classes) with
// each of its methods, and every global the engine adds to Lua's own. The
// engine is asked, not its sources: a class or method added, renamed or
// removed fails here until the reference says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "LauncherProcess.h"

namespace fs = std::filesystem;

namespace {

// Prints "class<TAB>TYPE<TAB>method..." for each class table of the
// registry and "global<TAB>NAME" for each global that Lua's own libraries
// do not have.
const char* const enumerateRegistered = R"lua(
return function()
  local reg = debug.getregistry()
  local classes = {}
  for k, v in pairs(reg) do
    if type(k) == 'string' and type(v) == 'table' and rawget(v, '__typename') then classes[#classes + 1] = k end
  end
  table.sort(classes)
  for _, k in ipairs(classes) do
    local methods = {}
    for name, f in pairs(reg[k]) do
      if type(f) == 'function' and type(name) == 'string' and name:sub(1, 2) ~= '__' then
        methods[#methods + 1] = name
      end
    end
    table.sort(methods)
    print('class\t' .. k .. '\t' .. table.concat(methods, '\t'))
  end
  local lua = {}
  for name in ([[assert collectgarbage dofile error gcinfo getfenv getmetatable ipairs load loadfile loadstring
                 module newproxy next pairs pcall print rawequal rawget rawset require select setfenv setmetatable
                 tonumber tostring type unpack xpcall _G _VERSION coroutine debug io math os package string
                 table]]):gmatch('%S+') do lua[name] = true end
  local seen, names, layer = {}, {}, getfenv(1)
  while type(layer) == 'table' and not seen[layer] do
    seen[layer] = true
    for name in pairs(layer) do
      if type(name) == 'string' and not lua[name] then names[name] = true end
    end
    local meta = getmetatable(layer)
    layer = meta and meta.__index
  end
  for name in pairs(names) do print('global\t' .. name) end
  GameManager.exit()
end
)lua";

std::string readText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The reference's sections: each "## " heading holds a type name in
// backticks (`qv::resource::Visual`, `Ogre::Node`); the text up to the next
// heading is the section.
std::map<std::string, std::string> sectionsByType(const std::string& reference) {
    std::map<std::string, std::string> sections;
    std::istringstream lines(reference);
    std::string type;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) {
            const std::size_t open = line.find('`');
            const std::size_t close = open == std::string::npos ? open : line.find('`', open + 1);
            type = close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
            continue;
        }
        if (!type.empty()) sections[type] += line + "\n";
    }
    return sections;
}

bool mentions(const std::string& text, const std::string& name) {
    return text.find("`" + name + "(") != std::string::npos || text.find("`" + name + "`") != std::string::npos ||
           text.find("." + name + "(") != std::string::npos || text.find(":" + name + "(") != std::string::npos;
}

TEST(LuaReferenceTest, TheReferenceListsEveryRegisteredClassMethodAndGlobal) {
    char pattern[] = "/tmp/qv_referenceXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "index.xml")
        << "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n";
    std::ofstream(dir / "main.lua") << enumerateRegistered;
    std::ofstream(dir / "start.lua") << launchertest::unbuffered << "\n";
    const launchertest::Outcome outcome = launchertest::runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, dir);
    fs::remove_all(dir);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    const std::string reference = readText(fs::path(QV_SOURCE_ROOT) / "docs" / "reference" / "lua-reference.md");
    ASSERT_FALSE(reference.empty()) << "docs/reference/lua-reference.md is missing";
    const std::map<std::string, std::string> sections = sectionsByType(reference);
    const auto globals = sections.find("globals");
    ASSERT_NE(globals, sections.end()) << "no section for `globals`";

    std::istringstream lines(outcome.output);
    int classes = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, name;
        std::getline(fields, kind, '\t');
        std::getline(fields, name, '\t');
        if (kind == "global") {
            EXPECT_TRUE(mentions(globals->second, name)) << "global " << name << " is not in the reference";
            continue;
        }
        if (kind != "class") continue;
        ++classes;
        const std::string type = name.substr(name.find(' ') + 1);  // "class Ogre::Node" -> "Ogre::Node"
        const auto section = sections.find(type);
        if (section == sections.end()) {
            ADD_FAILURE() << "class " << type << " has no section in the reference";
            continue;
        }
        for (std::string method; std::getline(fields, method, '\t');)
            EXPECT_TRUE(mentions(section->second, method)) << type << " method " << method << " is not in the reference";
    }
    EXPECT_GT(classes, 50) << outcome.output;
}

}  // namespace
