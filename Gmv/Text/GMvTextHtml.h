// What the HTML reader of styled text hands out and looks up: the record of
// every IMG tag (the text field loads the images later) and the styles of a
// style sheet that tags and CLASS attributes merge into the formats.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Text/GMvTextFormat.h"
#include "Gmv/Text/GMvTextParagraphFormat.h"

struct GMvTextHTMLImageTagInfo
{
    GPtr<GMvTextHTMLImageTagDesc> ImageDesc;
    GString Url;      // SRC
    GString Id;       // ID
    SInt32 Width = 0;   // twips, 0 when not given
    SInt32 Height = 0;
    SInt32 VSpace = 0;  // twips
    SInt32 HSpace = 0;
    UInt32 ParaId = 0;  // the paragraph that holds the image
    UByte Alignment = GMvTextHTMLImageTagDesc::Align_Baseline;
};
typedef garray<GMvTextHTMLImageTagInfo> GMvTextHTMLImageTagInfoArray;

// A style of a style sheet: formats merged over the current ones.
struct GMvTextStyle
{
    GMvTextFormat TextFormat;
    GMvTextParagraphFormat ParagraphFormat;
};

// The style lookups the HTML reader makes; a style sheet implements them.
class GMvTextStyleManager
{
public:
    enum StyleKind { Style_Element = 0, Style_Class = 1 };
    virtual ~GMvTextStyleManager() {}
    // The style of an element name or a class name, or null.
    virtual const GMvTextStyle* GetStyle(StyleKind kind, const wchar16* name, UPInt length) const = 0;
    // The style of a narrow name ("a", "a:link"), or null.
    virtual const GMvTextStyle* GetStyle(const char* name) const = 0;
};
