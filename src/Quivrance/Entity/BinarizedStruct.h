#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/Declaration.h"

class TiXmlElement;

namespace qv {
namespace entity {

// The binarized form of a struct (the ".lua" files of the binarized
// archive): a Lua chunk in the save text form whose values are the texts of
// the struct's XML file, after a line naming its declaration:
//
//   declaration "DemoGame"
//   self.title="Entity demo"
//   self.player.name="ann"
//   self.body.template="hero"
//
// It runs with nothing but `declaration` and, once that ran, `self`.

// Runs the text and pushes the filled, unpolished struct table; returns its
// declaration. Throws std::runtime_error naming the struct when it fails.
core::Handle<Declaration> pushBinarizedStruct(lua_State* L, const std::string& identifier,
                                              const std::string& text);

// The binarized text of a struct given as XML (its root names the declaration).
std::string binarizeStruct(lua_State* L, const std::string& identifier, TiXmlElement* root);

} // namespace entity
} // namespace qv
