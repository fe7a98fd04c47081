#include "Gmv/Loader/GMvZlibSupport.h"

#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GZLibFile.h"

#include <zlib.h>

GFile* GMvZlibSupport::CreateZlibFile(GFile* source)
{
    return new GZLibFile(source);
}

static voidpf GMv_ZAlloc(voidpf, uInt items, uInt size)
{
    return GMemory::Alloc(static_cast<UPInt>(items) * size);
}

static void GMv_ZFree(voidpf, voidpf p)
{
    GMemory::Free(p);
}

int GMvZlibSupport::InflateWrapper(GMvStream* stream, void* buffer, int bufferSize)
{
    z_stream zs{};
    zs.zalloc = GMv_ZAlloc;
    zs.zfree = GMv_ZFree;
    int r = inflateInit(&zs);
    if (r != Z_OK) {
        stream->LogError("Error: GMv_InflateWrapper() inflateInit() returned %d\n", r);
        return 0;
    }
    zs.next_out = static_cast<Bytef*>(buffer);
    zs.avail_out = bufferSize > 0 ? static_cast<uInt>(bufferSize) : 0;

    // Inflating goes on with the buffer full: data that does not fit shows
    // as Z_BUF_ERROR, said like every other failure. (The end of the zlib
    // stream may still come with no room left.)
    UByte input[4096];
    for (;;) {
        unsigned want = sizeof(input);
        if (stream->GetOpenTagCount() > 0) {
            unsigned left = stream->GetTagBytesLeft();
            if (left < want)
                want = left;
        }
        int got = want ? stream->ReadToBuffer(input, want) : 0;
        if (got <= 0) {
            // Cut data: zlib is asked once more with no input and says why it
            // cannot go on. Nothing past the data is inflated, so the rest of
            // the buffer stays as it was.
            zs.next_in = input;
            zs.avail_in = 0;
            r = inflate(&zs, Z_SYNC_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END)
                stream->LogError("Error: GMv_InflateWrapper() Inflate() returned %d\n", r);
            break;
        }
        zs.next_in = input;
        zs.avail_in = static_cast<uInt>(got);
        r = inflate(&zs, Z_SYNC_FLUSH);
        // Give back what inflate did not consume, so that the stream stands
        // right behind the compressed data.
        if (zs.avail_in)
            stream->SetPosition(stream->GetPosition() - static_cast<int>(zs.avail_in));
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK) {
            stream->LogError("Error: GMv_InflateWrapper() Inflate() returned %d\n", r);
            break;
        }
    }
    int produced = static_cast<int>(zs.total_out);
    r = inflateEnd(&zs);
    if (r != Z_OK)
        stream->LogError("Error: GMv_InflateWrapper() InflateEnd() return %d\n", r);
    return produced;
}
