#pragma once
// A stream just opened whose first bytes are read to be judged (the mark a
// picture codec is picked by) and held: whoever reads the stream afterwards
// reads those bytes again from memory, then the rest of the file from the
// same opened stream, read no further than the head until then. A file
// rewritten since it was judged shows its reader the head that was judged,
// not its start read anew. Reads, skips and seeks go anywhere in the file,
// as the stream's own do (a sound's decoder seeks through it).

#include <OgreDataStream.h>

#include <cstddef>
#include <string>

namespace qv::loader {

class HeldHeadStream : public Ogre::DataStream {
public:
    // Reads up to `headBytes` from the start of `opened`, which it then
    // owns; it is named and sized as `opened`.
    HeldHeadStream(Ogre::DataStreamPtr opened, std::size_t headBytes);

    // The bytes read: fewer than asked only for a file as short.
    const std::string& head() const { return mHead; }

    size_t read(void* buffer, size_t count) override;
    void skip(long count) override;
    void seek(size_t position) override;
    size_t tell() const override { return mPosition; }
    bool eof() const override;
    void close() override;

private:
    std::string mHead;
    // Stands at the head's end while the position is within the head (it
    // is not moved for reads of the head), else at the position.
    Ogre::DataStreamPtr mRest;
    std::size_t mPosition = 0;
};

}  // namespace qv::loader
