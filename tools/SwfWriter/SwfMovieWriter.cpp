/*
 * Assembles a movie file. Body writes the frame rectangle, rate and count, then the ExporterInfo
 * tag for GMV and CMV signatures when enabled, then the collected tags. Build prefixes the
 * signature, version and length, and zlib-compresses the body for CWS and CMV.
 */
#include "tools/SwfWriter/SwfMovieWriter.h"

#include <cstdio>

namespace qv { namespace swf {

MovieWriter::MovieWriter(Signature sig, uint8_t version) : sig_(sig), version_(version) {}

Bytes MovieWriter::Body() const {
    BitWriter w;
    w.WriteRect(frameRect_);
    w.U16(frameRate_);
    w.U16(frameCount_);
    bool gmv = sig_ == Signature::Gmv || sig_ == Signature::Cmv;
    if (gmv && writeExporter_) w.Append(Tag(kExporterInfo, tags::ExporterInfoBody(exporter_)));
    w.Append(tags_.Data());
    return w.Take();
}

Bytes MovieWriter::Build() const {
    static const char* const kSignatures[] = {"FWS", "CWS", "GMV", "CMV"};
    Bytes body = Body();
    BitWriter w;
    // Indexed by the Signature enum's value, so the array order must match the enum order.
    w.Append(kSignatures[static_cast<int>(sig_)], 3);
    w.U8(version_);
    // The length counts the 8-byte header plus the uncompressed body, even when the body is stored
    // compressed.
    w.U32(hasOverride_ ? lengthOverride_ : static_cast<uint32_t>(body.size() + 8));
    if (sig_ == Signature::Cws || sig_ == Signature::Cmv)
        w.Append(ZlibCompress(body));
    else
        w.Append(body);
    return w.Take();
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector's data() may be null, which fwrite must not be given.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}}  // namespace qv::swf
