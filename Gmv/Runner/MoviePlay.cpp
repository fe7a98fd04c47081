#include "Gmv/Runner/MoviePlay.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"

namespace {

unsigned CountCharacters(const GMvSprite* sprite)
{
    const GMvDisplayList& list = sprite->GetDisplayList();
    unsigned n = list.GetCount();
    for (unsigned i = 0; i < list.GetCount(); ++i)
        if (const GMvSprite* child = list.GetCharacter(i)->ToSprite())
            n += CountCharacters(child);
    return n;
}

void PrintFrame(std::FILE* out, unsigned shown, GMvMovieRoot* root)
{
    GMvSprite* level0 = root->GetLevel0Movie();
    if (!level0) {
        std::fprintf(out, "frame %u: no level 0\n", shown);
        return;
    }
    std::fprintf(out, "frame %u: timeline frame %u, %u on display list (%u with nested), actions not run %u\n", shown,
                 level0->GetCurrentFrame() + 1, level0->GetDisplayList().GetCount(), CountCharacters(level0),
                 root->GetDroppedActionCount());
}

}  // namespace

bool GMv_PlayMovie(std::FILE* out, GMvMovieDefImpl* def, unsigned frames)
{
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    if (!root)
        return false;
    // Without the script machine, queued actions are counted and dropped.
    float frameTime = root->GetFrameTime();
    for (unsigned shown = 1; shown <= frames; ++shown) {
        if (shown > 1)
            root->Advance(frameTime, 0);
        PrintFrame(out, shown, root);
    }
    GColor bg = root->GetBackgroundColor();
    std::fprintf(out, "background: #%02X%02X%02X\n", bg.GetRed(), bg.GetGreen(), bg.GetBlue());
    std::fprintf(out, "looped: %s\n", root->HasLooped() ? "yes" : "no");
    return true;
}
