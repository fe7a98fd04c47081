#pragma once
// The stream OGRE's mesh and skeleton serializers read a file from. They
// read each value by the size its record gives and take it whether or not
// the file held it: a read of fewer bytes than asked leaves the rest of the
// value as it lay in memory, never filled, and OGRE builds on it (a skip
// past the end fails its assert). Here such a read is a damaged file: the
// bytes the file lacks are zeros, the data error "OGRE's reading of the
// mesh runs past the end of its file at byte N ...; the mesh is not
// loaded" names the file, and the reading is stopped by an Ogre::Exception
// (its load fails as for any damaged file).
//
// OGRE reads a chunk's header (a 16-bit id, then a 32-bit length) wherever
// the file may go on and only then looks whether it ended: every file's
// reading ends with one such header read at its end, and a file whose last
// bytes are a header cut short ends its reading there, OGRE's loops stopped
// by the end they find (the checks say what that leaves out), the loop of
// the file's chunks reading one more header at the end. So a 2-byte read
// and the 4-byte read right after it may come short, and such pairs alone
// may follow; so may the pieces OGRE reads a line (a name) in, up to its
// newline or the file's end, but for a line it starts at the end (never
// one that OGRE's loops expect: they stop at the end before a record). A
// record whose last two values are such numbers (a bone assignment's bone
// and weight, a pose reference), cut there, reads like such a header and
// is not told from one here: it gets zeros where the file ends (the mesh
// walk refuses records cut short, those with the rest).
//
// installBoundedMeshReading has OGRE import every mesh it loads from such a
// stream (OGRE copies the stream it opens into its own before it reads);
// checkOpenedMedia hands it one for each skeleton.

#include <OgreDataStream.h>

#include <cstddef>
#include <string>

namespace qv::loader {

class BoundedMediaStream : public Ogre::DataStream {
public:
    // `name` is the stream's own; the data error names `file`, a `kind`
    // such as "mesh" or "skeleton".
    BoundedMediaStream(const std::string& name, std::string bytes, std::string file, std::string kind);

    size_t read(void* buf, size_t count) override;
    Ogre::String getLine(bool trimAfter = true) override;
    size_t readLine(char* buf, size_t maxCount, const Ogre::String& delim = "\n") override;
    size_t skipLine(const Ogre::String& delim = "\n") override;
    void skip(long count) override;
    void seek(size_t pos) override;
    size_t tell() const override { return mPosition; }
    bool eof() const override { return mPosition >= mBytes.size(); }
    void close() override {}

private:
    // Whether a read of `count` bytes from `start` that the file cannot fill
    // is one of a chunk header's; the next reads are judged by it.
    bool mayComeShort(std::size_t start, std::size_t count);
    // Refuses a line started at the end or where a chunk's length is due.
    void startLine();
    [[noreturn]] void refuse(const std::string& problem);

    std::string mBytes;
    std::string mFile;
    std::string mKind;
    std::size_t mPosition = 0;
    // Lines are read in pieces that come short at their end, as OGRE's own
    // line reading asks.
    bool mReadingLine = false;
    // The size of the last read and where it ended, and whether a chunk's
    // id came short, its length to be read next.
    std::size_t mLastCount = 0;
    std::size_t mLastEnd = 0;
    bool mLengthDue = false;
};

// Replaces OGRE's mesh codec by one that imports the mesh from a
// BoundedMediaStream of the bytes OGRE read, with the serializer listener
// OGRE's codec gives. Installed again once OGRE made its codec anew.
void installBoundedMeshReading();

}  // namespace qv::loader
