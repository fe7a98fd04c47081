// Fuzz target: action byte code. The first input byte picks the movie's SWF
// version (5 to 10) and whether actions are listed as they run; the rest is
// the body of a DoAction tag in the first frame of a small movie with one
// named sprite. The movie plays three frames on a clock that moves one frame
// interval at a time, so timers and frame handlers the script installs run
// too. Every input must end in a played movie: errors are logged, never a
// crash, a leak, a hang (a short script time limit) or unbounded memory.
#include "fuzz/common/FuzzClock.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/gmv_script/MovieActions.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASRandom.h"
#include "tools/ConformanceMovies/ConformanceMovies.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

using qv::swf::Bytes;

const unsigned kFrames = 3;
const unsigned kScriptLimitMs = 100;

// The fuzz input's first byte: version in the low bits, listing in bit 7.
Bytes MovieFor(const uint8_t* data, size_t size)
{
    using namespace qv::swf;
    uint8_t version = uint8_t(5 + (data[0] & 0x7F) % 6);
    MovieWriter m(Signature::Fws, version);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    TagList inner;
    inner.ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(1, 1, inner));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "clip"));
    m.Add(kDoAction, tags::DoAction(Bytes(data + 1, data + size)), true);
    m.ShowFrame().End();
    return m.Build();
}

void WriteSeed(const std::string& path, uint8_t version, const Bytes& actions)
{
    qvfuzz::WriteFile(path, actions.data(), actions.size(), version - 5);
}

// A few programs that reach the interpreter's larger paths: functions and
// closures, exceptions, arrays and sorting, objects and prototypes, timers.
void WriteAssembledSeeds(const std::string& dir)
{
    using namespace qv::swf;
    typedef ActionAssembler::Value V;
    {
        ActionAssembler a;
        auto end = a.NewLabel();
        a.DefineFunction2("f", 4, 0x2A, {{1, "n"}}, end);
        a.Push({V::Reg(1), V::Int(2)}).Op(0x48);
        auto recurse = a.NewLabel();
        a.Op(0x12).If(recurse).Push({V::Reg(1)}).Op(0x3E);
        a.Bind(recurse).Push({V::Reg(1), V::Int(1)}).Op(0x0B).Push({V::Int(1), V::Str("f")}).Op(0x3D);
        a.Push({V::Reg(1), V::Int(2)}).Op(0x0B).Push({V::Int(1), V::Str("f")}).Op(0x3D).Op(0x47).Op(0x3E);
        a.Bind(end);
        a.Push({V::Int(12), V::Int(1), V::Str("f")}).Op(0x3D).Op(0x26).End();
        WriteSeed(dir + "/seed-functions", 7, a.Finish());
    }
    {
        ActionAssembler a;
        auto tryEnd = a.NewLabel(), catchEnd = a.NewLabel(), finallyEnd = a.NewLabel();
        a.Try(tryEnd, catchEnd, finallyEnd, true, true, "e", -1);
        a.Push({V::Str("boom")}).Op(0x2A).Jump(catchEnd);
        a.Bind(tryEnd).Push({V::Str("e")}).Op(0x1C).Op(0x26);
        a.Bind(catchEnd).Push({V::Str("finally")}).Op(0x26);
        a.Bind(finallyEnd).End();
        WriteSeed(dir + "/seed-exceptions", 7, a.Finish());
    }
    {
        ActionAssembler a;
        a.Push({V::Str("a"), V::Int(3), V::Int(1), V::Int(2), V::Int(3)}).Op(0x42).Op(0x1D);
        a.Push({V::Int(0), V::Str("a")}).Op(0x1C).Push({V::Str("sort")}).Op(0x52).Op(0x26);
        a.Push({V::Str("o"), V::Str("x"), V::Int(1), V::Int(1)}).Op(0x43).Op(0x1D);
        a.Push({V::Str("o")}).Op(0x1C).Push({V::Str("__proto__"), V::Str("o")}).Op(0x1C).Op(0x4F);
        a.Push({V::Str("o")}).Op(0x1C).Push({V::Str("x")}).Op(0x4E).Op(0x26);
        a.Push({V::Str("clip")}).Op(0x1C).Push({V::Str("_x"), V::Int(5)}).Op(0x4F);
        a.Push({V::Int(0), V::Str("clip")}).Op(0x1C).Push({V::Str("toString")}).Op(0x52).Op(0x26);
        auto end = a.NewLabel();
        a.Push({V::Int(50)});
        a.DefineFunction("", {}, end).Push({V::Str("tick")}).Op(0x26).Bind(end);
        a.Push({V::Int(2), V::Str("setInterval")}).Op(0x3D).Op(0x17).End();
        WriteSeed(dir + "/seed-objects", 6, a.Finish());
    }
    {
        // Numbers that become integers on the way in: positions, sizes,
        // depths, indexes, frame and level numbers.
        const double inf = std::numeric_limits<double>::infinity();
        const double numbers[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 2147483648.0, -2147483648.0,
                                  9007199254740992.0, -9007199254740992.0, 1e300};
        ActionAssembler a;
        for (double n : numbers) {
            for (const char* member : {"_x", "_width", "_alpha", "_rotation"})
                a.Push({V::Str("clip")}).Op(0x1C).Push({V::Str(member), V::Dbl(n)}).Op(0x4F);
            a.Push({V::Str("abc"), V::Dbl(n), V::Dbl(n)}).Op(0x15).Op(0x26);  // substring
            a.Push({V::Str("abc"), V::Dbl(n), V::Int(2)}).Op(0x35).Op(0x26);  // mbsubstring
            // _root.createTextField("t", n, 0, 0, n, n), then its scroll limits
            a.Push({V::Dbl(n), V::Dbl(n), V::Int(0), V::Int(0), V::Dbl(n), V::Str("t"), V::Int(6), V::Str("_root")})
                .Op(0x1C)
                .Push({V::Str("createTextField")})
                .Op(0x52)
                .Op(0x17);
            a.Push({V::Str("t")}).Op(0x1C).Push({V::Str("maxhscroll")}).Op(0x4E).Op(0x26);
            a.Push({V::Str("t")}).Op(0x1C).Push({V::Str("maxscroll")}).Op(0x4E).Op(0x26);
            // clip.transform.matrix = new flash.geom.Matrix(1, 0, 0, 1, n, n)
            a.Push({V::Str("clip")}).Op(0x1C).Push({V::Str("transform")}).Op(0x4E).Push({V::Str("matrix")});
            a.Push({V::Dbl(n), V::Dbl(n), V::Int(1), V::Int(0), V::Int(0), V::Int(1), V::Int(6), V::Str("flash")})
                .Op(0x1C)
                .Push({V::Str("geom")})
                .Op(0x4E)
                .Push({V::Str("Matrix")})
                .Op(0x53)
                .Op(0x4F);
            a.Push({V::Dbl(n), V::Int(1), V::Str("clip")}).Op(0x1C).Push({V::Str("gotoAndStop")}).Op(0x52).Op(0x17);
            // The frame actions with the number on the stack: GotoFrame2 to
            // stop there, and to play there past the largest scene bias;
            // CallFrame; WaitForFrame2 skipping nothing.
            a.Push({V::Dbl(n)}).Raw(0x9F, {0x00});
            a.Push({V::Dbl(n)}).Raw(0x9F, {0x03, 0xFF, 0xFF});
            a.Push({V::Dbl(n)}).Raw(0x9E, {});
            a.Push({V::Dbl(n)}).Raw(0x8D, {0x00});
            a.Push({V::Str("clip"), V::Dbl(n)}).Op(0x22).Op(0x26);  // getProperty
            a.Push({V::Str("clip"), V::Str("copy"), V::Dbl(n)}).Op(0x24);  // duplicateMovieClip
            a.Push({V::Str("x.swf"), V::Str("_level"), V::Dbl(n)}).Op(0x47).Raw(0x9A, {0x00});  // loadMovieNum
        }
        // loadMovieNum into the highest level, and past it
        a.Push({V::Str("x.swf"), V::Str("_level2147483647")}).Raw(0x9A, {0x00});
        a.Push({V::Str("x.swf"), V::Str("_level21474836470")}).Raw(0x9A, {0x00});
        a.End();
        WriteSeed(dir + "/seed-numbers", 8, a.Finish());
    }
}

}  // namespace

// Fills an empty corpus folder (the first folder argument) with seeds: the
// assembled programs, then every action block of the conformance movies.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* corpus = qvfuzz::EmptyCorpusArgument(*argc, *argv);
    if (!corpus)
        return 0;
    WriteAssembledSeeds(corpus);
    const char* conformance = qvfuzz::ConformanceFolder();
    if (!conformance)
        return 0;
    int count = 0;
    qvtools::forEachConformanceMovie(conformance, (1 << 20) - 1,
                                     [&](const std::string&, const std::vector<uint8_t>& file) {
                                         uint8_t version = file.size() > 3 ? file[3] : 8;
                                         version = version < 5 ? 5 : version > 10 ? 10 : version;
                                         for (const auto& block : qvfuzz::MovieActionBlocks(file))
                                             if (block.size() < 65536)
                                                 WriteSeed(std::string(corpus) + "/conformance-" +
                                                               std::to_string(count++),
                                                           version, block);
                                     });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GMvZlibSupport* zlib = new GMvZlibSupport();
    static GMvJpegSupport* jpeg = new GMvJpegSupport();
    static qvfuzz::QuietLog* log = new qvfuzz::QuietLog();
    static bool runtime = GMv_RegisterRuntime();
    (void)runtime;
    if (size < 1 || size > 65535 + 1)
        return 0;

    const Bytes movie = MovieFor(data, size);
    GPtr<qvfuzz::MemoryOpener> opener = GPtr<qvfuzz::MemoryOpener>::Adopt(new qvfuzz::MemoryOpener("script.swf"));
    opener->pData = movie.data();
    opener->Size = movie.size();
    GMvLoader loader(opener, zlib, jpeg);
    loader.SetState(GMvState::State_Log, log);
    if (data[0] & 0x80)
        loader.SetState(GMvState::State_ActionControl,
                        GPtr<GMvActionControl>::Adopt(new GMvActionControl(GMvActionControl::Action_Verbose)));
    GMvMovieDefImpl* def = loader.CreateMovie("script.swf", GMvLoader::LoadWaitCompletion);
    if (!def)
        return 0;
    GRandomGenerator::Global().Seed(1);
    qvfuzz::UseWorkClock();
    if (GMvMovieRoot* root = def->CreateInstance(false)) {
        GPtr<qvfuzz::FrameClock> clock = GPtr<qvfuzz::FrameClock>::Adopt(new qvfuzz::FrameClock());
        root->SetClock(clock);
        root->GetGlobalContext()->ScriptTimeLimitMs = kScriptLimitMs;
        root->Advance(0, 0);
        float frameTime = root->GetFrameTime();
        for (unsigned frame = 1; frame < kFrames; ++frame) {
            clock->TicksUs += UInt64(frameTime * 1e6f);
            root->Advance(frameTime, 0);
        }
        root->Release();
    }
    def->Release();
    return 0;
}
