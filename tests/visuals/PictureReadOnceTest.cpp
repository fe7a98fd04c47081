// A picture's file is read once, within its bound, and the check and the
// codec both take those bytes: a file rewritten between the two is decoded
// as it was judged, and a file larger than the bound is refused unread.
#include "PluginPictures.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/PictureFile.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/TextureWriters/PictureWriters.h"

#include <Ogre.h>
#include <OgreCodec.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace picturereadonce {

using qv::tools::PictureBytes;

void usePictureCheck() {
    qvtest::useStbiPlugin();
    qv::loader::installMediaStreamCheck();
}

// A BMP of 80 x 84 pixels (20 KB, past a file stream's first buffer) whose
// header a thread rewrites in a loop to claim 1000 x 1000 pixels (3 MB of
// rows, which the check refuses) and back, while the game loads it: each
// load decodes the small picture or is refused, never the large one. Read
// twice (the check, then the codec from the file's start again), the large
// one was decoded within the first few loads.
TEST(PictureReadOnce, AFileRewrittenWhileItIsLoadedIsDecodedAsItsCheckJudgedIt) {
    usePictureCheck();
    static qvtest::IndexedTestFolder folder("qv-picture-read-once-");
    const std::string honest = qv::tools::bmp(80, 84);
    const std::string sides[2] = {honest.substr(18, 8), PictureBytes().le32(1000).le32(1000).bytes};
    folder.write("rewritten.bmp", honest);
    const int file = ::open((folder.path() + "/rewritten.bmp").c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        for (unsigned turn = 0; !stop; ++turn)
            if (::pwrite(file, sides[turn % 2].data(), 8, 18) != 8) break;
    });
    int small = 0, refused = 0, large = 0;
    testing::internal::CaptureStderr();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int load = 0; load < 2000 && large == 0 && std::chrono::steady_clock::now() < until; ++load) {
        Ogre::Image image;
        try {
            image.load("rewritten.bmp", "General");
            ++(image.getWidth() == 80 && image.getHeight() == 84 ? small : large);
        } catch (const Ogre::Exception&) {
            ++refused;
        }
    }
    stop = true;
    rewriter.join();
    ::close(file);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(large, 0) << "decoded past the check, of " << small + refused + large << " loads";
    // Both forms were met.
    EXPECT_GT(small, 0);
    EXPECT_GT(refused, 0);
    EXPECT_NE(said.find("Data error in rewritten.bmp: its BMP header claims 1000 x 1000 pixels, which take 3000054 "
                        "bytes at least, more than the 20214 bytes of the file; the picture is not loaded"),
              std::string::npos)
        << said;
}

// A stream of the size a file has, whose reads are counted.
class AnnouncedStream : public Ogre::DataStream {
public:
    explicit AnnouncedStream(std::size_t size) : Ogre::DataStream("announced") { mSize = size; }
    size_t read(void* buffer, size_t count) override {
        ++reads;
        count = std::min(count, mSize - mPosition);
        std::memset(buffer, 0, count);
        mPosition += count;
        return count;
    }
    void skip(long count) override { mPosition += std::size_t(count); }
    void seek(size_t position) override { mPosition = position; }
    size_t tell() const override { return mPosition; }
    bool eof() const override { return mPosition >= mSize; }
    void close() override {}
    std::size_t reads = 0;

private:
    std::size_t mPosition = 0;
};

// A picture's file larger than the bound is refused, said, before a byte of
// it is read.
TEST(PictureReadOnce, AFileLargerThanThePictureBoundIsRefusedUnread) {
    usePictureCheck();
    auto vast = std::make_shared<AnnouncedStream>(qv::loader::kMaxPictureFileBytes + 1);
    Ogre::DataStreamPtr stream = vast;
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_THROW(qv::loader::checkOpenedMedia("vast.bmp", stream), Ogre::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in vast.bmp: its file has 537919489 bytes, more than the 537919488 a picture's file may "
              "have; the picture is not loaded\n");
    EXPECT_EQ(vast->reads, 0u);
}

}  // namespace picturereadonce
