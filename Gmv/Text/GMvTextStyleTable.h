// GMvTextStyleTable: the named styles of a style sheet. A tag selector
// (p, a:hover) or a class selector (.title, kept without its dot) names a
// pair of sparse formats, character and paragraph; the table owns them.
// It is filled from CSS text (ParseCSS, 8-bit or 16-bit) and read by the
// StyleSheet script class and by text fields that import HTML or draw links.
//
// ParseCSS understands thirteen properties: color, display, font-family,
// font-size, font-style, font-weight, kerning, letter-spacing, margin-left,
// margin-right, text-align, text-decoration and text-indent; other names
// and values of the wrong form are ignored. A selector defined again starts
// from empty formats. Parsing never reads past the given length and keeps
// bounded working memory (see GMvCSSParser.h); styles read before a syntax
// error stay in the table.
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Text/GMvTextHtml.h"

struct GMvTextStyleKey
{
    enum KeyType : UInt32 { Type_Tag = 0, Type_Class = 1 };

    UInt32 Type = Type_Tag;
    GString Name;  // a class name without its dot

    GMvTextStyleKey() = default;
    GMvTextStyleKey(UInt32 type, const GString& name) : Type(type), Name(name) {}
    bool operator==(const GMvTextStyleKey& o) const { return Type == o.Type && Name == o.Name; }
};

struct GMvTextStyleKeyHash
{
    UInt32 operator()(const GMvTextStyleKey& k) const { return k.Name.GetHash() + k.Type; }
};

class GMvTextStyleTable : public GMvTextStyleManager
{
public:
    typedef GHash<GMvTextStyleKey, GMvTextStyle*, GMvTextStyleKeyHash> StyleHash;

    GMvTextStyleTable() = default;
    GMvTextStyleTable(const GMvTextStyleTable&) = delete;
    GMvTextStyleTable& operator=(const GMvTextStyleTable&) = delete;
    ~GMvTextStyleTable() override { ClearStyles(); }

    // True when the text was read to its end, false on a syntax error.
    bool ParseCSS(const char* text, UPInt length);
    bool ParseCSS(const wchar16* text, UPInt length);

    // The style or null; wide names are looked up by their UTF-8 form. A
    // length of UPInt(-1) takes the name up to its terminator.
    const GMvTextStyle* GetStyle(UInt32 type, const GString& name) const;
    const GMvTextStyle* GetStyle(UInt32 type, const char* name, UPInt length) const;
    const GMvTextStyle* GetStyle(StyleKind kind, const wchar16* name, UPInt length) const override;
    // A tag style ("a", "a:link").
    const GMvTextStyle* GetStyle(const char* name) const override;
    // The style of a key, made (empty) when missing, or emptied when present.
    GMvTextStyle* DefineStyle(UInt32 type, const GString& name);
    void ClearStyle(UInt32 type, const GString& name);
    void ClearStyle(UInt32 type, const char* name, UPInt length) { ClearStyle(type, GString(name, length)); }
    void ClearStyles();

    UPInt GetSize() const { return Styles.GetSize(); }
    // Entries in the table's iteration order (GetKey, GetValue).
    StyleHash::Iterator begin() const { return Styles.begin(); }
    StyleHash::Iterator end() const { return Styles.end(); }

private:
    StyleHash Styles;
};
