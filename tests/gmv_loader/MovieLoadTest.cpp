// Whole movies through GMvLoader::CreateMovie: headers, definitions,
// exports, labels, settings, sharing and instances.
#include "LoaderFixture.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvTask.h"

using namespace qv::swf;

namespace {

// Builds a two-frame movie that every header kind shares. Frame 0 has attributes, metadata,
// background, shape 5, sprite 6, exports, a label and a placement; frame 1 has a tag code with no
// loader and a removal. Exporter info goes only into GMV and CMV headers.
MovieWriter RichMovie(Signature sig)
{
    MovieWriter m(sig, 8);
    // The frame rect is in twips: 4000 / 20 = 200 wide and 2000 / 20 = 100 high, as the test
    // expects. The rate is 8.8 fixed point: 12 << 8 = 3072 reads as 12.0.
    m.SetFrameRect({0, 4000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
    if (sig == Signature::Gmv || sig == Signature::Cmv) {
        tags::ExporterInfo ei;
        ei.prefix = "pre";
        ei.swfName = "rich.swf";
        ei.imageFormat = 10;
        ei.flags = 0x10;
        m.SetExporterInfo(ei);
    }
    m.Add(kFileAttributes, tags::FileAttributes(0x11));
    m.Add(kMetadata, tags::Metadata("<rdf>meta</rdf>"));
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(1, 2, 3));
    m.Add(kDefineShape, tags::DefineShapeRect(5, {0, 200, 0, 100}, 255, 0, 0));
    TagList inner;
    // The placement of shape 5 goes in the sprite's frame 0 and the label "in" in its frame 1, so
    // its frame-0 playlist has one tag.
    inner.Add(kPlaceObject2, tags::PlaceObject2(1, 5)).ShowFrame().Add(kFrameLabel, tags::FrameLabel("in")).ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(6, 2, inner));
    m.Add(kExportAssets, tags::ExportAssets({{5, "Box"}, {6, "Clip"}}));
    m.Add(kFrameLabel, tags::FrameLabel("Start"));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 6));
    m.ShowFrame();
    // Code 85 gets no playlist entry, so frame 1's playlist holds only the RemoveObject2.
    m.Add(85, {1, 2, 3});  // a code without loader
    m.Add(kRemoveObject2, tags::RemoveObject2(1));
    m.ShowFrame().End();
    return m;
}

// Loads run when the test says, after it holds the definition.
struct DeferredTasks : GMvTaskManager
{
    // Tasks are queued in arrival order and never run here; the test runs them later, after it
    // holds the definition.
    bool AddTask(GMvTask* task) override
    {
        Tasks.push_back(GPtr<GMvTask>(task));
        return true;
    }
    // Returning false refuses every abandon request.
    bool AbandonTask(GMvTask*) override { return false; }
    std::vector<GPtr<GMvTask>> Tasks;
};

}  // namespace

// The same test runs once for each header signature given at INSTANTIATE_TEST_SUITE_P.
class MovieLoadKinds : public LoaderTest, public ::testing::WithParamInterface<Signature> {};

TEST_P(MovieLoadKinds, HeaderFramesDefinitionsAndExports)
{
    Signature sig = GetParam();
    // GMV-style headers are Gmv and Cmv; compressed ones are Cws and Cmv, so Cmv is both.
    bool gmv = sig == Signature::Gmv || sig == Signature::Cmv;
    bool compressed = sig == Signature::Cws || sig == Signature::Cmv;
    std::string path = Write(gmv ? "rich.gmv" : "rich.swf", RichMovie(sig).Build());
    GPtr<GMvMovieDefImpl> def = Load(path);
    ASSERT_TRUE(def) << Log->All();

    EXPECT_EQ(def->GetVersion(), 8);
    EXPECT_EQ(def->GetFrameCount(), 2u);
    EXPECT_EQ(def->GetLoadingFrame(), 2u);
    // LoadWaitCompletion returns only after binding, so the state is finished with both the
    // first-frame and last-frame flags.
    EXPECT_EQ(def->GetBindState(), unsigned(GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded |
                                           GMvMovieDefImpl::BSF_LastFrameLoaded));
    EXPECT_FLOAT_EQ(def->GetFrameRate(), 12.0f);
    EXPECT_EQ(def->GetWidth(), 200.0f);
    EXPECT_EQ(def->GetHeight(), 100.0f);
    // Bit 0x10 tracks the GMV header and bit 0x1 compression, each for exactly its own signatures.
    EXPECT_EQ((def->GetSWFFlags() & 0x10) != 0, gmv);
    EXPECT_EQ((def->GetSWFFlags() & 0x1) != 0, compressed);
    EXPECT_EQ(def->GetFileAttributes(), 0x11u);
    char meta[64] = {};
    // 15 is the length of "<rdf>meta</rdf>" (5 + 4 + 6); the buffer is large enough to hold it
    // with its terminator.
    EXPECT_EQ(def->GetMetadata(meta, sizeof(meta)), 15u);
    EXPECT_STREQ(meta, "<rdf>meta</rdf>");
    if (gmv) {
        const GMvExporterInfo* ei = def->GetExporterInfo();
        ASSERT_NE(ei, nullptr);
        EXPECT_EQ(ei->Format, 10u);
        EXPECT_EQ(ei->ExtraFlags, 0x10u);
        EXPECT_STREQ(ei->pPrefix, "pre");
        EXPECT_STREQ(ei->pSWFName, "rich.swf");
    } else {
        EXPECT_EQ(def->GetExporterInfo(), nullptr);
    }

    // The shape, the sprite with its own frames, and the built-ins.
    GMvCharacterDef* shape = def->GetCharacterDef(5);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetResourceTypeCode(), unsigned(GMvResource::RT_ShapeDef));
    auto* sprite = static_cast<GMvSpriteDef*>(def->GetCharacterDef(6));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetFrameCount(), 2u);
    EXPECT_EQ(sprite->GetLoadingFrame(), 2u);
    EXPECT_EQ(sprite->GetPlaylist(0).TagCount, 1u);
    // Frame is preset to 9 so a lookup that succeeds visibly overwrites it.
    unsigned frame = 9;
    // A clip's labels match exactly; the movie's own ignore letter case.
    EXPECT_FALSE(sprite->GetLabeledFrame("IN", &frame, false));
    EXPECT_TRUE(sprite->GetLabeledFrame("in", &frame, false));
    EXPECT_EQ(frame, 1u);
    frame = 9;
    // With the last argument true, a number is accepted as a frame name: "2" is the second frame,
    // index 1. With false, the same text is only a label and is not found.
    EXPECT_TRUE(sprite->GetLabeledFrame("2", &frame, true));
    EXPECT_EQ(frame, 1u);
    EXPECT_FALSE(sprite->GetLabeledFrame("2", &frame, false));
    // Built-in characters exist in every definition even though the file never defines them; id 7
    // was not defined, so it gives null.
    EXPECT_NE(def->GetCharacterDef(GMvCharacterDef::CharId_EmptyMovieClip), nullptr);
    EXPECT_NE(def->GetCharacterDef(GMvCharacterDef::CharId_EmptyTextField), nullptr);
    EXPECT_EQ(def->GetCharacterDef(7), nullptr);

    // Frame 0 holds the background and the placement; frame 1 the removal.
    GMvMovieDataDef* data = def->GetDataDef();
    EXPECT_EQ(data->GetPlaylist(0).TagCount, 2u);
    ASSERT_EQ(data->GetPlaylist(1).TagCount, 1u);
    // Frame 1's single tag is the removal; the loaderless tag 85 before it added nothing.
    EXPECT_TRUE(data->GetPlaylist(1).pTagPtrList[0]->IsRemoveTag());
    EXPECT_TRUE(data->GetLabeledFrame("start", &frame, true));
    EXPECT_EQ(frame, 0u);
    EXPECT_TRUE(data->GetLabeledFrame("START", &frame, false));
    EXPECT_EQ(frame, 0u);
    // The number may carry leading spaces and a sign: " +2" gives index 1. Trailing letters, as in
    // "2a", make it no number.
    EXPECT_TRUE(data->GetLabeledFrame(" +2", &frame, true));
    EXPECT_EQ(frame, 1u);
    EXPECT_FALSE(data->GetLabeledFrame("2a", &frame, true));

    GMvResourceBindData pair;
    // The export was named "Clip", so this lowercase lookup succeeding shows export names ignore
    // letter case. The lookup hands back a reference that the test releases after the comparison.
    EXPECT_TRUE(def->GetExportedResource(&pair, GString("clip")));
    EXPECT_EQ(pair.pResource, static_cast<GMvResource*>(sprite));
    pair.pResource->Release();
    ASSERT_NE(def->GetNameOfExportedResource(5), nullptr);
    EXPECT_EQ(*def->GetNameOfExportedResource(5), "Box");
}

INSTANTIATE_TEST_SUITE_P(AllHeaders, MovieLoadKinds,
                         ::testing::Values(Signature::Fws, Signature::Cws, Signature::Gmv, Signature::Cmv));

TEST_F(LoaderTest, AnExporterInfoOfImageFormat0IsNone)
{
    // Image format 0 is written into the exporter info; the loader then marks the movie stripped
    // but exposes no exporter info.
    MovieWriter m(Signature::Gmv, 8);
    tags::ExporterInfo ei;
    ei.imageFormat = 0;
    ei.prefix = "pre";
    m.SetFrameCount(1).SetExporterInfo(ei).ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("none.gmv", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_TRUE(def->GetSWFFlags() & GMvMovieHeaderData::SWF_Stripped);
    EXPECT_EQ(def->GetExporterInfo(), nullptr);
}

TEST_F(LoaderTest, TracesTagsWithoutLoaderAndWarnsOfAnEarlyEnd)
{
    // Verbose parsing makes the loader trace each tag it reads into the log with code 0x30.
    GPtr<GMvParseControl> pc = GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParse));
    Loader->SetState(GMvState::State_ParseControl, pc);
    MovieWriter m = OneFrameMovie();
    TagList clip;
    // Code 1010 has no loader, so the sprite's first frame traces it and skips it.
    clip.Add(1010, {0xCD}).ShowFrame().ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(7, 2, clip));
    // A background tag and a second End follow the first End, so the first End is hit before the
    // end of the file and a warning with code 0x11 is logged.
    m.Add(85, {0xAB}).ShowFrame().End().Add(kSetBackgroundColor, tags::SetBackgroundColor(0, 0, 0)).End();
    GPtr<GMvMovieDefImpl> def = Load(Write("early.swf", m.Build()));
    ASSERT_TRUE(def);
    EXPECT_TRUE(Log->Contains("*** no tag loader for type 85", 0x30));
    // A clip's frames are traced as it is read, a tag it cannot read too.
    for (const char* line : {"  frames = 2\n", "*** no tag loader for type 1010\n",
                             "  ShowFrame (sprite, char id = 7)\n", "  -- sprite END, char id = 7 --\n"})
        EXPECT_TRUE(Log->Contains(line, 0x30)) << line << Log->All();
    // The body of the loaderless tag 85 is dumped in hex in the trace.
    EXPECT_TRUE(Log->Contains("AB ", 0x30));
    EXPECT_TRUE(Log->Contains("GMvStream-end tag hit, but not at the end of the file yet", 0x11));
    // This is the trace line for a ShowFrame tag: type 1 with an empty body.
    EXPECT_TRUE(Log->Contains("---------------Tag type = 1, Tag length = 0", 0x30));
}

TEST_F(LoaderTest, SameUrlGivesTheSameDefinitionAndInstancesRunFrameZero)
{
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame()
        .End();
    std::string path = Write("same.swf", m.Build());
    // Both loads use the same path, so the second request gets the already loaded definition, not
    // a new one.
    GPtr<GMvMovieDefImpl> a = Load(path);
    GPtr<GMvMovieDefImpl> b = Load(path);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.GetPtr(), b.GetPtr());

    // CreateInstance(true) builds a root whose level 0 has already run frame 0's tags.
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(a->CreateInstance(true));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetMovieDef(), a.GetPtr());
    // Frame 0 ran: the shape is on level 0's display list at depth 1.
    ASSERT_TRUE(root->GetLevel0Movie());
    EXPECT_NE(root->GetLevel0Movie()->GetDisplayList().GetCharacterAtDepth(1), nullptr);
}

TEST_F(LoaderTest, FormatRulesOfCreateMovie)
{
    // A null or empty URL is refused before any open, which the empty Opened list confirms.
    EXPECT_EQ(Loader->CreateMovie(nullptr), nullptr);
    EXPECT_EQ(Loader->CreateMovie(""), nullptr);
    EXPECT_TRUE(Opener->Opened.empty());

    std::string swf = Write("plain.swf", OneFrameMovie().ShowFrame().End().Build());
    // LoadDisableSWF refuses a plain SWF signature, while the GMV movie below loads under the same
    // flag.
    EXPECT_FALSE(Load(swf, GMvLoader::LoadWaitCompletion | GMvLoader::LoadDisableSWF));
    EXPECT_TRUE(Log->Contains("GMV file format expected", 0x10));
    MovieWriter g(Signature::Gmv, 8);
    g.SetFrameCount(1).ShowFrame().End();
    EXPECT_TRUE(Load(Write("plain.gmv", g.Build()), GMvLoader::LoadWaitCompletion | GMvLoader::LoadDisableSWF));

    // A URL is never used as a format.
    std::string gif = Write("pic%s%n%x.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    EXPECT_FALSE(Load(gif, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles));
    EXPECT_TRUE(Log->Contains("Unknown file format at URL \"" + gif + "\""));

    // An upper-case .TGA name with these bytes is detected as TGA.
    GPtr<GFile> tga = GPtr<GFile>::Adopt(new GMemoryFile("x/picture.TGA", reinterpret_cast<const UByte*>("\0\0\2\0"), 4));
    EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(tga), int(GMvLoader::File_TGA));
    // The JPEG signature wins over the .tga name, so the contents decide first.
    GPtr<GFile> jpgNamedTga = GPtr<GFile>::Adopt(new GMemoryFile("y.tga", reinterpret_cast<const UByte*>("\xFF\xD8\xFF\xE0"), 4));
    EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(jpgNamedTga), int(GMvLoader::File_JPEG));
    // Two bytes are too few for any signature, so the result is unknown.
    GPtr<GFile> two = GPtr<GFile>::Adopt(new GMemoryFile("z", reinterpret_cast<const UByte*>("FW"), 2));
    EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(two), int(GMvLoader::File_Unknown));
}

TEST_F(LoaderTest, ImageFilesLoadAsOneFrameMovies)
{
    Bytes rgb(4 * 2 * 3, 200);
    std::string path = Write("photo.jpg", EncodeJpeg(4, 2, rgb));
    // Without LoadImageFiles an image file is not loaded at all.
    EXPECT_FALSE(Load(path));
    GPtr<GMvMovieDefImpl> def = Load(path, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
    ASSERT_TRUE(def) << Log->All();
    EXPECT_EQ(def->GetFrameCount(), 1u);
    // The image resource sits at id 0 and the generated shape at id 1. Frame 0's only tag places
    // that shape at depth 1.
    GImage* image = ImageOf(def, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 4u);
    GMvCharacterDef* shape = def->GetCharacterDef(1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetResourceTypeCode(), unsigned(GMvResource::RT_ShapeDef));
    GMvTimelineDef::Frame f = def->GetDataDef()->GetPlaylist(0);
    ASSERT_EQ(f.TagCount, 1u);
    auto* place = static_cast<GMvPlaceObject2*>(f.pTagPtrList[0]);
    EXPECT_EQ(place->GetDepthId().Depth, 1);
    EXPECT_EQ(place->GetPosInfo().CharacterId, 1u);
}

TEST_F(LoaderTest, UrlBuildingAndPathRules)
{
    GPtr<GMvLoadStates> ls = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Loader->GetLoaderImpl()));
    // A relative file is joined to its parent with one slash. A leading slash, a drive letter with
    // a slash, or a scheme keeps the file as it is. "a:b/c" has no slash after the colon, so it is
    // joined. An empty parent leaves the file alone.
    struct Case { const char* file; const char* parent; const char* expected; } cases[] = {
        {"a/b.swf", "dir", "dir/a/b.swf"}, {"a/b.swf", "dir/", "dir/a/b.swf"}, {"/x.swf", "dir", "/x.swf"},
        {"c:/x.swf", "dir", "c:/x.swf"}, {"http://h/x.swf", "dir", "http://h/x.swf"}, {"a:b/c", "d", "d/a:b/c"},
        {"x.swf", "", "x.swf"},
    };
    for (const auto& c : cases) {
        GString out;
        ls->BuildURL(&out, GMvURLInfo(GMvURLInfo::Use_Import, c.file, c.parent));
        EXPECT_EQ(out, c.expected) << c.file << " in " << c.parent;
    }
    GString p("dir/sub/movie.swf");
    // The path is cut to keep its last slash; a name with no slash gives false.
    EXPECT_TRUE(GMv_ExtractFilePath(&p));
    EXPECT_EQ(p, "dir/sub/");
    GString q("movie.swf");
    EXPECT_FALSE(GMv_ExtractFilePath(&q));
}

TEST_F(LoaderTest, FailingOpenersFailTheLoadWithTheirMessage)
{
    std::string path = Write("thrower.swf", OneFrameMovie().ShowFrame().End().Build());
    Opener->ThrowOn = "thrower";
    EXPECT_FALSE(Load(path));
    // The exception thrown by the opener is caught and its text is logged with the URL, under code
    // 0x10.
    EXPECT_TRUE(Log->Contains("Error: GMvLoader failed to open '" + path + "': opener failure\n", 0x10));
    Opener->ThrowOn.clear();
    // The failed slot was given up: the next request loads again.
    EXPECT_TRUE(Load(path));
    EXPECT_FALSE(Load(Dir + "/missing.swf"));

    // A default loader has no file opener, so CreateMovie returns null and logs why.
    GMvLoader bare;
    GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
    bare.SetState(GMvState::State_Log, log);
    EXPECT_EQ(bare.CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion), nullptr);
    EXPECT_TRUE(log->Contains("GMvFileOpener not installed"));
}

// When the handler hears of the last frame, the movie is bound: a handler
// that starts it then finds it ready.
TEST_F(LoaderTest, TheLastFramesProgressFindsTheMovieBound)
{
    struct Progress : GMvProgressHandler
    {
        void ProgressUpdate(const Info& info) override
        {
            // The bind state is recorded only on the update for the last frame, and only once Def
            // is set.
            if (Def && info.FrameLoading == info.TotalFrames)
                States.push_back(Def->GetBindState());
        }
        void LoadTagUpdate(const char*, const GMvTagInfo&) override {}
        GMvMovieDefImpl* Def = nullptr;
        std::vector<unsigned> States;
    };
    GPtr<Progress> progress = GPtr<Progress>::Adopt(new Progress());
    GPtr<DeferredTasks> tasks = GPtr<DeferredTasks>::Adopt(new DeferredTasks());
    Loader->SetState(GMvState::State_ProgressHandler, progress);
    Loader->SetState(GMvState::State_TaskManager, tasks);
    MovieWriter m = OneFrameMovie();
    m.SetFrameCount(2).ShowFrame().ShowFrame().End();
    // With flags 0 and deferred tasks, CreateMovie returns before any loading; the definition
    // exists but nothing has been read yet.
    GPtr<GMvMovieDefImpl> def = Load(Write("late.swf", m.Build()), 0);
    ASSERT_TRUE(def);
    progress->Def = def;
    ASSERT_FALSE(tasks->Tasks.empty());
    // The size is read on every pass, so tasks added while earlier ones execute run too.
    for (size_t i = 0; i < tasks->Tasks.size(); ++i)
        tasks->Tasks[i]->Execute();
    const unsigned bound =
        GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded | GMvMovieDefImpl::BSF_LastFrameLoaded;
    // Exactly one last-frame update arrives, and by then the movie is already fully bound.
    EXPECT_EQ(progress->States, std::vector<unsigned>{bound});
    // The tasks hold the load's states, which hold this task manager: the
    // cycle is broken here, or the leak checker reports it.
    tasks->Tasks.clear();
    progress->Def = nullptr;
}

TEST_F(LoaderTest, LoadFlagsOrderBindingAndProgressIsReported)
{
    struct Progress : GMvProgressHandler
    {
        void ProgressUpdate(const Info& info) override
        {
            Frames.push_back(info.FrameLoading);
            Bytes.push_back(info.BytesLoaded);
            Total = info.TotalFrames;
        }
        void LoadTagUpdate(const char*, const GMvTagInfo& tag) override { Tags.push_back(tag.TagType); }
        std::vector<unsigned> Frames, Bytes;
        std::vector<int> Tags;
        unsigned Total = 0;
    };
    GPtr<Progress> progress = GPtr<Progress>::Adopt(new Progress());
    Loader->SetState(GMvState::State_ProgressHandler, progress);
    MovieWriter m = OneFrameMovie();
    m.SetFrameCount(3).ShowFrame().ShowFrame().ShowFrame().End();
    Bytes file = m.Build();
    // Bytes loaded count from the signature: each frame ends after its
    // ShowFrame tag (2 bytes, then 2 for the End tag); the last has the file.
    const unsigned length = unsigned(file.size());
    // Ordered completion, waiting for frame 1, and no waiting all must give the same progress
    // reports once loading ends.
    for (UInt32 flags : {UInt32(GMvLoader::LoadWaitCompletion | GMvLoader::LoadOrdered), UInt32(GMvLoader::LoadWaitFrame1),
                         UInt32(0)}) {
        progress->Frames.clear();
        progress->Bytes.clear();
        progress->Tags.clear();
        // Each flag set writes its own file name; the same URL would return the definition already
        // loaded.
        GPtr<GMvMovieDefImpl> def = Load(Write("flags" + std::to_string(flags) + ".swf", file), flags);
        ASSERT_TRUE(def) << flags;
        EXPECT_EQ(def->GetLoadingFrame(), 3u) << flags;
        EXPECT_EQ(def->GetBindState() & GMvMovieDefImpl::BS_StateMask, unsigned(GMvMovieDefImpl::BS_Finished));
        EXPECT_EQ(progress->Frames, (std::vector<unsigned>{1, 2, 3})) << flags;
        // Frame 1 is reported 6 bytes short of the file: two more ShowFrames (2 bytes each) and
        // the End (2 bytes) follow it. Frame 2 is 4 bytes short, and frame 3 has the whole file.
        EXPECT_EQ(progress->Bytes, (std::vector<unsigned>{length - 6, length - 4, length})) << flags;
        EXPECT_EQ(progress->Total, 3u);
        // Three ShowFrame tags (code 1) are reported, then the End tag (code 0).
        EXPECT_EQ(progress->Tags, (std::vector<int>{1, 1, 1, 0})) << flags;
    }
}

// A binding that finished answers "finished" from then on, and a late cancel
// (its load abandoned) leaves it finished.
TEST_F(LoaderTest, AFinishedBindingStaysFinished)
{
    GPtr<DeferredTasks> tasks = GPtr<DeferredTasks>::Adopt(new DeferredTasks());
    Loader->SetState(GMvState::State_TaskManager, tasks);
    MovieWriter m = OneFrameMovie();
    m.SetFrameCount(2).ShowFrame().ShowFrame().End();
    // Ordered: the load and the binding are two tasks, run here in turn.
    GPtr<GMvMovieDefImpl> def = Load(Write("bound.swf", m.Build()), GMvLoader::LoadOrdered);
    ASSERT_TRUE(def);
    ASSERT_EQ(tasks->Tasks.size(), 2u);
    ASSERT_EQ(tasks->Tasks[0]->GetTaskType(), GMvTask::Type_LoadProcess);
    ASSERT_EQ(tasks->Tasks[1]->GetTaskType(), GMvTask::Type_MovieBindProcess);
    auto* binding = static_cast<GMvMovieBindProcess*>(tasks->Tasks[1].GetPtr());
    tasks->Tasks[0]->Execute();
    // The load ran first, so the binding here finds every frame already loaded.
    binding->Execute();
    const unsigned bound =
        GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded | GMvMovieDefImpl::BSF_LastFrameLoaded;
    EXPECT_EQ(def->GetBindState(), bound);
    // Once finished, each further bind call answers finished without changing the definition.
    EXPECT_EQ(binding->BindNextFrame(), unsigned(GMvMovieDefImpl::BS_Finished));
    binding->OnAbandon(false);
    // Abandoning and then cancelling after the finish do not change the answer or the definition's
    // state and loaded frame count.
    binding->SetBindState(GMvMovieDefImpl::BS_Canceled);
    EXPECT_EQ(binding->BindNextFrame(), unsigned(GMvMovieDefImpl::BS_Finished));
    EXPECT_EQ(def->GetBindState(), bound);
    EXPECT_EQ(def->GetLoadingFrame(), 2u);
    tasks->Tasks.clear();  // they hold the load's states, which hold this task manager
}
