#include "OgreChanges/PictureCodecs.h"

#include <OgreException.h>
#include <OgreImage.h>
#include <OgreImageCodec.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "OgreChanges/JpegDecoding.h"
#include "OgreChanges/PictureBlocks.h"
#include "OgreChanges/PictureContent.h"
#include "OgreChanges/PngDecoding.h"

namespace qv::ogre {

namespace {

PictureDataReport pictureReport = nullptr;

// The names streams were opened by, while the streams live.
class PictureStreamNames {
public:
    void name(const Ogre::DataStreamPtr& stream, const std::string& name) {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mNames.size() >= mPruneAt) {
            for (auto entry = mNames.begin(); entry != mNames.end();)
                entry = entry->second.stream.expired() ? mNames.erase(entry) : std::next(entry);
            mPruneAt = std::max<std::size_t>(64, 2 * mNames.size());
        }
        mNames[stream.get()] = {stream, name};
    }
    std::string of(const Ogre::DataStreamPtr& stream) {
        const std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mNames.find(stream.get());
        if (found != mNames.end() && found->second.stream.lock() == stream) return found->second.name;
        return stream->getName();
    }

private:
    struct Named {
        std::weak_ptr<Ogre::DataStream> stream;
        std::string name;
    };
    std::mutex mMutex;
    std::unordered_map<const Ogre::DataStream*, Named> mNames;
    std::size_t mPruneAt = 64;
};

PictureStreamNames& streamNames() {
    static PictureStreamNames names;
    return names;
}

void say(const std::string& file, const std::string& message) {
    if (pictureReport) pictureReport(file, message);
}

std::string warningText(const DecodedPicture& picture, PictureContent content) {
    return std::string(content == PictureContent::Png ? "the PNG" : "the JPEG") + " decoder warns: " +
           picture.firstWarning +
           (picture.warnings > 1 ? " (" + std::to_string(picture.warnings) + " warnings in all)" : std::string()) +
           "; the picture is loaded as the decoder read it";
}

// One of the names the STBI plug-in took: PNG and JPEG content to the
// libraries, the rest to the plug-in's codec of the name (if any).
class LibraryPictureCodec : public Ogre::ImageCodec {
public:
    LibraryPictureCodec(const std::string& type, Ogre::Codec* pluginCodec) : mType(type), mPluginCodec(pluginCodec) {}

    using Ogre::ImageCodec::decode;
    using Ogre::ImageCodec::encode;
    using Ogre::ImageCodec::encodeToFile;

    void decode(const Ogre::DataStreamPtr& input, const Ogre::Any& output) const override {
        PictureBlocks blocks(*input);
        const PictureContent content = pictureContentOf(blocks.data(), blocks.size());
        if (content == PictureContent::Other) {
            if (!mPluginCodec)
                OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, input->getName() + ": neither a PNG nor a JPEG picture",
                            "qv::ogre::LibraryPictureCodec::decode");
            blocks.rewound();
            // Its refusal names no file and reaches OGRE's log alone: said
            // here, as the libraries' are, so the game maker learns why.
            try {
                return mPluginCodec->decode(input, output);
            } catch (const Ogre::Exception& refusal) {
                say(streamNames().of(input),
                    "the STBI plug-in refuses it (" + refusal.getDescription() + "); the picture is not loaded");
                throw;
            }
        }
        const std::string file = streamNames().of(input);
        DecodedPicture picture;
        try {
            picture = content == PictureContent::Png ? decodePng(blocks) : decodeJpeg(blocks);
        } catch (const PictureDataError& error) {
            say(file, std::string(error.what()) + "; the picture is not loaded");
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, file + ": " + error.what(),
                        "qv::ogre::LibraryPictureCodec::decode");
        }
        if (picture.warnings > 0) say(file, warningText(picture, content));
        Ogre::any_cast<Ogre::Image*>(output)->loadDynamicImage(reinterpret_cast<Ogre::uchar*>(picture.pixels.get()),
                                                                picture.width, picture.height, 1, picture.format, true);
        picture.pixels.release();  // the image's now
    }

    Ogre::DataStreamPtr encode(const Ogre::Any& input) const override {
        return mPluginCodec ? mPluginCodec->encode(input) : Ogre::ImageCodec::encode(input);
    }
    void encodeToFile(const Ogre::Any& input, const Ogre::String& outFileName) const override {
        mPluginCodec ? mPluginCodec->encodeToFile(input, outFileName) : Ogre::ImageCodec::encodeToFile(input, outFileName);
    }

    Ogre::String getType() const override { return mType; }

    // PNG content for the name png, JPEG content for jpg and jpeg: so a
    // file named without an extension reaches the libraries.
    Ogre::String magicNumberToFileExt(const char* magic, size_t maxbytes) const override {
        const PictureContent content = pictureContentOf(magic, maxbytes);
        const bool png = mType == "png", jpeg = mType == "jpg" || mType == "jpeg";
        return (content == PictureContent::Png && png) || (content == PictureContent::Jpeg && jpeg) ? mType
                                                                                                    : Ogre::String();
    }

private:
    std::string mType;
    Ogre::Codec* mPluginCodec;
};

// The names the STBI plug-in registers; of them, the libraries' own.
const char* const kPluginTypes[] = {"jpeg", "jpg", "png", "bmp", "psd", "tga", "gif", "pic", "ppm", "pgm", "hdr"};
bool isLibraryType(const std::string& type) { return type == "png" || type == "jpg" || type == "jpeg"; }

// OGRE's registry points at the codecs to the process's end: they are never
// destroyed (nor, through them, the plug-in's codecs they keep, which the
// registry no longer holds).
std::vector<std::unique_ptr<LibraryPictureCodec>>& madeCodecs() {
    static auto* codecs = new std::vector<std::unique_ptr<LibraryPictureCodec>>();
    return *codecs;
}

}  // namespace

void usePictureLibraries(PictureDataReport report) {
    pictureReport = report;
    for (const char* type : kPluginTypes) {
        Ogre::Codec* registered = Ogre::Codec::isCodecRegistered(type) ? Ogre::Codec::getCodec(type) : nullptr;
        if (dynamic_cast<LibraryPictureCodec*>(registered) || (!registered && !isLibraryType(type))) continue;
        auto codec = std::make_unique<LibraryPictureCodec>(type, registered);
        if (registered) Ogre::Codec::unregisterCodec(registered);
        Ogre::Codec::registerCodec(codec.get());
        madeCodecs().push_back(std::move(codec));
    }
}

void namePictureStream(const Ogre::DataStreamPtr& stream, const std::string& name) {
    if (stream) streamNames().name(stream, name);
}

}  // namespace qv::ogre
