// Shared set-up of the player tests: movies written by the SWF writer into a
// temporary folder, loaded by a loader with a log that keeps its messages,
// and instantiated as movie roots.
#pragma once

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Player/GMvSprite.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Stores every log message with its code, so tests can search the loader's and the scripts' output
// after a run.
class KeepingLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned code, const char* fmt, va_list args) override
    {
        char buffer[2048];
        // The message is formatted into a fixed 2048-byte buffer before it is stored as a string.
        G_vsprintf(buffer, sizeof(buffer), fmt, args);
        Messages.push_back({code, buffer});
    }
    // Matches any message that contains `text` as a substring. A `code` of 0 accepts every code,
    // so Contains("x") finds "x" in any message, while Contains("x", c) finds it only under code
    // c.
    bool Contains(const std::string& text, unsigned code = 0) const
    {
        for (const auto& m : Messages)
            if (m.second.find(text) != std::string::npos && (code == 0 || m.first == code))
                return true;
        return false;
    }
    // Joins the messages with no separator added; used as the failure text of expectations.
    std::string All() const
    {
        std::string s;
        for (const auto& m : Messages)
            s += m.second;
        return s;
    }
    std::vector<std::pair<unsigned, std::string>> Messages;
};

// A plain font of one glyph, a box, for the code 'a'.
inline qv::swf::FontDesc OneGlyphFont(const char* name = "Face")
{
    qv::swf::FontDesc font;
    font.name = name;
    font.glyphs.resize(1);
    font.glyphs[0].Box(0, -700, 500, 0);
    font.codes = {'a'};
    font.advances = {560};
    font.ascent = 800;
    font.descent = 200;
    return font;
}

class PlayerTest : public ::testing::Test
{
protected:
    // The runtime is registered before the loader exists. mkdtemp replaces the XXXXXX in the
    // writable array with a fresh folder name, and Dir keeps that name. The loader gets file, zlib
    // and JPEG support, then the keeping log and an image creator as states, so its messages reach
    // Log.
    void SetUp() override
    {
        GMv_RegisterRuntime();
        char tmpl[] = "/tmp/gmvplayerXXXXXX";
        Dir = mkdtemp(tmpl);
        Log = GPtr<KeepingLog>::Adopt(new KeepingLog());
        GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
        GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
        GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
        GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
        Loader.reset(new GMvLoader(opener, zlib, jpeg));
        Loader->SetState(GMvState::State_Log, Log);
        Loader->SetState(GMvState::State_ImageCreator, creator);
    }
    // The loader is released first. Then the temporary folder is removed by a shell command, along
    // with every movie written into it.
    void TearDown() override
    {
        Loader.reset();
        std::string cmd = "rm -rf '" + Dir + "'";
        (void)std::system(cmd.c_str());
    }

    // A failed write only records a test failure, and loading still goes ahead. The result may be
    // null.
    GPtr<GMvMovieDefImpl> Load(const std::string& name, const qv::swf::Bytes& bytes)
    {
        std::string path = Dir + "/" + name;
        EXPECT_TRUE(qv::swf::WriteFile(path, bytes));
        return GPtr<GMvMovieDefImpl>::Adopt(Loader->CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion));
    }
    // If loading fails, the failure shows every log message and null is returned, so callers must
    // check before use.
    GPtr<GMvMovieRoot> Play(const std::string& name, const qv::swf::MovieWriter& m)
    {
        GPtr<GMvMovieDefImpl> def = Load(name, m.Build());
        EXPECT_TRUE(def) << Log->All();
        if (!def)
            return nullptr;
        return GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    }
    // A movie at `fps` frames a second with `frames` frames (tags added by the caller).
    static qv::swf::MovieWriter Movie(uint16_t frames, uint16_t fps = 12)
    {
        qv::swf::MovieWriter m(qv::swf::Signature::Fws, 8);
        // The frame rate is 8.8 fixed point: 12 becomes 12 << 8 = 3072.
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(uint16_t(fps << 8)).SetFrameCount(frames);
        return m;
    }
    // Ids of level 0's display list in depth order, as "depth:id" pairs.
    static std::string Layout(const GMvSprite* s)
    {
        std::string out;
        const GMvDisplayList& list = s->GetDisplayList();
        // Entries follow the list's index order, so two characters might read "1:2 3:5".
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            if (i)
                out += " ";
            out += std::to_string(list.GetCharacter(i)->GetDepth()) + ":" +
                   std::to_string(list.GetCharacter(i)->GetId());
        }
        return out;
    }

    // What the movie's scripts traced, in order.
    std::string Traces() const
    {
        std::string t;
        // Only script messages are kept, joined with no separator added.
        for (const auto& msg : Log->Messages)
            if (msg.first == GMvLog::Log_ScriptMessage)
                t += msg.second;
        return t;
    }

    // The temporary folder made in SetUp, removed in TearDown.
    std::string Dir;
    GPtr<KeepingLog> Log;
    std::unique_ptr<GMvLoader> Loader;
};
