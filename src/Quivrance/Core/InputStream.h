#pragma once
#include <OGRE/OgreDataStream.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ReferenceCounted.h"

namespace qv::core {

// The engine's read-only byte source. Readers drain it with one readAll into
// a string (binary-safe: its length is the byte count, NUL bytes included)
// and hand that to TinyXML or the Lua loader.
class Stream : public ReferenceCounted<Stream> {
public:
    // Delivers the next length bytes into buffer; no result.
    virtual void read(void* buffer, uint32_t length) = 0;
    // The bytes not yet read.
    virtual std::string readAll() = 0;
    // The file the bytes come from, as a data error names it; empty for
    // bytes held in memory.
    virtual std::string sourceName() const { return std::string(); }
};

// A stream over a file found through OGRE's resource groups (zip entries
// included). Holds one use of OGRE's stream until it is deleted.
class OgreStream : public Stream {
public:
    explicit OgreStream(Ogre::DataStreamPtr stream);

    void read(void* buffer, uint32_t length) override;
    // The string holds exactly the bytes OGRE delivered, even when it
    // delivers fewer than it announced. A read that fails (a zip entry
    // found damaged) throws qv::platform::DataFileRefused naming the file
    // and why, as memory running out does.
    std::string readAll() override;
    // OGRE's name of the stream: the file's path in its resource location.
    std::string sourceName() const override;

private:
    Ogre::DataStreamPtr stream;
};

// A stream over a text already held in memory (the editor's replies).
class DataManagerStream : public Stream {
public:
    explicit DataManagerStream(const std::string& text);

    // Copies at most the bytes that remain; asking for more delivers what is
    // left and zero-fills the rest of the request.
    void read(void* buffer, uint32_t length) override;
    // The whole text, whatever was read before.
    std::string readAll() override;

private:
    int32_t remaining;
    std::string text;
};

// A stream over a file of the local file system. A path that cannot be read as
// a regular file (missing, unreadable, a folder, past the bound of its kind:
// Platform/Files/DataSizeBounds.h) gives an empty stream (isOpen false,
// failure() says why), so no call ever touches a null file and a folder
// never passes for a huge file.
class FileSystemStream : public Stream {
public:
    FileSystemStream(const std::string& path, qv::platform::DataKind kind);
    ~FileSystemStream() override;

    // Reads with fread and lowers the remaining count by the length asked
    // for; bytes past the end of the file are zero-filled.
    void read(void* buffer, uint32_t length) override;
    // The bytes that remain, read at once; exactly as many as fread
    // delivered. Empty afterwards. Memory running out for them throws
    // qv::platform::DataFileRefused naming the path.
    std::string readAll() override;

    bool isOpen() const { return file != nullptr; }
    // Why the file is not open ("" when it is), e.g. "Is a directory".
    const std::string& failure() const { return failureText; }

private:
    std::string path;
    FILE* file = nullptr;
    std::string failureText;
    int32_t remaining = 0;
};

}  // namespace qv::core
