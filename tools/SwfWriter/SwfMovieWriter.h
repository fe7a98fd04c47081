#pragma once
// Whole movie files: the 8-byte header (FWS/CWS/GMV/CMV), the frame
// rectangle, rate and count, the ExporterInfo tag of GMV files, then tags.
#include "tools/SwfWriter/SwfTagWriter.h"

namespace qv { namespace swf {

enum class Signature { Fws, Cws, Gmv, Cmv };

class MovieWriter {
public:
    explicit MovieWriter(Signature sig = Signature::Fws, uint8_t version = 8);

    MovieWriter& SetFrameRect(const Rect& r) { frameRect_ = r; return *this; }
    MovieWriter& SetFrameRate(uint16_t rate88) { frameRate_ = rate88; return *this; }
    MovieWriter& SetFrameCount(uint16_t n) { frameCount_ = n; return *this; }
    MovieWriter& SetExporterInfo(const tags::ExporterInfo& info) { exporter_ = info; return *this; }
    // GMV files get their ExporterInfo tag first unless this is turned off.
    MovieWriter& WriteExporterInfo(bool on) { writeExporter_ = on; return *this; }
    // Writes this value into the header's file length instead of the real one.
    MovieWriter& OverrideFileLength(uint32_t len) { lengthOverride_ = len; hasOverride_ = true; return *this; }

    TagList& Tags() { return tags_; }
    MovieWriter& Add(uint16_t code, const Bytes& body = {}, bool forceLong = false) {
        tags_.Add(code, body, forceLong);
        return *this;
    }
    MovieWriter& ShowFrame() { tags_.ShowFrame(); return *this; }
    MovieWriter& End() { tags_.End(); return *this; }

    // The uncompressed body (rectangle onwards) and the finished file.
    Bytes Body() const;
    Bytes Build() const;

private:
    Signature sig_;
    uint8_t version_;
    Rect frameRect_{0, 11000, 0, 8000};
    uint16_t frameRate_ = 24 << 8;
    uint16_t frameCount_ = 1;
    tags::ExporterInfo exporter_;
    bool writeExporter_ = true;
    bool hasOverride_ = false;
    uint32_t lengthOverride_ = 0;
    TagList tags_;
};

bool WriteFile(const std::string& path, const Bytes& bytes);

}}  // namespace qv::swf
