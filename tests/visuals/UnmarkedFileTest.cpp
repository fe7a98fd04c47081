// A file named without an extension whose first bytes are no picture codec's
// mark (a sound, a scene, a file an index names) is no picture: the media
// check hands it on streamed, read no further than its first bytes, which
// its reader reads again as they were judged, and no picture's bound holds
// it. (Such a file that is a picture is checked as one: PictureCodecsTest,
// TextureHeaderTest.)
#include "PluginPictures.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/PictureCodecChoice.h"
#include "Quivrance/Loader/Checks/PictureFile.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace unmarkedfile {

// Byte `at` of the files below: text of lines, no codec's mark.
char madeByte(std::size_t at) { return at % 61 == 60 ? '\n' : char('a' + (at * 7) % 26); }

// A file's stream whose bytes are made as they are read, counting them; a
// read of its start after the first gives `rewrittenStart` over it when one
// is given (the file was rewritten meanwhile).
class MadeFileStream : public Ogre::DataStream {
public:
    explicit MadeFileStream(std::size_t size, std::string rewrittenStart = "")
        : Ogre::DataStream("made"), mRewrittenStart(std::move(rewrittenStart)) {
        mSize = size;
    }
    size_t read(void* buffer, size_t count) override {
        count = std::min(count, mSize - std::min(mPosition, mSize));
        char* into = static_cast<char*>(buffer);
        const bool rewritten = mStartRead && !mRewrittenStart.empty();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = mPosition + i;
            into[i] = rewritten && at < mRewrittenStart.size() ? mRewrittenStart[at] : madeByte(at);
        }
        if (mPosition < qv::loader::kPictureMarkBytes && count > 0) mStartRead = true;
        mPosition += count;
        bytesRead += count;
        return count;
    }
    void skip(long count) override { mPosition = std::size_t(std::max(0LL, (long long)mPosition + count)); }
    void seek(size_t position) override { mPosition = std::min(position, mSize); }
    size_t tell() const override { return mPosition; }
    bool eof() const override { return mPosition >= mSize; }
    void close() override {}
    std::size_t bytesRead = 0;

private:
    std::string mRewrittenStart;
    std::size_t mPosition = 0;
    bool mStartRead = false;
};

// The stream the check hands on for the file `name`; nothing said.
Ogre::DataStreamPtr checked(const std::string& name, const std::shared_ptr<MadeFileStream>& file) {
    qvtest::useStbiPlugin();
    qv::loader::installMediaStreamCheck();
    Ogre::DataStreamPtr stream = file;
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(qv::loader::checkOpenedMedia(name, stream)) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    return stream;
}

std::string readOf(Ogre::DataStream& stream, std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(stream.read(&bytes[0], count));
    return bytes;
}

// What a reader does with a stream, as a sound's decoder and OGRE's readers
// do: reads, skips both ways, seeks from the start and the end, lines.
struct Step {
    enum Kind { Read, Skip, Seek, SeekFromEnd, Line } kind;
    long amount;
};

// Handed on unread: the file's stream, 200 KB of no picture, is read no
// further than its first bytes; its reader reads from it what a copy in
// memory gives, step by step across the held head and back. Before, it was
// read whole into memory as a picture's.
TEST(UnmarkedFile, IsHandedOnReadNoFurtherThanItsMark) {
    constexpr std::size_t kSize = 200000;
    auto file = std::make_shared<MadeFileStream>(kSize);
    Ogre::DataStreamPtr stream = checked("scene", file);
    ASSERT_TRUE(stream);
    EXPECT_LE(file->bytesRead, qv::loader::kPictureMarkBytes);
    EXPECT_EQ(stream->getName(), "made");
    EXPECT_EQ(stream->size(), kSize);

    std::string bytes(kSize, '\0');
    for (std::size_t at = 0; at < kSize; ++at) bytes[at] = madeByte(at);
    Ogre::MemoryDataStream copy(&bytes[0], kSize);
    const std::vector<Step> steps = {
        {Step::Read, 10},      {Step::Read, 100},    {Step::Skip, -50},    {Step::Read, 40},  {Step::Line, 0},
        {Step::Skip, -100},    {Step::Read, 5},      {Step::Seek, 31},     {Step::Read, 2},   {Step::Seek, 32},
        {Step::Read, 70000},   {Step::Seek, 5},      {Step::Skip, 90000},  {Step::Read, 16},  {Step::SeekFromEnd, -5},
        {Step::Read, 20},      {Step::Seek, 0},      {Step::Read, 32},     {Step::Read, 32},  {Step::Skip, 20},
        {Step::Seek, 12},      {Step::Skip, 40},     {Step::Read, 8},      {Step::Line, 0},   {Step::Seek, 0},
        {Step::Read, kSize},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::string read, readOfCopy;
        switch (step.kind) {
        case Step::Read:
            read = readOf(*stream, std::size_t(step.amount));
            readOfCopy = readOf(copy, std::size_t(step.amount));
            break;
        case Step::Skip:
            stream->skip(step.amount);
            copy.skip(step.amount);
            break;
        case Step::Seek:
            stream->seek(std::size_t(step.amount));
            copy.seek(std::size_t(step.amount));
            break;
        case Step::SeekFromEnd:
            stream->seek(std::size_t(long(stream->size()) + step.amount));
            copy.seek(std::size_t(long(copy.size()) + step.amount));
            break;
        case Step::Line:
            read = stream->getLine();
            readOfCopy = copy.getLine();
            break;
        }
        EXPECT_EQ(read, readOfCopy) << "step " << i;
        EXPECT_EQ(stream->tell(), copy.tell()) << "step " << i;
        EXPECT_EQ(stream->eof(), copy.eof()) << "step " << i;
    }
}

// No picture's bound holds it: a file of more bytes than a picture's may
// have (announced, made as read) is handed on, said nothing of, and read
// where its reader reads. Before, it was refused as a picture too large.
TEST(UnmarkedFile, PastThePictureBoundIsNotRefused) {
    const std::size_t size = std::size_t(qv::loader::kMaxPictureFileBytes) + 4096;
    auto file = std::make_shared<MadeFileStream>(size);
    Ogre::DataStreamPtr stream = checked("music", file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), size);
    stream->seek(size - 10);
    std::string end;
    for (std::size_t at = size - 10; at < size; ++at) end += madeByte(at);
    EXPECT_EQ(readOf(*stream, 64), end);
    EXPECT_TRUE(stream->eof());
    EXPECT_LE(file->bytesRead, qv::loader::kPictureMarkBytes + 10);
}

// The first bytes judged no picture are those its reader reads, however
// often it reads them: a file whose mark is rewritten to a DDS header's
// after the check read it (read again, OGRE would pick the DDS codec for a
// picture never checked) gives its reader the start first read.
TEST(UnmarkedFile, ItsReaderReadsTheFirstBytesAsTheyWereJudged) {
    const std::string rewritten = qv::tools::dds(65536, 65536, "DXT1", 84).substr(0, qv::loader::kPictureMarkBytes);
    qvtest::useStbiPlugin();
    ASSERT_EQ(qv::loader::pictureCodecOf("scene", rewritten), "dds");
    auto file = std::make_shared<MadeFileStream>(4096, rewritten);
    Ogre::DataStreamPtr stream = checked("scene", file);
    ASSERT_TRUE(stream);
    std::string start;
    for (std::size_t at = 0; at < 200; ++at) start += madeByte(at);
    EXPECT_EQ(readOf(*stream, 200), start);
    stream->seek(0);
    EXPECT_EQ(readOf(*stream, 200), start);
    stream->seek(1000);
    stream->seek(0);
    EXPECT_EQ(readOf(*stream, 200), start);
}

}  // namespace unmarkedfile
