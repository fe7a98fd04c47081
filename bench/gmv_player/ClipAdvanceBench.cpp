// Time per frame of a movie of 1000 clips whose two-frame timelines each run
// a short script every frame (count up a member, move the clip), against the
// same movie with its scripts stripped: what the scripts and their queue
// cost on top of advancing the display lists.
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "bench/common/PairedRuns.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace qv::swf;

namespace {

const int ClipCount = 1000;
const int FramesPerRun = 20;

Bytes ClipMovie(bool scripted)
{
    // n = n + 1; _x = n % 100;
    ActionAssembler a;
    a.Push({ActionAssembler::Value::Str("n"), ActionAssembler::Value::Str("n")}).Op(aGetVariable);
    a.Push({ActionAssembler::Value::Int(1)}).Op(aAdd2).Op(aSetVariable);
    a.Push({ActionAssembler::Value::Str("_x"), ActionAssembler::Value::Str("n")}).Op(aGetVariable);
    a.Push({ActionAssembler::Value::Int(100)}).Op(0x3F).Op(aSetVariable);  // Modulo
    Bytes script = a.End().Finish();

    TagList clip;
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 1));
    for (int frame = 0; frame < 2; ++frame) {
        if (scripted)
            clip.Add(kDoAction, tags::DoAction(script));
        clip.ShowFrame();
    }
    clip.End();

    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 200, 0, 200}, 0, 0, 255));
    m.Add(kDefineSprite, tags::DefineSprite(2, 2, clip));
    for (int i = 1; i <= ClipCount; ++i)
        m.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(i), 2));
    m.ShowFrame().End();
    return m.Build();
}

GPtr<GMvMovieRoot> Instantiate(GMvLoader& loader, const std::string& path, bool scripted)
{
    if (!WriteFile(path, ClipMovie(scripted)))
        return nullptr;
    GPtr<GMvMovieDefImpl> def =
        GPtr<GMvMovieDefImpl>::Adopt(loader.CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion));
    if (!def)
        return nullptr;
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    if (root)
        root->Advance(0, 0);
    return root;
}

}  // namespace

int main(int argc, char** argv)
{
    qvbench::PairedRuns runs(argc, argv, "Advancing 1000 clips: scripted frames against the scripts stripped");
    GMv_RegisterRuntime();
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GMvLoader loader(opener, zlib, jpeg);
    // Script output and errors are not what is measured.
    loader.SetState(GMvState::State_Log, GPtr<GMvLog>::Adopt(new GMvLog()));

    const std::string dir = "/tmp/gmv_clip_bench_" + std::to_string(getpid());
    std::string mkdir = "mkdir -p '" + dir + "'";
    if (std::system(mkdir.c_str()) != 0)
        return 1;
    GPtr<GMvMovieRoot> scripted = Instantiate(loader, dir + "/scripted.swf", true);
    GPtr<GMvMovieRoot> stripped = Instantiate(loader, dir + "/stripped.swf", false);
    std::string rm = "rm -rf '" + dir + "'";
    (void)std::system(rm.c_str());
    if (!scripted || !stripped) {
        std::fprintf(stderr, "gmv_clip_bench: the benchmark movies did not load\n");
        return 1;
    }
    auto advance = [](GMvMovieRoot* root) {
        for (int i = 0; i < FramesPerRun; ++i)
            root->Advance(root->GetFrameTime(), 0);
    };
    qvbench::RowResult row = runs.compare(
        "advance 20 frames, 1000 clips", [&] { advance(scripted); }, [&] { advance(stripped); },
        qvbench::Clock::ThreadCpu);
    if (!row.ratios.empty()) {
        char text[160];
        std::snprintf(text, sizeof(text), "per frame: %.3f ms scripted, %.3f ms stripped",
                      row.ours.median() * 1000 / FramesPerRun, row.reference.median() * 1000 / FramesPerRun);
        runs.note(text);
    }
    return runs.finish();
}
