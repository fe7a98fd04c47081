// The loader behind StyleSheet.load: Load reads a CSS file whole (inside
// the load queue's task, touching nothing but its own buffer), Init decodes
// it on the movie's thread, parses it into the style sheet and broadcasts
// "onLoad" with the outcome.
//
// Decoding by the first bytes: FF FE is 16-bit little-endian text, FE FF
// 16-bit big-endian text, EF BB BF UTF-8 after the mark; anything else is
// read as 8-bit text. A missing or empty file, or one larger than
// MaxFileSize (refused rather than read into memory), ends in "onLoad" with
// false.
#pragma once

#include "Gmv/Player/GMvASCSSFileLoader.h"

#include <vector>

class GMvCSSFileLoaderAndParserImpl : public GMvASCSSFileLoader
{
public:
    enum : UPInt { MaxFileSize = 16u << 20 };

    void Load(const GString& url, GMvFileOpener* opener) override;
    void Init(GASEnvironment* env, GASObject* styleSheet) override;

    // Parses a file's bytes into the table by the rules above.
    static bool ParseFileBytes(class GMvTextStyleTable* table, const UByte* bytes, UPInt size);

private:
    std::vector<UByte> Buffer;
    bool Loaded = false;
};
