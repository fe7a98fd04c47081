// Time per frame of a movie of 1000 clips whose two-frame timelines each run
// a short script every frame (count up a member, move the clip), against the
// same movie with its scripts stripped: what the scripts and their queue
// cost on top of advancing the display lists.
#include "BenchMoviePlayer.h"
#include "bench/common/PairedRuns.h"

#include <cstdio>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    qvbench::PairedRuns runs(argc, argv, "Advancing 1000 clips: scripted frames against the scripts stripped");
    BenchMoviePlayer player("gmv_clip_bench");
    GPtr<GMvMovieRoot> scripted = player.Play("scripted.swf", ClipMovie(true));
    GPtr<GMvMovieRoot> stripped = player.Play("stripped.swf", ClipMovie(false));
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
