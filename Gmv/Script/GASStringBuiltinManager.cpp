/*
 * Interns the fixed table of built-in texts as constant, uncopied nodes flagged Builtin, keeps one
 * GASString per entry in raw storage, and gives each entry its lower-case twin during
 * construction, so EqualsNoCase can rely on that twin. The destructor destroys those entries
 * before the inherited leak report runs, so the report names only nodes that other holders still
 * keep.
 */
#include "Gmv/Script/GASStringBuiltinManager.h"

#include <cstring>
#include <new>

namespace {
// Indexed by GASBuiltinType: entry i must hold the text of enum value i. For example,
// GASBuiltin_length is 138 and the last entry is "length", so inserting a text anywhere shifts
// every later index.
const char* const BuiltinTexts[GASBuiltinConst_Count_] = {
    "", "Object", "Array", "String", "Number", "Boolean", "MovieClip", "Function", "Sound", "Button",
    "TextField", "Color", "Transform", "Matrix", "Point", "Rectangle", "ColorTransform", "capabilities", "Stage",
    "AsBroadcaster", "Date", "Selection", "IME", "XML", "XMLNode", "Math", "Key", "Mouse", "ExternalInterface",
    "MovieClipLoader", "BitmapData", "LoadVars", "TextFormat", "StyleSheet", "NetConnection", "NetStream", "Video",
    "<unknown>", "<bad type>", "<undefined>", ".", "..", "undefined", "null", "true", "false", "string", "number",
    "boolean", "movieclip", "object", "function", "this", "super", "_global", "_root", "_parent", "_level0",
    "_level0.", "arguments", "callee", "caller", "gmvExtensions", "noInvisibleAdvance", "NaN", "Infinity",
    "-Infinity", "prototype", "__proto__", "constructor", "__constructor__", "_listeners", "__resolve",
    "[type Function]", "[type Object]", "[object Object]", "toString", "valueOf", "onSetFocus", "onKillFocus",
    "INVALID", "onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut",
    "@keyPress@", "@initialize@", "onLoad", "onUnload", "onEnterFrame", "onMouseDown", "onMouseUp", "onMouseMove",
    "onMouseWheel", "onKeyDown", "onKeyUp", "onData", "onConstruct", "onLoadStart", "onLoadError", "onLoadProgress",
    "onLoadInit", "onSockClose", "onSockConnect", "onSockData", "onSockXML", "onXMLLoad", "onXMLData", "width",
    "height", "useHandCursor", "x", "y", "xMin", "xMax", "yMin", "yMax", "hitArea", "setCursorType", "LEFT",
    "RIGHT", "MIDDLE", "ARROW", "HAND", "IBEAM", "0", "1", "2", "3", "4", "5", "6", "7", "rendererString",
    "rendererFloat", "length"};
}

const char* GASStringBuiltinManager::GetBuiltinCString(unsigned index)
{
    // An index past the table gives an empty literal instead of a read beyond the array.
    return index < GASBuiltinConst_Count_ ? BuiltinTexts[index] : "";
}

GASStringBuiltinManager::GASStringBuiltinManager()
{
    for (unsigned i = 0; i < GASBuiltinConst_Count_; ++i)
    {
        const char* text = BuiltinTexts[i];
        // The literal is static, so the node points at it without a copy. A text that is already
        // interned only gains the Builtin flag.
        GASStringNode* node = CreateConstStringNode(text, std::strlen(text), GASStringNode::Flag_Builtin);
        // Placement new into the raw slot; this GASString's reference keeps the node alive until
        // the destructor.
        GASString* entry = new (Builtins[i]) GASString(node);
        // If the twin cannot be made, pLower stays null and a later ResolveLowercase call tries
        // again.
        entry->GetNode()->ResolveLowercase();
    }
}

GASStringBuiltinManager::~GASStringBuiltinManager()
{
    // The storage is raw bytes, so each entry's destructor is called by hand.
    for (unsigned i = 0; i < GASBuiltinConst_Count_; ++i)
        reinterpret_cast<GASString*>(Builtins[i])->~GASString();
    // The entries are already released at this point; the Freed guard then turns the base
    // destructor's own call into a no-op.
    ReportLeaksAndFree();
}
