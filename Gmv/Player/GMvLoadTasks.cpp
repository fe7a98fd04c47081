/*
 * Carries out the reads the load queue's tasks ask for. The movie preload task builds a
 * definition, trying the alternate URL first. The variables task builds the full URL and reads the
 * file as text. Each Execute stores its result before it sets Done with release order, and
 * IsDone's acquire load pairs with that store, so a poller that sees done also sees the result.
 * Variables files are read in chunks, capped in size, and turned into text according to their
 * byte-order mark.
 */
#include "Gmv/Player/GMvLoadTasks.h"

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"

#include <vector>

namespace {

// Variables files are small; anything beyond this is not one.
const size_t MaxVariablesFileSize = 64u << 20;

GString DecodeVariablesText(const std::vector<UByte>& bytes)
{
    GString text;
    // Empty input gives the empty text.
    if (bytes.empty())
        return text;
    // A byte-order mark selects UTF-16: FF FE is little-endian and FE FF is big-endian. The mark
    // itself is skipped because reading starts at byte 2.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // UTF-16 in the order its first unit tells.
        bool little = bytes[0] == 0xFF;
        auto unitAt = [&](size_t i) {
            return little ? UInt32(bytes[i] | (bytes[i + 1] << 8)) : UInt32((bytes[i] << 8) | bytes[i + 1]);
        };
        // Units are read as pairs of bytes, so a trailing odd byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            UInt32 unit = unitAt(i);
            // A high surrogate followed by a low one becomes one code point; for example, D800
            // DC00 gives 0x10000. An unpaired surrogate is appended as it is.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                UInt32 low = unitAt(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            text.AppendChar(unit);
        }
        return text;
    }
    // Anything else is taken as UTF-8, with a leading EF BB BF skipped when present.
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return GString(reinterpret_cast<const char*>(bytes.data() + start), bytes.size() - start);
}

}  // namespace

bool GMv_ReadVariablesFile(GMvLoadStates* ls, const GString& url, GString* text)
{
    GPtr<GFile> file = GPtr<GFile>::Adopt(ls->OpenFile(url.ToCStr(), GMvLoader::LoadQuietOpen));
    // A file that cannot be opened yields empty text and still reports success.
    if (!file || !file->IsValid()) {
        *text = "";
        return true;
    }
    std::vector<UByte> bytes;
    UByte chunk[4096];
    bool cut = false;
    for (;;) {
        int n = file->Read(chunk, int(sizeof(chunk)));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The size is checked after each chunk, so the buffer can exceed the bound by up to one
        // chunk before the cut.
        if (bytes.size() > MaxVariablesFileSize) {
            cut = true;
            break;
        }
    }
    if (cut) {
        // The variables past the bound are dropped, and said to be; the
        // pair the bound cuts through goes with them rather than keep a
        // value cut short.
        bytes.resize(MaxVariablesFileSize);
        // The text is trimmed back to the last '&' within the bound. For example, "a=1&b=23" cut
        // inside "23" keeps "a=1&". With no '&' at all, nothing remains.
        while (!bytes.empty() && bytes.back() != '&')
            bytes.pop_back();
        if (GMvLog* log = ls->GetLog())
            log->LogError("Error: the variables file '%s' is larger than %u MiB: the variables after its first "
                          "%u MiB are dropped\n",
                          url.ToCStr(), unsigned(MaxVariablesFileSize >> 20), unsigned(MaxVariablesFileSize >> 20));
    }
    *text = DecodeVariablesText(bytes);
    // Every path returns true.
    return true;
}

GMvMoviePreloadTask::GMvMoviePreloadTask(GMvLoadStates* ls, UInt32 loadFlags, const GString& parentPath,
                                         const GString& url, const GString& gmvUrl)
    : GMvTask(Type_LoadProcess), pLoadStates(ls), LoadFlags(loadFlags), ParentPath(parentPath), URL(url),
      GMVURL(gmvUrl)
{
}

GMvMoviePreloadTask::~GMvMoviePreloadTask()
{
    // The definition is held as a raw counted pointer and released here.
    if (pMovieDef)
        pMovieDef->Release();
}

void GMvMoviePreloadTask::Execute()
{
    // The alternate URL is opened quietly. The main URL, with the caller's flags only, is tried
    // when the alternate is empty or fails.
    if (!GMVURL.IsEmpty())
        pMovieDef = GMvLoaderImpl::CreateMovieFromLoadStates(
            pLoadStates, GMvURLInfo(GMvURLInfo::Use_LoadMovie, GMVURL, ParentPath),
            LoadFlags | GMvLoader::LoadQuietOpen, nullptr);
    if (!pMovieDef)
        pMovieDef = GMvLoaderImpl::CreateMovieFromLoadStates(
            pLoadStates, GMvURLInfo(GMvURLInfo::Use_LoadMovie, URL, ParentPath), LoadFlags, nullptr);
    // Done is published last, after pMovieDef is set.
    Done.store(1, std::memory_order_release);
}

GMvLoadVarsTask::GMvLoadVarsTask(GMvLoadStates* ls, const GString& parentPath, const GString& url)
    : GMvTask(Type_LoadProcess), pLoadStates(ls), ParentPath(parentPath), URL(url)
{
}

void GMvLoadVarsTask::Execute()
{
    GString full;
    pLoadStates->BuildURL(&full, GMvURLInfo(GMvURLInfo::Use_LoadVars, URL, ParentPath));
    Success = GMv_ReadVariablesFile(pLoadStates, full, &Text);
    Done.store(1, std::memory_order_release);
}
