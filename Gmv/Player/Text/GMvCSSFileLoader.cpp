/*
 * Load reads a whole file into Buffer and sets Loaded only when every byte arrived, so Init must
 * follow Load to see its result. Init hands the bytes to ParseFileBytes, which picks 16-bit
 * little-endian, 16-bit big-endian, UTF-8 or 8-bit decoding from the leading bytes. Init then
 * frees the buffer and reports the outcome to the style sheet.
 */
#include "Gmv/Player/Text/GMvCSSFileLoader.h"

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/Text/GASStyleSheetObject.h"

#include <string>

void GMvCSSFileLoaderAndParserImpl::Load(const GString& url, GMvFileOpener* opener)
{
    Buffer.clear();
    Loaded = false;
    if (!opener)
        return;
    GFile* file = opener->OpenFile(url.ToCStr());
    if (!file)
        return;
    // An invalid file counts as length 0, so it is never read and ends with Loaded false.
    const SInt64 length = file->IsValid() ? file->LGetLength() : 0;
    if (length > 0 && (UInt64)length <= MaxFileSize) {
        Buffer.resize((size_t)length);
        // A short read counts as failure, and the partial bytes are dropped.
        Loaded = file->Read(Buffer.data(), (int)length) == (int)length;
        if (!Loaded)
            Buffer.clear();
    }
    file->Release();
}

bool GMvCSSFileLoaderAndParserImpl::ParseFileBytes(GMvTextStyleTable* table, const UByte* bytes, UPInt size)
{
    const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (little || big) {
        std::u16string text;
        text.reserve(size / 2);
        // Units are taken in pairs after the 2-byte mark, and an odd last byte is dropped: for
        // size 7 the loop reads bytes 2–3 and 4–5, and byte 6 is skipped.
        for (UPInt i = 2; i + 1 < size; i += 2)
            text += little ? wchar16(bytes[i] | (bytes[i + 1] << 8)) : wchar16((bytes[i] << 8) | bytes[i + 1]);
        return table->ParseCSS(text.data(), text.size());
    }
    // A file of exactly the 3-byte mark parses as empty UTF-8 text.
    if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return table->ParseCSS(reinterpret_cast<const char*>(bytes) + 3, size - 3);
    return table->ParseCSS(reinterpret_cast<const char*>(bytes), size);
}

void GMvCSSFileLoaderAndParserImpl::Init(GASEnvironment* env, GASObject* styleSheet)
{
    if (!env || !styleSheet || styleSheet->GetObjectType() != GASObjectInterface::ObjectType_StyleSheet)
        return;
    GASStyleSheetObject* sheet = static_cast<GASStyleSheetObject*>(styleSheet);
    bool ok = false;
    if (Loaded && !Buffer.empty())
        ok = ParseFileBytes(&sheet->GetTable(), Buffer.data(), Buffer.size());
    // Swapping with an empty vector releases the capacity as well as the contents, which clear()
    // would keep.
    std::vector<UByte>().swap(Buffer);
    Loaded = false;
    sheet->NotifyLoad(env, ok);
}
