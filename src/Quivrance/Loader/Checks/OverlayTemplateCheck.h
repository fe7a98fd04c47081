#pragma once
// OGRE makes an overlay element from a template ("container Panel(Hud) :
// Frame") by copying the template's settings and the elements it holds,
// and reads each setting to copy it: a text area's font is one, and a text
// area template, or one inside a template, without a font_name makes that
// read use a font that is not there, which ends the process. Checked as
// each object of an overlay script is about to be built (ScriptObjectBuild.h,
// so a template made earlier in the same script counts): an element made
// from such a template is left out, with what it holds, with a data error at
// its line ("line 8: overlay element 'Score' is made from the template
// 'Text', which holds the text area 'Text' without a font_name; OGRE cannot
// copy it, and the element is not made"); the overlay holding it is made
// without it. A template OGRE does not hold at all is OGRE's own error.
//
// OGRE's compiler looks an element's bases up among the abstract objects of
// the script (and of its imports) alone, and says "base object not found"
// of a template made by another script, or earlier in this one by the older
// form ("template container Panel(Tpl/Panel)"), though its translator then
// makes the element from that template. That line is not said of the
// template an element copies (the first it names): when OGRE holds no
// template of that name as the element is built, its building throws, which
// is the element's data error (ScriptObjectBuild.h), said once.

#include <OgreScriptCompiler.h>

#include <set>
#include <string>
#include <tuple>

namespace qv::loader {

// Where an overlay element names the template it copies: file, line, template.
using TemplateCopyPlace = std::tuple<std::string, int, std::string>;
// Those of every overlay element in the script, at any depth.
std::set<TemplateCopyPlace> templateCopyPlaces(const Ogre::AbstractNodeList& nodes);

// False, said, when the top-level object is itself an element made from such
// a template; the elements inside it made from one are taken out of it, said.
bool leaveOutCopiesOgreCannotMake(Ogre::ObjectAbstractNode& object);

}  // namespace qv::loader
