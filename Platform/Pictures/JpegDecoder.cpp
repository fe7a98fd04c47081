#include "Platform/Pictures/JpegDecoder.h"

#include <jerror.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <new>

#include "Platform/Pictures/DecoderWords.h"
#include "Platform/Pictures/JpegWork.h"

namespace qv::platform {

// libjpeg-turbo's callbacks, each a plain function that reaches its decoder
// through the record's client data.
struct JpegCallbacks {
    static JpegDecoder& of(j_common_ptr common) { return *static_cast<JpegDecoder*>(common->client_data); }
    static JpegDecoder& of(j_decompress_ptr record) { return *static_cast<JpegDecoder*>(record->client_data); }

    static void error(j_common_ptr common) {
        JpegDecoder& decoder = of(common);
        const jpeg_decompress_struct& record = decoder.mDecoder;
        if (common->err->msg_code == JERR_NO_BACKING_STORE)
            decoder.refuse("its JPEG header claims %u x %u pixels, whose decoding takes more than the %llu bytes a "
                           "picture may take",
                           unsigned(record.image_width), unsigned(record.image_height),
                           static_cast<unsigned long long>(decoder.mLimits.maxDecoderBytes
                                                               ? decoder.mLimits.maxDecoderBytes
                                                               : decoder.mLimits.maxDecodingBytes));
        char said[JMSG_LENGTH_MAX + sizeof decoder.mReadFailure + 32];
        if (common->err->msg_code == JERR_FILE_READ && decoder.mReadFailure[0])
            std::snprintf(said, sizeof said, "the file cannot be read: %s", decoder.mReadFailure);
        else
            common->err->format_message(common, said);
        writeDecoderStop(decoder.mFailure, sizeof decoder.mFailure, "JPEG", said, decoder.mFirstWarning,
                         decoder.mWarnings);
        decoder.stop();
    }

    static void message(j_common_ptr common, int level) {
        JpegDecoder& decoder = of(common);
        if (level < 0 && decoder.mWarnings++ == 0) common->err->format_message(common, decoder.mFirstWarning);
    }

    static void output(j_common_ptr) {}

    static void progress(j_common_ptr common) { of(common).countWork(); }

    // The reader's exceptions stop here: false with what was thrown kept.
    template <typename Read>
    static bool catching(JpegDecoder& decoder, Read read) {
        try {
            read();
            return true;
        } catch (const std::exception& e) {
            std::snprintf(decoder.mReadFailure, sizeof decoder.mReadFailure, "%s", e.what());
        } catch (...) {
            std::snprintf(decoder.mReadFailure, sizeof decoder.mReadFailure, "an unknown failure");
        }
        return false;
    }

    static void startSource(j_decompress_ptr record) {
        JpegDecoder& decoder = of(record);
        decoder.mAtStart = decoder.mSource.bytes_in_buffer == 0;
        decoder.mBytes.start();
    }

    static boolean fill(j_decompress_ptr record) {
        static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
        JpegDecoder& decoder = of(record);
        JpegBytes::Block block;
        if (!catching(decoder, [&decoder, &block] { block = decoder.mBytes.next(); })) ERREXIT(record, JERR_FILE_READ);
        jpeg_source_mgr& source = decoder.mSource;
        if (block.size == 0) {
            if (decoder.mAtStart) ERREXIT(record, JERR_INPUT_EMPTY);
            WARNMS(record, JWRN_JPEG_EOF);
            source.next_input_byte = kEndOfImage;
            source.bytes_in_buffer = sizeof kEndOfImage;
            decoder.mGivingEnd = true;
            return TRUE;
        }
        decoder.mHanded += block.size;
        decoder.mGivingEnd = false;
        source.next_input_byte = block.data;
        source.bytes_in_buffer = block.size;
        // Fill bytes may stand before any marker, the start's too, where
        // libjpeg-turbo takes the stream's first two bytes for the start
        // marker: it is handed the last of them on (within the block).
        if (decoder.mAtStart)
            while (source.bytes_in_buffer > 2 && source.next_input_byte[0] == 0xFF && source.next_input_byte[1] == 0xFF) {
                ++source.next_input_byte;
                --source.bytes_in_buffer;
            }
        decoder.mAtStart = false;
        return TRUE;
    }

    static void skip(j_decompress_ptr record, long count) {
        JpegDecoder& decoder = of(record);
        jpeg_source_mgr& source = decoder.mSource;
        if (count <= 0) return;
        if (std::size_t(count) <= source.bytes_in_buffer) {
            source.next_input_byte += count;
            source.bytes_in_buffer -= std::size_t(count);
            return;
        }
        const std::uint64_t rest = std::uint64_t(count) - source.bytes_in_buffer;
        source.bytes_in_buffer = 0;
        if (decoder.mGivingEnd) return;  // past the end: the next read ends the stream
        std::uint64_t passed = 0;
        if (!catching(decoder, [&decoder, &passed, rest] { passed = decoder.mBytes.skip(rest); }))
            ERREXIT(record, JERR_FILE_READ);
        decoder.mHanded += passed;
    }

    static void endSource(j_decompress_ptr) {}
};

JpegDecoder::JpegDecoder(JpegBytes& bytes, const JpegLimits& limits) : mBytes(bytes), mLimits(limits) {
    mDecoder.err = jpeg_std_error(&mErrors);
    mErrors.error_exit = JpegCallbacks::error;
    mErrors.emit_message = JpegCallbacks::message;
    mErrors.output_message = JpegCallbacks::output;
    // Kept by the creation, which clears the rest of the record.
    mDecoder.client_data = this;
    if (setjmp(mJump)) {
        stopped();
        return;
    }
    jpeg_create_decompress(&mDecoder);
    mCreated = true;
    mSource.init_source = JpegCallbacks::startSource;
    mSource.fill_input_buffer = JpegCallbacks::fill;
    mSource.skip_input_data = JpegCallbacks::skip;
    mSource.resync_to_restart = jpeg_resync_to_restart;
    mSource.term_source = JpegCallbacks::endSource;
    mDecoder.src = &mSource;
    mProgress.progress_monitor = JpegCallbacks::progress;
    mDecoder.progress = &mProgress;
}

JpegDecoder::~JpegDecoder() {
    if (mCreated) jpeg_destroy_decompress(&mDecoder);
}

bool JpegDecoder::stopped() {
    if (mCreated) jpeg_destroy_decompress(&mDecoder);
    mCreated = false;
    mFailed = true;
    return false;
}

void JpegDecoder::stop() { std::longjmp(mJump, 1); }

void JpegDecoder::refuse(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(mFailure, sizeof mFailure, format, arguments);
    va_end(arguments);
    stop();
}

std::uint64_t JpegDecoder::consumed() const { return mHanded - (mGivingEnd ? 0 : mSource.bytes_in_buffer); }

std::uint64_t JpegDecoder::paidBytesTo(std::uint64_t end) const {
    const std::uint64_t from = std::max(mConsumedAtImage, mLimits.sharedBytes);
    return end > from ? end - from : 0;
}

std::optional<std::uint64_t> JpegDecoder::imageBytes() const {
    if (const std::optional<std::uint64_t> left = mBytes.bytesLeft()) return paidBytesTo(mHanded + *left);
    // Held to the picture's end: all it has.
    if (mDataHeld) return paidBytesTo(mHanded);
    return std::nullopt;
}

void JpegDecoder::stopOnReadFailure() {
    char said[sizeof mReadFailure + 32];
    std::snprintf(said, sizeof said, "the file cannot be read: %s", mReadFailure);
    writeDecoderStop(mFailure, sizeof mFailure, "JPEG", said, mFirstWarning, mWarnings);
    stop();
}

JpegDecoder::Header JpegDecoder::readHeader(bool imageRequired) {
    if (!usable()) return Header::Failed;
    if (setjmp(mJump)) {
        stopped();
        return Header::Failed;
    }
    mConsumedAtImage = consumed();
    mDataHeld = false;
    const int got = jpeg_read_header(&mDecoder, imageRequired ? TRUE : FALSE);
    if (got == JPEG_HEADER_TABLES_ONLY) return Header::TablesOnly;
    if (got != JPEG_HEADER_OK) refuse("the JPEG decoder stops: its data ends before its header");
    checkImageHeader();
    return Header::Image;
}

void JpegDecoder::checkImageHeader() {
    const jpeg_decompress_struct& record = mDecoder;
    if (record.arith_code) refuse("it is an arithmetic-coded JPEG, which the game does not read");
    if (record.image_width > mLimits.maxSide || record.image_height > mLimits.maxSide)
        refuse("its JPEG header claims %u x %u pixels, more than %u on a side", unsigned(record.image_width),
               unsigned(record.image_height), unsigned(mLimits.maxSide));
    if (record.num_components != 1 && record.num_components != 3 && record.num_components != 4)
        refuse("its JPEG header gives a number of components other than 1, 3 and 4");
}

void JpegDecoder::checkBounds(std::uint64_t pixelBytes) {
    jpeg_decompress_struct& record = mDecoder;
    const unsigned width = record.image_width, height = record.image_height;
    if (pixelBytes > mLimits.maxDecodingBytes)
        refuse("its JPEG header claims %u x %u pixels, whose decoding takes %llu bytes, more than the %llu a picture "
               "may take",
               width, height, static_cast<unsigned long long>(pixelBytes),
               static_cast<unsigned long long>(mLimits.maxDecodingBytes));
    std::uint64_t blocks = 0;
    for (int i = 0; i < record.num_components; ++i)
        blocks += std::uint64_t(record.comp_info[i].width_in_blocks) * record.comp_info[i].height_in_blocks;
    const std::uint64_t fewestBytes = (blocks + 7) / 8;
    const std::optional<std::uint64_t> bytes = imageBytes();
    if (bytes && fewestBytes > *bytes)
        refuse("its JPEG header claims %u x %u pixels, which take %llu bytes at least, more than the %llu bytes of the "
               "file",
               width, height, static_cast<unsigned long long>(fewestBytes), static_cast<unsigned long long>(*bytes));
    const std::uint64_t decoderBytes = decoderBytesBound(pixelBytes);
    lookAhead(decoderBytes);
    // (0 would leave the decoder's memory unbounded.)
    record.mem->max_memory_to_use = long(std::max<std::uint64_t>(decoderBytes - mHeld.size(), 1));
    // The scans are counted again as the decoder reaches them, from the image's first on.
    mLastScan = record.input_scan_number - 1;
    mScans = 0;
    mWalksBefore = mScanWalks = 0;
}

std::uint64_t JpegDecoder::decoderBytesBound(std::uint64_t pixelBytes) const {
    return mLimits.maxDecoderBytes ? mLimits.maxDecoderBytes : mLimits.maxDecodingBytes - pixelBytes;
}

std::uint64_t JpegDecoder::scanWalks(int count, const int* components, int firstCoefficient, int lastCoefficient,
                                     int refiningBit) const {
    const jpeg_decompress_struct& record = mDecoder;
    std::uint64_t blocks = 0;
    if (count == 1) {
        const jpeg_component_info& component = record.comp_info[components[0]];
        blocks = std::uint64_t(component.width_in_blocks) * component.height_in_blocks;
    } else {
        // An interleaved scan walks whole units of every component's blocks.
        std::uint64_t blocksInUnit = 0;
        for (int i = 0; i < count; ++i)
            blocksInUnit += std::uint64_t(record.comp_info[components[i]].h_samp_factor) *
                            record.comp_info[components[i]].v_samp_factor;
        const std::uint64_t unitWidth = std::uint64_t(record.max_h_samp_factor) * DCTSIZE;
        const std::uint64_t unitHeight = std::uint64_t(record.max_v_samp_factor) * DCTSIZE;
        blocks = (record.image_width + unitWidth - 1) / unitWidth * ((record.image_height + unitHeight - 1) / unitHeight) *
                 blocksInUnit;
    }
    const bool refiningBand = record.progressive_mode && firstCoefficient > 0 && refiningBit > 0;
    return jpegScanWalks(blocks, refiningBand ? unsigned(lastCoefficient - firstCoefficient + 1) : 0);
}

void JpegDecoder::checkWork(int scans, std::uint64_t walked, std::optional<std::uint64_t> bytes) {
    if (scans > kMaxJpegScans) refuse("its progressive scans are more than %d", kMaxJpegScans);
    if (walked > kMaxJpegWalks)
        refuse("its scans walk its blocks %llu times, more than the %llu a picture may",
               static_cast<unsigned long long>(walked), static_cast<unsigned long long>(kMaxJpegWalks));
    if (bytes && walked > jpegWalksAllowed(*bytes))
        refuse("its scans walk its blocks %llu times, more than the %llu its %llu bytes pay for",
               static_cast<unsigned long long>(walked), static_cast<unsigned long long>(jpegWalksAllowed(*bytes)),
               static_cast<unsigned long long>(*bytes));
}

// A picture of several scans is read on to its end before the decoder
// walks any of them, held for it, and each scan counted from its header:
// one whose scans walk past what its bytes pay for is refused before the
// decoder spends time or memory on it (the coefficients a progressive
// picture keeps, as much as 350 MB, cost more to make than a few scans to
// walk). The decoder reads on from what is held.
void JpegDecoder::lookAhead(std::uint64_t memoryLeft) {
    const jpeg_decompress_struct& record = mDecoder;
    if (!record.progressive_mode && record.comps_in_scan == record.num_components) return;
    int first[MAX_COMPS_IN_SCAN] = {};
    for (int i = 0; i < record.comps_in_scan; ++i) first[i] = record.cur_comp_info[i]->component_index;
    LookedScans looked;
    looked.scans = 1;
    looked.walked = scanWalks(record.comps_in_scan, first, record.Ss, record.Se, record.Ah);
    const std::optional<std::uint64_t> bytes = imageBytes();
    checkWork(looked.scans, looked.walked, bytes);
    if (mGivingEnd) return;  // the data ended in the header

    bool noMemory = false;
    const unsigned char* unread = mSource.next_input_byte;
    const auto address = [](const unsigned char* at) { return reinterpret_cast<std::uintptr_t>(at); };
    if (!mHeld.empty() && address(unread) >= address(mHeld.data()) &&
        address(unread) <= address(mHeld.data() + mHeld.size())) {
        // The rest of what an image before it held: kept where it is.
        mHeld.erase(mHeld.begin(), mHeld.begin() + (unread - mHeld.data()));
    } else {
        try {
            mHeld.assign(unread, unread + mSource.bytes_in_buffer);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    }
    std::size_t at = 0;
    while (!noMemory && walkMarkers(at, looked, bytes)) {
        JpegBytes::Block block;
        if (!JpegCallbacks::catching(*this, [this, &block] { block = mBytes.next(); })) stopOnReadFailure();
        if (block.size == 0) break;  // the decoder is given the end after what is held
        mHanded += block.size;
        if (mHeld.size() + block.size > memoryLeft) noMemory = true;
        try {
            if (!noMemory) mHeld.insert(mHeld.end(), block.data, block.data + block.size);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    }
    if (noMemory)
        refuse("its JPEG header claims %u x %u pixels, whose decoding takes more than the %llu bytes a picture may take",
               unsigned(record.image_width), unsigned(record.image_height),
               static_cast<unsigned long long>(mLimits.maxDecoderBytes ? mLimits.maxDecoderBytes
                                                                       : mLimits.maxDecodingBytes));
    mDataHeld = true;
    if (!bytes) checkWork(looked.scans, looked.walked, imageBytes());
    mSource.next_input_byte = mHeld.data();
    mSource.bytes_in_buffer = mHeld.size();
}

// Walks the markers of the held bytes from `at`, counting each scan from its
// header as the decoder reads them (a scan's data ends at the first marker
// other than a restart); true when the bytes end before the picture does.
bool JpegDecoder::walkMarkers(std::size_t& at, LookedScans& looked, std::optional<std::uint64_t> bytes) {
    const jpeg_decompress_struct& record = mDecoder;
    const unsigned char* data = mHeld.data();
    const std::size_t size = mHeld.size();
    while (at < size) {
        const void* mark = std::memchr(data + at, 0xFF, size - at);
        if (!mark) {
            at = size;
            return true;
        }
        at = std::size_t(static_cast<const unsigned char*>(mark) - data);
        if (at + 1 >= size) return true;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        // Stuffed data, the start, restarts and the temporary marker carry no
        // length; nor do the reserved markers (0x02 to 0xBF) as the decoder
        // meets them in a scan's data, passing over their two bytes at the
        // next restart (between scans it refuses them).
        if (marker <= 0xBF || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == JPEG_EOI) return false;
        if (at + 4 > size) return true;
        const std::size_t length = std::max<std::size_t>(std::size_t(data[at + 2]) << 8 | data[at + 3], 2);
        if (marker == 0xDA) {
            if (at + 2 + length > size) return true;
            // A header the decoder refuses ends the picture there.
            const int count = data[at + 4];
            if (count < 1 || count > MAX_COMPS_IN_SCAN || length != std::size_t(count) * 2 + 6) return false;
            int components[MAX_COMPS_IN_SCAN] = {};
            for (int i = 0; i < count; ++i) {
                const int id = data[at + 5 + 2 * i];
                int index = 0;
                while (index < record.num_components && record.comp_info[index].component_id != id) ++index;
                if (index == record.num_components) return false;
                components[i] = index;
            }
            const unsigned char* band = data + at + 5 + 2 * count;
            looked.walked += scanWalks(count, components, band[0], band[1], band[2] >> 4);
            checkWork(++looked.scans, looked.walked, bytes);
        }
        at += 2 + length;
    }
    return true;
}

// Called before each row of blocks the decoder reads, and before each row
// it gives: a scan is counted as it starts, before its data is decoded,
// whole where the data's bytes are known, else as far as it has gone.
void JpegDecoder::countWork() {
    const jpeg_decompress_struct& record = mDecoder;
    if (record.input_scan_number > mLastScan) {
        mLastScan = record.input_scan_number;
        ++mScans;
        mWalksBefore += mScanWalks;
        int components[MAX_COMPS_IN_SCAN] = {};
        for (int i = 0; i < record.comps_in_scan; ++i) components[i] = record.cur_comp_info[i]->component_index;
        mScanWalks = scanWalks(record.comps_in_scan, components, record.Ss, record.Se, record.Ah);
    }
    const std::optional<std::uint64_t> bytes = imageBytes();
    const std::uint64_t walked =
        mWalksBefore + (bytes ? mScanWalks
                              : mScanWalks * record.input_iMCU_row / std::max<JDIMENSION>(record.total_iMCU_rows, 1));
    checkWork(mScans, walked, bytes ? *bytes : paidBytesTo(consumed()));
}

bool JpegDecoder::start(std::uint64_t pixelBytes) {
    if (!usable()) return false;
    if (setjmp(mJump)) return stopped();
    checkBounds(pixelBytes);
    jpeg_start_decompress(&mDecoder);
    return true;
}

bool JpegDecoder::readRow(unsigned char* row) {
    if (!usable()) return false;
    if (setjmp(mJump)) return stopped();
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&mDecoder, rows, 1) != 1) refuse("the decoder gave no more rows");
    return true;
}

bool JpegDecoder::readCoefficients(jvirt_barray_ptr** coefficients) {
    if (!usable()) return false;
    if (setjmp(mJump)) return stopped();
    checkBounds(0);
    *coefficients = jpeg_read_coefficients(&mDecoder);
    return *coefficients != nullptr;
}

bool JpegDecoder::finish() {
    if (!usable()) return false;
    if (setjmp(mJump)) return stopped();
    jpeg_abort_decompress(&mDecoder);
    return true;
}

void JpegDecoder::dropBuffered() {
    if (!mGivingEnd) mHanded -= mSource.bytes_in_buffer;
    mSource.bytes_in_buffer = 0;
    mSource.next_input_byte = nullptr;
    mGivingEnd = false;
}

}  // namespace qv::platform
