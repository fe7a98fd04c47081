// Shared set-up of the loader tests: a temporary folder of movies written by
// the SWF writer, a loader over system files and a log that keeps messages.
#pragma once

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GStd.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Keeps every logged message with its code, behind a mutex so that any thread that logs adds to
// one shared list. Contains matches on part of the text, and All joins the texts for failure
// output.
class CapturingLog : public GMvLog
{
public:
    struct Message { unsigned Code; std::string Text; };

    void LogMessageVarg(unsigned code, const char* fmt, va_list args) override
    {
        // The text is formatted before the lock is taken, so the lock covers only the append.
        char buffer[2048];
        G_vsprintf(buffer, sizeof(buffer), fmt, args);
        std::lock_guard<std::mutex> lock(Mutex);
        Messages.push_back({code, buffer});
    }
    // A code of 0 matches any code. For example, Contains("opener failure", 0x10) needs both the
    // text and code 0x10 on the same message.
    bool Contains(const std::string& text, unsigned code = 0) const
    {
        std::lock_guard<std::mutex> lock(Mutex);
        for (const auto& m : Messages)
            if (m.Text.find(text) != std::string::npos && (code == 0 || m.Code == code))
                return true;
        return false;
    }
    // The texts are joined with no separator; the loader's own messages end in newlines where they
    // have them.
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(Mutex);
        std::string s;
        for (const auto& m : Messages)
            s += m.Text;
        return s;
    }
    mutable std::mutex Mutex;
    std::vector<Message> Messages;
};

// Counts what the loader opens and reads.
class CountingOpener : public GMvFileOpener
{
public:
    // The URL is recorded before the throw check, so a URL whose open throws still shows up in
    // Opened. An empty ThrowOn never throws; otherwise the real file open happens in the base
    // OpenFile.
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Opened.push_back(url);
        }
        if (ThrowOn.size() && std::string(url).find(ThrowOn) != std::string::npos)
            throw std::runtime_error("opener failure");
        return GMvFileOpener::OpenFile(url);
    }
    // Matches by suffix, so "b.swf" finds "/tmp/gmvloaderX/b.swf" without the test knowing the
    // temporary folder.
    bool WasOpened(const std::string& tail) const
    {
        std::lock_guard<std::mutex> lock(Mutex);
        for (const auto& u : Opened)
            if (u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }
    mutable std::mutex Mutex;
    std::vector<std::string> Opened;
    std::string ThrowOn;
};

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in this local array; Dir copies the result before the array
        // goes out of scope.
        char tmpl[] = "/tmp/gmvloaderXXXXXX";
        Dir = mkdtemp(tmpl);
        Opener = GPtr<CountingOpener>::Adopt(new CountingOpener());
        Zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
        Jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
        Log = GPtr<CapturingLog>::Adopt(new CapturingLog());
        Creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
        // The supports, log and image creator are made first because MakeLoader hands them to the
        // new loader.
        MakeLoader();
    }
    void TearDown() override
    {
        // The loader is released before its folder is deleted.
        Loader.reset();
        std::string cmd = "rm -rf '" + Dir + "'";
        (void)std::system(cmd.c_str());
    }
    void MakeLoader(bool withZlib = true)
    {
        // Passing false gives the loader a null zlib support. The log and image creator are set
        // again because they are states of this loader object.
        Loader.reset(new GMvLoader(Opener, withZlib ? Zlib.GetPtr() : nullptr, Jpeg));
        Loader->SetState(GMvState::State_Log, Log);
        Loader->SetState(GMvState::State_ImageCreator, Creator);
    }
    std::string Write(const std::string& name, const qv::swf::Bytes& bytes)
    {
        std::string path = Dir + "/" + name;
        EXPECT_TRUE(qv::swf::WriteFile(path, bytes));
        return path;
    }
    GPtr<GMvMovieDefImpl> Load(const std::string& path, UInt32 flags = GMvLoader::LoadWaitCompletion)
    {
        // Adopt takes over the reference that CreateMovie returns. The default flags wait for
        // completion, so the definition is fully loaded when it comes back.
        return GPtr<GMvMovieDefImpl>::Adopt(Loader->CreateMovie(path.c_str(), flags));
    }
    // The resource bound or defined for an id (null when none).
    static GMvResource* Resource(GMvMovieDefImpl* def, int id)
    {
        // The id is first turned into a handle through the load data, then resolved through the
        // bind data; an unknown id gives null.
        GMvResourceHandle h;
        if (!def->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&h, id))
            return nullptr;
        GMvResourceBindData pair;
        def->GetBindData()->ResolveResource(&pair, h);
        GMvResource* res = pair.pResource;
        if (res)
            res->Release();  // the definition keeps it
        return res;
    }
    static GImage* ImageOf(GMvMovieDefImpl* def, int id)
    {
        GMvResource* res = Resource(def, id);
        // Only the high byte of the type code is compared, so any image subtype counts as
        // RT_Image.
        if (!res || (res->GetResourceTypeCode() & 0xFF00) != GMvResource::RT_Image)
            return nullptr;
        return static_cast<GMvImageResource*>(res)->GetImage();
    }

    std::string Dir;
    GPtr<CountingOpener> Opener;
    GPtr<GMvZlibSupport> Zlib;
    GPtr<GMvJpegSupport> Jpeg;
    GPtr<CapturingLog> Log;
    GPtr<GMvImageCreator> Creator;
    std::unique_ptr<GMvLoader> Loader;
};

inline qv::swf::MovieWriter OneFrameMovie(qv::swf::Signature sig = qv::swf::Signature::Fws)
{
    // The movie is version 8 with one frame; callers add their tags, ShowFrame and End.
    qv::swf::MovieWriter m(sig, 8);
    m.SetFrameCount(1);
    return m;
}
