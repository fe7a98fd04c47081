// The StyleSheet class (TextField.StyleSheet, object type 31): a script
// object around a style table (GMvTextStyleTable) that scripts fill from
// CSS text (parseCSS), from style objects (setStyle) or from a CSS file
// (load, answered by "onLoad" with true or false; the call itself answers
// false when the load queue is full and takes nothing), read back (getStyle,
// getStyleNames), clear, and turn into TextFormat objects (transform). A
// text field given the style sheet reads its table when it imports HTML.
//
// The object is a broadcaster and its own first listener, so an "onLoad"
// function stored on it is called. There is no global StyleSheet: the class
// is registered the first time TextField.StyleSheet is resolved.

#pragma once

#include "Gmv/Script/GASPrototype.h"
#include "Gmv/Text/GMvTextStyleTable.h"

class GASStyleSheetObject : public GASObject
{
public:
    // The prototype's object part.
    explicit GASStyleSheetObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASStyleSheetObject(GASEnvironment* env);
    ~GASStyleSheetObject() override { Table.ClearStyles(); }

    int GetObjectType() const override { return ObjectType_StyleSheet; }
    GMvTextStyleTable& GetTable() { return Table; }

    // Broadcasts "onLoad" with the outcome of a load.
    void NotifyLoad(GASEnvironment* env, bool success);

private:
    GMvTextStyleTable Table;
};

// The lazily run registration of class 33, stored as TextField.StyleSheet.
GASFunctionRef GAS_RegisterStyleSheetClass(GASGlobalContext* gc);
