/*
 * Reads one SWF or GMV movie stream into the shared load data of a movie. BeginSWFLoading checks
 * the 8-byte header, wraps compressed data in an inflating file, bounds the stream and reads the
 * frame rect, rate, count and, for GMV files, the ExporterInfo tag. Execute then opens tag after
 * tag and hands each one other than ShowFrame to its tag loader, which calls back into the Add
 * methods to collect the frame's execute tags, resources, fonts and imports. Each ShowFrame
 * commits them with CommitFrame into the load data under LoadMutex, and the bind process is told
 * to bind the next frame. At the end of the data, Execute reports short, corrupt or over-long
 * data, commits or drops what is still pending and wakes waiters; without a successful
 * BeginSWFLoading it does nothing.
 */
#include "Gmv/Loader/GMvLoadProcess.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Loader/GMvFontResource.h"

#include <cstring>

// ParseFlags stays 0 unless the load states carry a parse control.
GMvLoadProcess::GMvLoadProcess(GMvMovieDataDef* data, GMvLoadStates* ls, UInt32 loadFlags)
    : GMvLoaderTask(ls, Type_LoadProcess), ParseFlags(0), pLoadData(data->GetLoadTaskData()), pDataDef(data),
      FileStartPos(0), FileEndPos(0), pJpegTables(nullptr), LoadFlags(loadFlags), pLoadingSprite(nullptr),
      pAltStream(nullptr)
{
    // This reference is matched by the Release in the destructor, so the movie data stays alive
    // for as long as the task does.
    pDataDef->AddRef();
    if (GMvParseControl* pc = ls->GetParseControl())
        ParseFlags = pc->GetParseFlags();
}

GMvLoadProcess::~GMvLoadProcess()
{
    // Tags of a frame that was never committed are destroyed here; committed tags belong to the
    // load data.
    DestroyPendingTags();
    delete pJpegTables;
    Stream.reset();
    pDataDef->Release();
}

GMvLog* GMvLoadProcess::GetLog() const { return GetLoadStates()->GetLog(); }

void GMvLoadProcess::SetBindProcess(GMvMovieBindProcess* bp) { pBindProcess = bp; }

// Takes ownership of the input: any previous input is deleted first, and the destructor deletes
// the last one. Null just clears it.
void GMvLoadProcess::SetJpegTablesInput(GJPEGInput* input)
{
    delete pJpegTables;
    pJpegTables = input;
}

void GMvLoadProcess::DestroyPendingTags()
{
    // Each pending frame, sprite and init-action tag has its destructor run and its list is
    // emptied, so no later commit can hand it on.
    for (auto* list : {&FrameTags, &SpriteFrameTags, &InitActionTags}) {
        for (GASExecuteTag* t : *list)
            t->~GASExecuteTag();
        list->clear();
    }
}

// Returns false with an error logged when the header is bad; on success the stream is set and the
// load state becomes LS_LoadingFrames at frame 0.
bool GMvLoadProcess::BeginSWFLoading(GFile* file)
{
    GMvLog* log = GetLog();
    GMvZlibSupport* zlib = GetLoadStates()->GetZlibSupport();
    bool verbose = log && IsVerboseParse();

    // An uncompressed file's bytes loaded count from its signature, as its
    // header's length does.
    FileStartPos = static_cast<UInt32>(file->Tell() < 0 ? 0 : file->Tell());
    // A short read leaves zeros here, and those zeros fail the checks below.
    UByte sig[4] = {0, 0, 0, 0};
    UByte len[4] = {0, 0, 0, 0};
    int gotSig = file->Read(sig, 4);
    int gotLen = file->Read(len, 4);
    // The length is little-endian: the bytes 10 00 00 00 give 16.
    UInt32 fileLength = len[0] | (len[1] << 8) | (len[2] << 16) | (UInt32(len[3]) << 24);
    UInt32 flags = 0;
    // The first byte must be F, C or G, followed by WS or MV; with the two exclusions below, only
    // FWS, CWS, CMV and GMV pass.
    bool known = gotSig == 4 && ((sig[1] == 'W' && sig[2] == 'S') || (sig[1] == 'M' && sig[2] == 'V')) &&
                 (sig[0] == 'F' || sig[0] == 'C' || sig[0] == 'G');
    if (known && sig[1] == 'W' && sig[0] == 'G')
        known = false;  // "GWS" is no header
    if (known && sig[1] == 'M' && sig[0] == 'F')
        known = false;  // nor "FMV"
    if (!known) {
        LogError("Error: GMvLoader read failed - file does not start with a SWF header\n");
        return false;
    }
    // A length below 8 cannot even cover the header that holds it.
    if (gotLen != 4 || fileLength < 8) {
        LogError("Error: GMvLoader read failed - file header is truncated or its length is invalid\n");
        return false;
    }
    // An MV signature marks a stripped GMV file and a C marks compression, so CMV sets both flags.
    if (sig[2] == 'V')
        flags |= GMvMovieHeaderData::SWF_Stripped;
    if (sig[0] == 'C')
        flags |= GMvMovieHeaderData::SWF_Compressed;
    // The fourth signature byte is the version.
    UInt32 version = sig[3];
    if (verbose && log)
        LogParse("SWF File version = %d, File length = %d\n", static_cast<int>(version), static_cast<int>(fileLength));

    GPtr<GFile> input = file;
    // Example: a start of 100 with a length of 0xFFFFFFF0 wraps to 0x54, so the end becomes
    // 0xFFFFFFFF.
    UInt32 endPos = FileStartPos + fileLength;
    if (endPos < FileStartPos)
        endPos = 0xFFFFFFFFu;  // a length that wraps stops at the end of the position range
    if (flags & GMvMovieHeaderData::SWF_Compressed) {
        if (!zlib) {
            LogError("Error: GMvLoader - unable to read compressed SWF data; GMvZlibState is not set.\n");
            return false;
        }
        if (verbose)
            LogParse("SWF file is compressed.\n");
        // From here on the body is read through the inflating file, not the raw file.
        input = GPtr<GFile>::Adopt(zlib->CreateZlibFile(file));
        if (!input || !input->IsValid()) {
            LogError("Error: GMvLoader - unable to read compressed SWF data\n");
            return false;
        }
        // Positions now count from the start of the inflated body.
        endPos = fileLength - 8;
        // The header length counts the 8 header bytes, so a length of 1000 ends the inflated body
        // at position 992.
        FileStartPos = 0;
    }
    // EndHeldToIntRange records the cap, so that Execute and DataGoesPastEnd can tell a movie that
    // is too long from one that simply ends at MaxDataEnd.
    if (endPos > MaxDataEnd) {
        endPos = MaxDataEnd;
        EndHeldToIntRange = true;
    }
    pFile = input;
    // The end limit set just below bounds every tag the stream opens.
    Stream.reset(new GMvStream(input, log, GetLoadStates()->GetParseControl()));
    FileEndPos = endPos;
    Stream->SetEndLimit(FileEndPos);

    GMvMovieHeaderData& header = pLoadData->Header;
    header.FileLength = fileLength;
    header.Version = static_cast<int>(version);
    header.SWFFlags = flags;
    Stream->ReadRect(&header.FrameRect);
    // The rate is 8.8 fixed point: 0x1800 gives 24.0 frames per second.
    header.FPS = Stream->ReadU16() / 256.0f;
    header.FrameCount = Stream->ReadU16();
    // A movie always has a frame: a count of 0 is read as 1.
    if (header.FrameCount == 0)
        header.FrameCount = 1;

    // A stripped file must start its tags with ExporterInfo; only a file that ends right after the
    // header skips this check.
    if ((flags & GMvMovieHeaderData::SWF_Stripped) && static_cast<UInt32>(Stream->GetPosition()) < FileEndPos) {
        GMvTagInfo info;
        int code = Stream->OpenTag(&info);
        if (code != GMvTag_ExporterInfo || Stream->IsLastTagOutOfBounds()) {
            LogError("Error: GMvLoader read failed - no ExporterInfo tag in GMV file header\n");
            return false;
        }
        UInt16 exporterVersion = Stream->ReadU16();
        // The flags word is read only for exporter versions from 0x010A on, which covers every 2.x
        // version accepted below.
        UInt32 exporterFlags = exporterVersion >= 0x010A ? Stream->ReadU32() : 0;
        UInt16 imageFormat = Stream->ReadU16();
        GString prefix, swfName;
        Stream->ReadStringWithLength(&prefix);
        Stream->ReadStringWithLength(&swfName);
        LogParse("  ExportInfo: tagType = %d, tool ver = %d.%d, imgfmt = %d, prefix = '%s', swfname = '%s', flags = 0x%X\n",
                 code, exporterVersion >> 8, exporterVersion & 0xFF, imageFormat, prefix.ToCStr(), swfName.ToCStr(),
                 exporterFlags);
        // The high byte is the major version: 0x0201 is 2.1 and passes.
        if ((exporterVersion >> 8) != 2) {
            LogError("Error: GMvLoader read failed - incompatible GMV file, version 2.x expected\n");
            return false;
        }
        // An image format of 0 stands for "no ExporterInfo" (GetExporterInfo is null).
        header.ExporterInfo.Set(imageFormat, exporterVersion, prefix, swfName, exporterFlags);
        Stream->CloseTag();
    }
    pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadingFrames, 0, false);
    return true;
}

// Once the task has started, only the cancel flag is set, and only while the load state is no
// later than LS_LoadingFrames; Execute checks that flag before each tag. If the task never
// started, only the bind process is told, through bind state 3.
void GMvLoadProcess::OnAbandon(bool started)
{
    if (started) {
        if (pLoadData->GetLoadState() <= GMvMovieDataDef::LS_LoadingFrames)
            pLoadData->LoadingCanceled.store(true);
    } else if (pBindProcess) {
        pBindProcess->SetBindState(3);
    }
}

void GMvLoadProcess::Execute()
{
    if (!Stream)
        return;
    {
        // The loading thread's id is set under the mutex and cleared the same way before Execute
        // returns.
        GMutex::Locker lock(&pLoadData->LoadMutex);
        pLoadData->LoadingThread = std::this_thread::get_id();
    }
    pLoadData->InitFrameArrays();
    if (IsVerboseParse()) {
        Stream->LogParseRect(pLoadData->Header.FrameRect);
        LogParse("Note: SWF Frame Rate = %f, Frames = %d\n", pLoadData->Header.FPS,
                 static_cast<int>(pLoadData->Header.FrameCount));
    }
    UInt32 bytesSinceWake = 0;
    // Waiters are woken about every thirtieth of the file, but no more often than every 8192
    // bytes; a 900000-byte file gives 30000.
    UInt32 wakeThreshold = pLoadData->Header.FileLength / 30;
    if (wakeThreshold < 8192)
        wakeThreshold = 8192;
    bool frameEnded = false, failed = false, canceled = false, tooLong = false;

    while (static_cast<UInt32>(Stream->GetPosition()) < FileEndPos) {
        if (pLoadData->LoadingCanceled.load()) {
            canceled = true;
            break;
        }
        GMvTagInfo info;
        int code = Stream->OpenTag(&info);
        // A tag that reaches past the end is too long to read only when the end was capped and the
        // file really holds more data beyond the cap.
        if (Stream->IsLastTagOutOfBounds()) {
            // A tag that reaches past the positions the stream can hold
            // where the data does go on is a movie too long to read.
            if (EndHeldToIntRange &&
                UInt64(UInt32(info.TagDataOffset)) + UInt32(info.TagLength) > FileEndPos && DataGoesPastEnd()) {
                tooLong = true;
                break;
            }
            // Any other out-of-bounds tag stops the loop, but what was read still goes through the
            // end handling below.
            LogError("Error: GMvLoader - tag %d at offset %d has an invalid length %u; loading stopped\n", code,
                     info.TagOffset, static_cast<unsigned>(info.TagLength));
            Stream->CloseTag();
            break;
        }
        bytesSinceWake += static_cast<UInt32>(info.TagLength);
        if (frameEnded) {
            // Waiters are woken only at the first tag after a frame ends: always after the first
            // frame, otherwise once enough bytes have passed or a large tag follows.
            if (pLoadData->GetLoadingFrame() == 1 || bytesSinceWake > wakeThreshold || info.TagLength > 8192) {
                pLoadData->NotifyAll();
                bytesSinceWake = 0;
            }
            frameEnded = false;
        }
        if (GMvProgressHandler* ph = GetLoadStates()->GetProgressHandler())
            ph->LoadTagUpdate(pLoadData->FileURL.ToCStr(), info);
        // ShowFrame has no tag loader; it is handled below, after its tag is closed.
        if (code != GMvTag_ShowFrame)
            DispatchTag(info);
        Stream->CloseTag();
        ++pLoadData->TagCount;

        if (code == GMvTag_ShowFrame) {
            // Frames past the header's count go on into the last frame, so
            // nothing is written past the frame arrays and nothing is lost.
            if (pLoadData->GetLoadingFrame() + 1 < pLoadData->Header.FrameCount) {
                // CommitFrame sets LS_LoadError itself when it fails.
                if (!CommitFrame(false)) {
                    failed = true;
                    break;
                }
                LogParse("  ShowFrame\n");
                if (pBindProcess)
                    pBindProcess->BindNextFrame();
                frameEnded = true;
            } else {
                // With a header count of 3, the ShowFrame at frame 2 sets FramePending; the next
                // ShowFrame at that frame warns, and only once.
                if (!ExtraFrameWarned && pLoadData->GetLoadingFrame() + 1 == pLoadData->Header.FrameCount &&
                    FramePending) {
                    ExtraFrameWarned = true;
                    LogWarning("Warning: GMvLoader - more frames than the header's frame count %d; the rest join the last frame\n",
                               static_cast<int>(pLoadData->Header.FrameCount));
                }
                // The last frame is committed only after the loop, so every later tag joins it.
                FramePending = true;
            }
        } else if (code == GMvTag_End && static_cast<UInt32>(Stream->GetPosition()) != FileEndPos) {
            // Past the data the stream reads zeros, which look like an end
            // tag: a short file is reported below.
            if (DescribeShortData().IsEmpty())
                LogWarning("Warning: GMvLoader - GMvStream-end tag hit, but not at the end of the file yet; stopping for safety\n");
            // The loop stops at this end tag even when it is not at the end limit.
            break;
        }
    }

    const bool atEnd = static_cast<UInt32>(Stream->GetPosition()) >= FileEndPos;
    // Reaching a capped end with more data behind it also makes the movie too long.
    if (!canceled && !failed && !tooLong && EndHeldToIntRange && atEnd)
        tooLong = DataGoesPastEnd();
    if (tooLong) {
        RefuseDataPastEnd();
        failed = true;
    }
    // A canceled load drops its pending tags and is reported either through the bind process or as
    // LS_LoadCanceled.
    if (canceled) {
        DestroyPendingTags();
        if (pBindProcess)
            pBindProcess->SetBindState(3);
        else
            pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadCanceled, pLoadData->GetLoadingFrame(), true);
    } else if (!failed) {
        // Tags cut by the end of the data read zeros and may end in place.
        const GString shortData = DescribeShortData();
        // Something is pending when tags, fonts, imports or resources have been collected since
        // the last commit, or when a ShowFrame is held at the last frame.
        bool pending = !FrameTags.empty() || !InitActionTags.empty() || FramePending || FrameImportCount ||
                       FrameFontCount || FrameResourceCount;
        // A file with fewer frames than its header promises plays (and
        // loops over) the frames it has.
        unsigned frames = pLoadData->GetLoadingFrame() + (pending ? 1u : 0u);
        // Example: two committed frames plus pending tags give 3 frames.
        if (frames == 0)
            LogError("Error: GMvLoader - %s\n",
                     shortData.IsEmpty() ? "the movie has no frame" : (shortData + ", before its first frame").ToCStr());
        else if (!shortData.IsEmpty())
            LogWarning("Warning: GMvLoader - %s; playing what was read (%u frame%s)\n", shortData.ToCStr(), frames,
                       frames == 1 ? "" : "s");
        else if (!IsCompressedDataIntact())
            LogWarning("Warning: GMvLoader - the compressed data fails its checksum; the movie may play wrongly\n");
        // A header of 10 frames over a file that holds 4 is lowered to 4, so playback loops over
        // the frames that exist.
        if (frames > 0 && frames < pLoadData->Header.FrameCount) {
            LogWarning("Warning: GMvLoader - the header promises %d frames, the file has %u; playing those\n",
                       static_cast<int>(pLoadData->Header.FrameCount), frames);
            pLoadData->Header.FrameCount = UInt16(frames);
        }
        // The final commit sets LS_LoadFinished and wakes waiters inside CommitFrame.
        if (pending && pLoadData->GetLoadingFrame() < pLoadData->Header.FrameCount) {
            if (CommitFrame(true) && pBindProcess)
                pBindProcess->BindNextFrame();
        } else {
            // With nothing pending, the load is finished with the frames already committed.
            DestroyPendingTags();
            pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadFinished, pLoadData->GetLoadingFrame(), true);
            if (pBindProcess)
                pBindProcess->BindNextFrame();  // lets binding see the end of the data
        }
    }
    {
        GMutex::Locker lock(&pLoadData->LoadMutex);
        pLoadData->LoadingThread = std::thread::id();
    }
    // Waiters are woken whatever the outcome, and then the reference to the bind process is
    // dropped.
    pLoadData->NotifyAll();
    pBindProcess.Clear();
}

// Returns an empty string when the data is whole, otherwise a description of how far it goes. For
// compressed data the inflated position plus the 8 header bytes is compared with the header
// length, after the inflater has been driven on toward the end limit.
GString GMvLoadProcess::DescribeShortData()
{
    char text[160] = "";
    const UInt32 promised = pLoadData->Header.FileLength;
    if (pLoadData->Header.SWFFlags & GMvMovieHeaderData::SWF_Compressed) {
        // Positions count the inflated body, which follows the 8-byte header.
        // A stream that fails only after the body fails its checksum: the
        // body is whole (IsCompressedDataIntact tells that).
        // How far the reader has come is not how far the data goes (an End
        // tag may stop it early): the stream is followed on as far as the
        // loader would read it, no further.
        SInt64 have = pFile->LTell() + 8;
        // The data is followed on only while the inflater shows no error.
        if (have < SInt64(promised) && !pFile->GetErrorCode()) {
            const SInt64 reached = pFile->LSeek(SInt64(FileEndPos));
            // Reaching the end limit means the body is whole.
            if (reached >= SInt64(FileEndPos))
                return GString();
            // Example: a position of 500 gives 508 bytes; if the seek reaches 700, this raises it
            // to 708.
            if (reached + 8 > have)
                have = reached + 8;
        }
        if (have >= SInt64(promised))
            return GString();
        // An inflater error means the data is corrupt; without one, the data simply stops short.
        if (pFile->GetErrorCode())
            G_sprintf(text, sizeof(text), "the compressed data is corrupt after %lld of the %u bytes the header gives",
                      static_cast<long long>(have), promised);
        else
            G_sprintf(text, sizeof(text), "the compressed data ends after %lld of the %u bytes the header gives",
                      static_cast<long long>(have), promised);
    } else {
        // For uncompressed data, the bytes present count from the signature, and a message is
        // written only when that count is below the header's length.
        const SInt64 have = pFile->LGetLength() - SInt64(FileStartPos);
        if (have >= 0 && have < SInt64(promised))
            G_sprintf(text, sizeof(text), "the file is cut short: it has %lld of the %u bytes its header gives",
                      static_cast<long long>(have), promised);
    }
    // An untouched buffer gives an empty string.
    return GString(text);
}

// True only when a seek to the end limit lands exactly there and one more byte can be read. This
// moves the file position, so it is used only where the loop is over or about to end.
bool GMvLoadProcess::DataGoesPastEnd()
{
    // Positions count as the stream's do: from the inflated body's start,
    // or in the file.
    UByte next = 0;
    return pFile->LSeek(SInt64(FileEndPos)) == SInt64(FileEndPos) && pFile->Read(&next, 1) == 1;
}

// Logs the refusal, drops the pending tags and marks the load as LS_LoadError at the current
// frame.
void GMvLoadProcess::RefuseDataPastEnd()
{
    LogError("Error: GMvLoader - the movie's data goes on past %u bytes, more than the loader reads (its header "
             "gives %u); the movie is not loaded\n",
             static_cast<unsigned>(MaxDataEnd), static_cast<unsigned>(pLoadData->Header.FileLength));
    DestroyPendingTags();
    pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadError, pLoadData->GetLoadingFrame(), true);
}

// Uncompressed data always counts as intact. Otherwise, at most 16 reads of 256 bytes, 4096 bytes
// in all, are made past the body, and the result is true when the inflater reports no error.
bool GMvLoadProcess::IsCompressedDataIntact()
{
    if (!(pLoadData->Header.SWFFlags & GMvMovieHeaderData::SWF_Compressed))
        return true;
    // The checksum follows the body: reading on past it lets the inflater
    // check it. A stream that goes on much further is not followed.
    UByte past[256];
    for (int i = 0; i < 16 && !pFile->GetErrorCode() && pFile->Read(past, sizeof(past)) > 0; ++i) {
    }
    return pFile->GetErrorCode() == 0;
}

bool GMvLoadProcess::CommitFrame(bool final)
{
    unsigned frame = pLoadData->GetLoadingFrame();
    // The frame's tags go to the load data first; if that fails, nothing else of the frame is
    // committed.
    if (!pLoadData->SetFrameTags(frame, FrameTags, InitActionTags)) {
        DestroyPendingTags();
        pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadError, frame, true);
        return false;
    }
    GMvFrameBindData* fd = new (std::nothrow) GMvFrameBindData();
    if (!fd) {
        pLoadData->SetLoadState(GMvMovieDataDef::LS_LoadError, frame, true);
        return false;
    }
    fd->Frame = frame;
    // For compressed data FileStartPos is 0, so this counts positions in the inflated body.
    fd->BytesLoaded = static_cast<unsigned>(Stream->GetPosition()) - FileStartPos;
    fd->FontCount = FrameFontCount;
    fd->pFontData = pFrameFont;
    fd->ImportCount = FrameImportCount;
    fd->pImportData = pFrameImport;
    fd->ResourceCount = FrameResourceCount;
    fd->pResourceData = pFrameResource;
    // Each frame's first font, import and resource nodes, with their counts, mark where that
    // frame's entries begin in the shared lists; resetting them starts the next frame empty.
    FrameFontCount = FrameImportCount = FrameResourceCount = 0;
    pFrameFont = nullptr;
    pFrameImport = nullptr;
    pFrameResource = nullptr;
    FramePending = false;
    {
        GMutex::Locker lock(&pLoadData->LoadMutex);
        // The frame is linked at the tail under the mutex with atomic stores, so binding can
        // follow pFirst and pNextFrame while loading goes on.
        if (pLoadData->BindFrames.pLast)
            pLoadData->BindFrames.pLast->pNextFrame.store(fd);
        else
            pLoadData->BindFrames.pFirst.store(fd);
        pLoadData->BindFrames.pLast = fd;
        // LoadingFrame advances only after the frame is linked.
        pLoadData->LoadingFrame.store(frame + 1);
        if (final)
            pLoadData->LoadState.store(GMvMovieDataDef::LS_LoadFinished);
    }
    // Frames other than the last are woken by Execute's threshold logic instead.
    if (final)
        pLoadData->NotifyAll();
    return true;
}

void GMvLoadProcess::DispatchTag(const GMvTagInfo& info)
{
    // A tag type without a loader only has its bytes logged; Execute's CloseTag skips the tag.
    GMvTagLoaderFunc loader = GMv_GetTagLoader(info.TagType);
    if (loader) {
        loader(this, info);
    } else {
        LogParse("*** no tag loader for type %d\n", info.TagType);
        GetStream()->LogTagBytes();
    }
}

void GMvLoadProcess::AddExecuteTag(GASExecuteTag* tag)
{
    // While a sprite is loading, its execute tags collect separately from the movie's frame tags.
    if (pLoadingSprite)
        SpriteFrameTags.push_back(tag);
    else
        FrameTags.push_back(tag);
}

void GMvLoadProcess::AddResource(int id, GMvResource* res)
{
    pLoadData->AddResource(id, res);
}

GMvResourceHandle GMvLoadProcess::AddDataResourceWithHandle(int id, const GMvResourceData& data)
{
    // Each data resource gets a new bind index, which is registered under the id as a handle. Its
    // node is appended to the shared list, and the first node of the current frame is remembered.
    unsigned index = pLoadData->AllocBindIndex();
    GMvResourceHandle h(GMvResourceHandle::RH_Index, index);
    pLoadData->AddResourceHandle(id, h);
    auto* node = new GMvResourceDataNode(data, index);
    pLoadData->ResourceDatas.Append(node);
    if (!pFrameResource)
        pFrameResource = node;
    ++FrameResourceCount;
    return h;
}

void GMvLoadProcess::AddDataResource(int id, const GMvResourceData& data)
{
    AddDataResourceWithHandle(id, data);
}

void GMvLoadProcess::AddFontDataResource(int id, GMvFont* font)
{
    // A font becomes a data resource plus a font-use node that shares the resource's bind index.
    GMvResourceHandle h = AddDataResourceWithHandle(id, GMvFontResourceCreator::CreateFontResourceData(font));
    auto* node = new GMvFontDataUseNode(id, font, h.GetBindIndex());
    pLoadData->Fonts.Append(node);
    if (!pFrameFont)
        pFrameFont = node;
    ++FrameFontCount;
}

void GMvLoadProcess::AddImportData(GMvImportData* import)
{
    import->ImportIndex = pLoadData->ImportCount++;
    pLoadData->Imports.Append(import);
    if (!pFrameImport)
        pFrameImport = import;
    ++FrameImportCount;
}

void GMvLoadProcess::RefuseImage(int id, UInt64 bytes)
{
    // The size is rounded up to whole MiB: 1.5 MiB is shown as 2.
    LogError("Error: GMvLoader - bitmap %d needs %u MiB, past the %u MiB a movie's decoded bitmaps may take; not "
             "loaded\n",
             id, unsigned((bytes + (1u << 20) - 1) >> 20), unsigned(MaxImageBytes >> 20));
}

void GMvLoadProcess::AddImageResource(int id, GImage* image)
{
    if (image) {
        // Decoded bytes count against the movie's budget; a refused image goes on as null, so the
        // id still gets a resource.
        if (!AdmitsImageBytes(image->DataSize)) {
            RefuseImage(id, image->DataSize);
            image = nullptr;
        } else {
            ImageBytes += image->DataSize;
        }
    }
    GMvLoadStates* ls = GetLoadStates();
    // With an image creator, the image info is made now; without one, the image is kept as data
    // for bind time.
    GMvImageCreator* creator = ls->GetImageCreatorForLoad(LoadFlags);
    if (creator) {
        GPtr<GImageInfoBaseImpl> info;
        if (image) {
            GMvImageCreateInfo ci;
            ci.Type = GMvImageCreateInfo::Input_Image;
            ci.pImage = image;
            ci.pRenderConfig = ls->GetRenderConfig();
            ci.pLog = ls->GetLog();
            ci.pJpegSupport = ls->GetJpegSupport();
            ci.pPNGState = ls->GetPNGState();
            // Loading counts as threaded when the states say so or when they have a task manager.
            ci.ThreadedLoading = ls->IsThreadedLoading() || ls->GetTaskManager();
            info = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(ci));
        }
        // The reference from new is dropped after AddResource; inside a sprite the resource is
        // never registered under the id.
        GMvImageResource* res = new GMvImageResource(info, 1);
        if (!IsLoadingSprite())
            AddResource(id, res);
        res->Release();
    } else {
        AddDataResource(id, GMvImageResourceCreator::CreateImageResourceData(image));
    }
}

void GMvLoadProcess::ReadRgbaTag(GColor* c, int tagCode)
{
    // Tag codes above 22 carry RGBA colours: code 32 reads RGBA, code 2 reads RGB.
    if (tagCode > 22)
        GetStream()->ReadRgba(c);
    else
        GetStream()->ReadRgb(c);
}

// Reads the rest of the current tag in chunks of at most 65536 bytes; out then holds only the
// bytes that actually arrived, and the result is always true.
bool GMvLoadProcess::ReadTagBody(std::vector<UByte>* out)
{
    GMvStream* in = GetStream();
    out->clear();
    // Grows only with bytes that really arrive, so a tag that claims more
    // than the file holds costs no more memory than the file.
    for (;;) {
        unsigned left = in->GetTagBytesLeft();
        if (!left)
            break;
        unsigned chunk = left < 65536 ? left : 65536;
        UPInt old = out->size();
        out->resize(old + chunk);
        int got = in->ReadToBuffer(out->data() + old, chunk);
        // The buffer shrinks back to the bytes actually read, and a short read ends the loop.
        out->resize(old + static_cast<UPInt>(got < 0 ? 0 : got));
        if (static_cast<unsigned>(got) < chunk)
            break;
    }
    return true;
}
