/*
 * Encodes samples taken from a function into an Ogg Vorbis file. The three header packets are
 * flushed onto pages of their own first. Audio is then fed in chunks of up to 1024 frames, and
 * after each chunk drain passes finished blocks through analysis and bitrate management into
 * pages. A final empty write marks the end of the stream before the last pages are flushed.
 * writeOggTone supplies a 440 Hz sine at amplitude 0.3 on every channel.
 */
#include "tools/MediaWriters/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qv::tools {

namespace {

void writePage(FILE* out, const ogg_page& page) {
    std::fwrite(page.header, 1, std::size_t(page.header_len), out);
    std::fwrite(page.body, 1, std::size_t(page.body_len), out);
}

}  // namespace

void writeOgg(const std::string& path, int channels, int rate, double seconds, const SoundFunction& sound) {
    // The file is closed on every exit, including the throws.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) throw std::runtime_error("cannot write " + path);
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable bitrate at quality 0.3; on refusal only info has been set up, so only info is
    // cleared.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbisenc refuses " + std::to_string(channels) + " channels at " +
                                 std::to_string(rate) + " Hz");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) writePage(out.get(), page);

    // Example: 2.5 s at 44100 Hz gives 110250 frames, sent as 107 chunks of 1024 and one of 682.
    const long frames = long(std::lround(seconds * rate));
    long done = 0;
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) writePage(out.get(), page);
            }
        }
    };
    while (done < frames) {
        const long chunk = std::min(1024L, frames - done);
        // One buffer per channel; sound gets the channel and the sample's time in seconds.
        float** buffer = vorbis_analysis_buffer(&dsp, int(chunk));
        for (long i = 0; i < chunk; ++i)
            for (int c = 0; c < channels; ++c) buffer[c][i] = sound(c, double(done + i) / rate);
        vorbis_analysis_wrote(&dsp, int(chunk));
        drain();
        done += chunk;
    }
    // Writing zero frames marks the end, so the last blocks and the end-of-stream page come out in
    // the drain that follows.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) writePage(out.get(), page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Write errors are checked only once, at the end; the file may already hold part of the
    // stream.
    if (std::ferror(out.get())) throw std::runtime_error("cannot write " + path);
}

void writeOggTone(const std::string& path, int channels, int rate, double seconds) {
    writeOgg(path, channels, rate, seconds,
             [](int, double t) { return 0.3f * float(std::sin(2.0 * M_PI * 440.0 * t)); });
}

}  // namespace qv::tools
