// The movie-definition nodes of a movie root: one per definition and import
// flag, shared by the clips of that definition and let go with the last of
// them; the progress they report while a movie still arrives (a file fed in
// pieces to a loader that runs on threads); and the font manager they give
// the text fields of their movie.
#include "PlayerFixture.h"

#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvTask.h"
#include "Gmv/Player/GMvMovieDefNode.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvFontProviders.h"
#include "Gmv/Text/GMvTextDocView.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

// A file whose bytes arrive while it is read, as over a network: a read
// waits until some of what it asks for has come (or the feed is closed) and
// returns what is there. A feed that stalls for seconds counts as closed so
// that a failing test ends.
class FedFile : public GFile
{
public:
    explicit FedFile(std::string path) : Path(std::move(path)) {}
    void Feed(const Bytes& bytes)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Data.insert(Data.end(), bytes.begin(), bytes.end());
        Arrived.notify_all();
    }
    void EndFeed()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Closed = true;
        Arrived.notify_all();
    }

    const char* GetFilePath() override { return Path.c_str(); }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int Tell() override { return int(LTell()); }
    SInt64 LTell() override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Pos;
    }
    int GetLength() override { return -1; }
    SInt64 LGetLength() override { return -1; }
    int GetErrorCode() override { return 0; }
    int Write(const UByte*, int) override { return -1; }
    int Read(UByte* buffer, int count) override
    {
        std::unique_lock<std::mutex> lock(Mutex);
        Arrived.wait_for(lock, std::chrono::seconds(10), [&] { return Closed || size_t(Pos) < Data.size(); });
        int n = std::min(count, int(Data.size()) - Pos);
        if (n <= 0)
            return 0;
        std::copy(Data.begin() + Pos, Data.begin() + Pos + n, buffer);
        Pos += n;
        return n;
    }
    int SkipBytes(int count) override
    {
        SInt64 from = LTell();
        SInt64 to = LSeek(count, Seek_Cur);
        return to < 0 ? 0 : int(to - from);
    }
    int BytesAvailable() override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return int(Data.size()) - Pos;
    }
    bool Flush() override { return true; }
    int Seek(int offset, int origin) override { return int(LSeek(offset, origin)); }
    SInt64 LSeek(SInt64 offset, int origin) override
    {
        // Only what has arrived can be sought to.
        std::lock_guard<std::mutex> lock(Mutex);
        SInt64 to = origin == Seek_Set ? offset : origin == Seek_Cur ? Pos + offset : SInt64(Data.size()) + offset;
        if (to < 0 || to > SInt64(Data.size()))
            return -1;
        Pos = int(to);
        return Pos;
    }
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile*, int) override { return -1; }
    bool Close() override { return true; }

private:
    std::string Path;
    std::mutex Mutex;
    std::condition_variable Arrived;
    Bytes Data;
    int Pos = 0;
    bool Closed = false;
};

// Opens the fed files by URL, other files from disk.
class FedOpener : public GMvFileOpener
{
public:
    GFile* OpenFile(const char* url) override
    {
        for (auto& f : Files)
            if (std::string(url).size() >= f.first.size() &&
                std::string(url).compare(std::string(url).size() - f.first.size(), f.first.size(), f.first) == 0) {
                f.second->AddRef();
                return f.second;
            }
        return GMvFileOpener::OpenFile(url);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    std::map<std::string, GPtr<FedFile>> Files;
};

// Runs every task on a thread of its own, as a host's loading threads would.
class ThreadTaskManager : public GMvTaskManager
{
public:
    ~ThreadTaskManager() override { JoinAll(); }
    bool AddTask(GMvTask* task) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        GPtr<GMvTask> held(task);
        Threads.emplace_back([held] { held->Execute(); });
        return true;
    }
    bool AbandonTask(GMvTask*) override { return false; }
    void JoinAll()
    {
        for (;;) {
            std::thread t;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                if (Threads.empty())
                    return;
                t = std::move(Threads.front());
                Threads.erase(Threads.begin());
            }
            t.join();
        }
    }

private:
    std::mutex Mutex;
    std::vector<std::thread> Threads;
};

// Waits (bounded) until the condition holds.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// The file split after each of its frames' ShowFrame tags (the last piece
// runs to the end), with the byte counts the loader reports there: the
// file read so far, from its signature on.
struct FramePieces
{
    size_t HeaderLength = 0;
    std::vector<Bytes> Pieces;
    std::vector<unsigned> BytesAtFrameEnd;
};
FramePieces SplitAtFrames(const Bytes& file)
{
    FramePieces out;
    const unsigned rectBits = file[8] >> 3;
    size_t pos = 8 + (5 + 4 * rectBits + 7) / 8 + 4;
    out.HeaderLength = pos;
    size_t pieceStart = 0;
    while (pos + 2 <= file.size()) {
        unsigned head = file[pos] | (file[pos + 1] << 8);
        size_t length = head & 0x3F, body = pos + 2;
        if (length == 0x3F) {
            length = file[pos + 2] | (file[pos + 3] << 8) | (file[pos + 4] << 16) | (size_t(file[pos + 5]) << 24);
            body = pos + 6;
        }
        pos = body + length;
        if ((head >> 6) == kShowFrame) {
            out.Pieces.emplace_back(file.begin() + long(pieceStart), file.begin() + long(pos));
            out.BytesAtFrameEnd.push_back(unsigned(pos));
            pieceStart = pos;
        }
    }
    out.Pieces.back().insert(out.Pieces.back().end(), file.begin() + long(pieceStart), file.end());
    return out;
}


class MovieDefNodeTest : public PlayerTest
{
protected:
    // Calls target.method(args...) and drops the result.
    static void Call(ActionAssembler& a, const std::string& target, const std::string& method,
                     const std::vector<V>& args)
    {
        PushCall(a, target, method, args);
        a.Op(aPop);
    }
    static void PushCall(ActionAssembler& a, const std::string& target, const std::string& method,
                         const std::vector<V>& args = {})
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.Push({*it});
        a.Push({V::Int(int32_t(args.size())), V::Str(target)}).Op(aGetVariable);
        a.PushString(method).Op(aCallMethod);
    }
    static MovieWriter OneFrame(ActionAssembler& a)
    {
        MovieWriter m = Movie(1);
        m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        return m;
    }
    GMvASCharacter* At(const char* path) const { return Root->FindCharacterByPath(path); }
    GMvMovieDefNode* NodeAt(const char* path) const
    {
        GMvASCharacter* ch = At(path);
        return ch && ch->ToSprite() ? ch->ToSprite()->GetMovieDefNode() : nullptr;
    }
    GMvMovieDefNodeList& Nodes() const { return Root->GetMovieDefNodes(); }

    // main.swf: clips "a" and "b" of one symbol; "box1" and "box2" of a
    // symbol imported from lib.swf (with a clip "inner" inside); child.swf
    // loaded into level 1 and into the clip "holder"; on frame 2 text
    // fields in _root (two), in "a", in "box1" and in "holder".
    void PlayMainWithImportsAndLoads()
    {
        MovieWriter child = Movie(1);
        child.ShowFrame().End();
        ASSERT_TRUE(WriteFile(Dir + "/child.swf", child.Build()));

        TagList innerTags, boxTags;
        innerTags.ShowFrame().End();
        boxTags.Add(kPlaceObject2, tags::PlaceObject2(1, 4, nullptr, "inner")).ShowFrame().ShowFrame().End();
        MovieWriter lib = Movie(1);
        lib.Add(kDefineSprite, tags::DefineSprite(4, 1, innerTags))
            .Add(kDefineSprite, tags::DefineSprite(3, 2, boxTags))
            .Add(kExportAssets, tags::ExportAssets({{3, "Box"}}))
            .ShowFrame()
            .End();
        ASSERT_TRUE(WriteFile(Dir + "/lib.swf", lib.Build()));

        ActionAssembler first;
        Call(first, "_root", "createEmptyMovieClip", {V::Str("holder"), V::Int(10)});
        Call(first, "_root.holder", "loadMovie", {V::Str("child.swf")});
        first.GetUrl("child.swf", "_level1");
        ActionAssembler second;
        const char* fields[][2] = {{"_root", "t1"}, {"_root", "t2"}, {"_root.a", "t3"}, {"_root.box1", "t4"},
                                   {"_root.holder", "t5"}};
        int depth = 20;
        for (auto& f : fields)
            Call(second, f[0], "createTextField",
                 {V::Str(f[1]), V::Int(depth++), V::Int(0), V::Int(0), V::Int(100), V::Int(20)});
        second.Op(aStop);

        TagList empty;
        empty.ShowFrame().End();
        MovieWriter main = Movie(2);
        main.Add(kImportAssets2, tags::ImportAssets2("lib.swf", {{7, "Box"}}))
            .Add(kDefineFont2, tags::DefineFontFull(9, OneGlyphFont()))
            .Add(kDefineSprite, tags::DefineSprite(1, 1, empty))
            .Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "a"))
            .Add(kPlaceObject2, tags::PlaceObject2(2, 1, nullptr, "b"))
            .Add(kPlaceObject2, tags::PlaceObject2(3, 7, nullptr, "box1"))
            .Add(kPlaceObject2, tags::PlaceObject2(4, 7, nullptr, "box2"))
            .Add(kDoAction, tags::DoAction(first.End().Finish()))
            .ShowFrame()
            .Add(kDoAction, tags::DoAction(second.End().Finish()))
            .ShowFrame()
            .End();
        Root = Play("main.swf", main);
        ASSERT_TRUE(Root);
        Root->Advance(Root->GetFrameTime(), 0);
        ASSERT_TRUE(At("_level0.holder.t5")) << Log->All();
    }

    GPtr<GMvMovieRoot> Root;
};

}  // namespace

TEST_F(MovieDefNodeTest, ClipsShareOneNodePerDefinitionAndImportFlagUntilTheLastOneGoes)
{
    PlayMainWithImportsAndLoads();
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvMovieDefNode* main = level0->GetMovieDefNode();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->IsImport());
    EXPECT_EQ(main->GetMovieDef(), level0->GetResourceMovieDef());

    // Clips of the movie's own symbols have no node: they find level 0's.
    for (const char* path : {"_level0.a", "_level0.b"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(NodeAt(path), nullptr);
        EXPECT_EQ(At(path)->ToSprite()->FindMovieDefNode(), main);
    }

    // Both clips of the imported symbol share one import node, which the
    // clip inside them finds; they play all of their symbol's frames.
    GMvMovieDefNode* imported = NodeAt("_level0.box1");
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->IsImport());
    EXPECT_EQ(NodeAt("_level0.box2"), imported);
    EXPECT_EQ(imported->GetRefCount(), 2);
    EXPECT_NE(std::string(imported->GetMovieDef()->GetFileURL()).find("lib.swf"), std::string::npos);
    EXPECT_EQ(NodeAt("_level0.box1.inner"), nullptr);
    EXPECT_EQ(At("_level0.box1.inner")->ToSprite()->FindMovieDefNode(), imported);
    EXPECT_EQ(At("_level0.box1")->ToSprite()->GetLoadingFrame(), 2u);

    // The movie loaded into level 1 and into a clip is one definition.
    GMvMovieDefNode* child = NodeAt("_level1");
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->IsImport());
    EXPECT_EQ(NodeAt("_level0.holder"), child);
    EXPECT_EQ(child->GetRefCount(), 2);
    EXPECT_EQ(Nodes().GetCount(), 3u);
    GMvMovieDefImpl* childDef = child->GetMovieDef();

    // Unloading one of its clips keeps the node; the last one takes it.
    Root->AddLoadQueueEntryByPath("_level1", "", nullptr, 0);
    Root->Advance(0, 0);
    ASSERT_EQ(Nodes().Find(childDef, false), child);
    EXPECT_EQ(child->GetRefCount(), 1);
    Root->AddLoadQueueEntryForCharacter(At("_level0.holder"), "", 0, false);
    Root->Advance(0, 0);
    EXPECT_EQ(Nodes().Find(childDef, false), nullptr);
    EXPECT_EQ(Nodes().GetCount(), 2u);

    level0->RemoveDisplayObject(3, 7);
    EXPECT_EQ(Nodes().GetCount(), 2u);
    level0->RemoveDisplayObject(4, 7);
    EXPECT_EQ(Nodes().GetCount(), 1u);
    EXPECT_EQ(Nodes().Find(level0->GetResourceMovieDef(), false), main);
}

TEST_F(MovieDefNodeTest, TextFieldsUseTheFontManagerOfTheirMoviesNode)
{
    PlayMainWithImportsAndLoads();
    auto fieldFonts = [this](const char* path) -> GMvFontManager* {
        GMvASCharacter* ch = At(path);
        EXPECT_TRUE(ch && ch->GetObjectType() == GMvCharacter::Object_TextField) << path;
        return ch ? static_cast<GMvEditTextCharacter*>(ch)->GetDocument()->GetFontManager() : nullptr;
    };
    GMvFontManager* main = Root->GetLevel0Movie()->GetMovieDefNode()->GetFontManager();
    ASSERT_TRUE(main);
    EXPECT_EQ(fieldFonts("_level0.t1"), main);
    EXPECT_EQ(fieldFonts("_level0.t2"), main);
    EXPECT_EQ(fieldFonts("_level0.a.t3"), main);
    EXPECT_EQ(fieldFonts("_level0.box1.t4"), NodeAt("_level0.box1")->GetFontManager());
    EXPECT_EQ(fieldFonts("_level0.holder.t5"), NodeAt("_level0.holder")->GetFontManager());
    EXPECT_NE(fieldFonts("_level0.box1.t4"), main);
    EXPECT_NE(fieldFonts("_level0.holder.t5"), main);

    // A field keeps its manager after the clips of its movie have gone.
    GPtr<GMvEditTextCharacter> t5(static_cast<GMvEditTextCharacter*>(At("_level0.holder.t5")));
    GPtr<GMvFontManager> held(t5->GetDocument()->GetFontManager());
    Root->AddLoadQueueEntryForCharacter(At("_level0.holder"), "", 0, false);
    Root->AddLoadQueueEntryByPath("_level1", "", nullptr, 0);
    Root->Advance(0, 0);
    EXPECT_EQ(Nodes().GetCount(), 2u);
    GPtr<GMvFontHandle> face = GPtr<GMvFontHandle>::Adopt(held->CreateFontHandle("Face", 0u));
    EXPECT_FALSE(face);  // child.swf has no such font; the lookup still works
}

TEST_F(MovieDefNodeTest, ChangedFontStatesEmptyEveryNodesCacheAndReachEveryClip)
{
    struct NoMapping : GMvFontMap
    {
        bool GetFontMapping(GMvFontMapping*, const char*) override { return false; }
    };
    PlayMainWithImportsAndLoads();
    GMvFontManager* main = Root->GetLevel0Movie()->GetMovieDefNode()->GetFontManager();
    GPtr<GMvFontHandle> face = GPtr<GMvFontHandle>::Adopt(main->CreateFontHandle("Face", 0u));
    ASSERT_TRUE(face);
    EXPECT_EQ(main->GetCachedHandleCount(), 1u);
    // Without a change an advance keeps what was found.
    Root->Advance(0, 0);
    EXPECT_EQ(main->GetCachedHandleCount(), 1u);
    EXPECT_EQ(Root->GetLevel0Movie()->GetFontStateChangeBits(), 0);

    Loader->SetState(GMvState::State_FontMap, GPtr<GMvFontMap>::Adopt(new NoMapping()));
    Root->Advance(0, 0);
    EXPECT_EQ(main->GetCachedHandleCount(), 0u);
    EXPECT_EQ(Root->GetFontManagerStates()->GetFontMap() != nullptr, true);
    for (const char* path : {"_level0", "_level0.a", "_level0.box1.inner", "_level0.holder", "_level1"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(At(path)->GetFontStateChangeBits(), UByte(GMvFontManagerStates::Changed_FontMap));
    }
    // The handle found before stays usable by whoever holds it.
    EXPECT_STREQ(face->GetFontName(), "Face");
}

TEST_F(MovieDefNodeTest, AMovieStillLoadingPlaysWhatHasArrivedAndReportsItsProgress)
{
    // Every frame traces _framesloaded, getBytesLoaded and getBytesTotal of
    // _root, and getBytesLoaded of a clip inside it.
    auto progress = [] {
        ActionAssembler a;
        a.PushString("_framesloaded").Op(aGetVariable);
        for (auto call : {std::make_pair("_root", "getBytesLoaded"), std::make_pair("_root", "getBytesTotal"),
                          std::make_pair("_root.a", "getBytesLoaded")}) {
            a.PushString(" ").Op(aAdd2);
            PushCall(a, call.first, call.second);
            a.Op(aAdd2);
        }
        return tags::DoAction(a.Op(aTrace).End().Finish());
    };
    TagList empty;
    empty.ShowFrame().End();
    MovieWriter m = Movie(3);
    m.Add(kDefineSprite, tags::DefineSprite(1, 1, empty)).Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "a"));
    m.Add(kDoAction, progress()).ShowFrame();
    m.Add(kDoAction, progress()).ShowFrame();
    m.Add(kDoAction, progress()).ShowFrame().End();
    const Bytes bytes = m.Build();
    FramePieces split = SplitAtFrames(bytes);
    ASSERT_EQ(split.Pieces.size(), 3u);
    const std::string total = std::to_string(bytes.size());
    auto line = [&](int frames, const std::string& loaded) {
        return std::to_string(frames) + " " + loaded + " " + total + " " + loaded + "\n";
    };

    GPtr<FedOpener> opener = GPtr<FedOpener>::Adopt(new FedOpener());
    GPtr<FedFile> file = GPtr<FedFile>::Adopt(new FedFile("fed.swf"));
    opener->Files["fed.swf"] = file;
    GPtr<ThreadTaskManager> tasks = GPtr<ThreadTaskManager>::Adopt(new ThreadTaskManager());
    Loader->SetState(GMvState::State_FileOpener, opener);
    Loader->SetState(GMvState::State_TaskManager, tasks);

    // The header is there when the load starts; the first frame comes
    // while the host waits for it on another thread's binding.
    const Bytes& first = split.Pieces[0];
    file->Feed(Bytes(first.begin(), first.begin() + long(split.HeaderLength)));
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        file->Feed(Bytes(first.begin() + long(split.HeaderLength), first.end()));
    });
    GPtr<GMvMovieDefImpl> def =
        GPtr<GMvMovieDefImpl>::Adopt(Loader->CreateMovie("fed.swf", GMvLoader::LoadWaitFrame1));
    feeder.join();
    ASSERT_TRUE(def) << Log->All();
    EXPECT_GE(def->GetLoadingFrame(), 1u);
    Root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    EXPECT_EQ(Traces(), line(1, std::to_string(split.BytesAtFrameEnd[0])));

    // Frame 2 has not arrived: the movie waits on frame 1.
    Log->Messages.clear();
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(level0->GetCurrentFrame(), 0u);
    EXPECT_EQ(Traces(), "");

    // What arrives in the middle of an advance waits for the next one.
    file->Feed(split.Pieces[1]);
    ASSERT_TRUE(WaitFor([&] { return def->GetLoadingFrame() >= 2; }));
    EXPECT_EQ(level0->GetLoadingFrame(), 1u);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(level0->GetLoadingFrame(), 2u);
    EXPECT_EQ(Traces(), line(2, std::to_string(split.BytesAtFrameEnd[1])));

    Log->Messages.clear();
    file->Feed(split.Pieces[2]);
    file->EndFeed();
    ASSERT_TRUE(WaitFor([&] {
        return (def->GetBindState() & GMvMovieDefImpl::BS_StateMask) == GMvMovieDefImpl::BS_Finished;
    }));
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), line(3, total));
    Root = nullptr;
    tasks->JoinAll();
}

TEST_F(MovieDefNodeTest, LoadsInFlightSurviveTheirLevelUnloadedAndTheirMovieGone)
{
    auto fedMovie = [] {
        MovieWriter m = Movie(2);
        m.ShowFrame().ShowFrame().End();
        return SplitAtFrames(m.Build());
    };
    FramePieces level = fedMovie(), clip = fedMovie();
    GPtr<FedOpener> opener = GPtr<FedOpener>::Adopt(new FedOpener());
    GPtr<FedFile> levelFile = GPtr<FedFile>::Adopt(new FedFile("level.swf"));
    GPtr<FedFile> clipFile = GPtr<FedFile>::Adopt(new FedFile("clip.swf"));
    opener->Files["level.swf"] = levelFile;
    opener->Files["clip.swf"] = clipFile;
    GPtr<ThreadTaskManager> tasks = GPtr<ThreadTaskManager>::Adopt(new ThreadTaskManager());
    Loader->SetState(GMvState::State_FileOpener, opener);
    Loader->SetState(GMvState::State_TaskManager, tasks);
    // Whatever fails below, the loading threads get their ends.
    struct Finish
    {
        std::function<void()> Run;
        ~Finish() { Run(); }
    } finish{[&] {
        levelFile->EndFeed();
        clipFile->EndFeed();
        tasks->JoinAll();
    }};
    levelFile->Feed(level.Pieces[0]);
    clipFile->Feed(clip.Pieces[0]);

    ActionAssembler a;
    a.GetUrl("level.swf", "_level1");
    Call(a, "_root", "createEmptyMovieClip", {V::Str("holder"), V::Int(1)});
    Call(a, "_root.holder", "loadMovie", {V::Str("clip.swf")});
    Root = Play("main.swf", OneFrame(a));
    ASSERT_TRUE(Root);
    // Both files have sent their first frame; their clips take their places.
    ASSERT_TRUE(WaitFor([&] {
        Root->Advance(0, 0);
        GMvASCharacter* holder = At("_level0.holder");
        return Root->GetLevelMovie(1) && holder && holder->ToSprite()->GetMovieDefNode() &&
               Root->GetLevelMovie(1)->GetLoadingFrame() == 1 && holder->ToSprite()->GetLoadingFrame() == 1;
    })) << Log->All();
    GMvMovieDefNode* levelNode = NodeAt("_level1");
    ASSERT_TRUE(levelNode);
    EXPECT_EQ(levelNode->GetBytesLoaded(), level.BytesAtFrameEnd[0]);
    GPtr<GMvMovieDefImpl> levelDef(levelNode->GetMovieDef());
    GPtr<GMvMovieDefImpl> clipDef(NodeAt("_level0.holder")->GetMovieDef());
    EXPECT_EQ(Nodes().GetCount(), 3u);
    EXPECT_EQ(Root->GetLoadTaskCount(), 2u);

    // Unloading the level cancels its load; the level's node goes with it
    // while the file still arrives.
    Root->AddLoadQueueEntryByPath("_level1", "", nullptr, 0);
    Root->Advance(0, 0);
    EXPECT_EQ(Root->GetLevelMovie(1), nullptr);
    EXPECT_EQ(Nodes().Find(levelDef, false), nullptr);
    EXPECT_EQ(Root->GetLoadTaskCount(), 1u);
    levelFile->Feed(level.Pieces[1]);
    levelFile->EndFeed();
    ASSERT_TRUE(WaitFor([&] {
        return (levelDef->GetBindState() & GMvMovieDefImpl::BS_StateMask) == GMvMovieDefImpl::BS_Finished;
    }));
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Root->GetLevelMovie(1), nullptr);

    // The movie goes while the clip's file is still coming: a node still
    // held elsewhere is cut loose from the list, and the load ends alone.
    GPtr<GMvMovieDefNode> clipNode(NodeAt("_level0.holder"));
    Root = nullptr;
    EXPECT_FALSE(clipNode->IsInList());
    EXPECT_EQ(clipNode->GetLoadingFrame(), 1u);
    clipNode = nullptr;
    clipFile->Feed(clip.Pieces[1]);
    clipFile->EndFeed();
    EXPECT_TRUE(WaitFor([&] {
        return (clipDef->GetBindState() & GMvMovieDefImpl::BS_StateMask) == GMvMovieDefImpl::BS_Finished;
    }));
    EXPECT_EQ(clipDef->GetBytesLoaded(), clipDef->GetDataDef()->GetFileLength());
}
