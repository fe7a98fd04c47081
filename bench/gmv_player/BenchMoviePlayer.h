// The movies of a player benchmark, written into a temporary folder (gone
// with the player), loaded whole by a loader whose log keeps quiet (what
// the scripts trace is not what is measured), and instantiated with their
// first frame run.
#pragma once

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

class BenchMoviePlayer
{
public:
    explicit BenchMoviePlayer(const std::string& program) : Dir("/tmp/" + program + "_" + std::to_string(getpid()))
    {
        GMv_RegisterRuntime();
        GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
        GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
        GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
        Loader.reset(new GMvLoader(opener, zlib, jpeg));
        Loader->SetState(GMvState::State_Log, GPtr<GMvLog>::Adopt(new GMvLog()));
        const std::string mkdir = "mkdir -p '" + Dir + "'";
        Made = std::system(mkdir.c_str()) == 0;
    }
    ~BenchMoviePlayer()
    {
        const std::string rm = "rm -rf '" + Dir + "'";
        (void)std::system(rm.c_str());
    }

    // Null when the folder could not be made or the movie does not load.
    GPtr<GMvMovieRoot> Play(const std::string& fileName, const qv::swf::Bytes& movie)
    {
        const std::string path = Dir + "/" + fileName;
        if (!Made || !qv::swf::WriteFile(path, movie))
            return nullptr;
        GPtr<GMvMovieDefImpl> def =
            GPtr<GMvMovieDefImpl>::Adopt(Loader->CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion));
        if (!def)
            return nullptr;
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        if (root)
            root->Advance(0, 0);
        return root;
    }

private:
    std::string Dir;
    bool Made = false;
    std::unique_ptr<GMvLoader> Loader;
};
