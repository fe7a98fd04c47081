// The font manager over a movie with its own fonts: lookups, faux styles,
// lists, the cache, traced searches and the states a host may install.
#include "gmv_loader/LoaderFixture.h"

#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextTagLoaders.h"

using namespace qv::swf;

namespace {

// Maps only "Helvetica", compared without case, to "Arial" at twice the size and keeping the asked
// style; any other name returns false and leaves out untouched.
class MapToArial : public GMvFontMap
{
public:
    bool GetFontMapping(GMvFontMapping* out, const char* name) override
    {
        if (G_stricmp(name, "Helvetica") != 0)
            return false;
        out->NewName = "Arial";
        out->ScaleFactor = 2.0f;
        out->StyleCode = GMvFontMapping::KeepStyle;
        return true;
    }
};

// A host font provider that answers only "Device Sans", with an empty font whose flags are the
// asked ones plus FF_Device; every other name gets nullptr.
class DeviceFonts : public GMvFontProvider
{
public:
    GMvFont* CreateFont(const char* name, UInt32 flags) override
    {
        // Counted before the name check, so failed requests are counted too; the last test relies
        // on this.
        ++Made;
        if (G_stricmp(name, "Device Sans") != 0)
            return nullptr;
        return new GMvEmptyFont(name, flags | GMvFont::FF_Device);
    }
    int Made = 0;
};

class FontManagerTest : public LoaderTest
{
protected:
    // The text tag loaders must be registered before loading, or the two DefineFont2 tags would
    // not become fonts: id 1 is a plain "Arial", id 2 a bold-only "Times". Each test gets fresh
    // States, so no map, provider or library is installed until a test adds one.
    void SetUp() override
    {
        LoaderTest::SetUp();
        ASSERT_TRUE(GMv_RegisterTextTagLoaders());
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameCount(1);
        m.Add(kDefineFont2, tags::DefineFontFull(1, Font("Arial", false)));
        m.Add(kDefineFont2, tags::DefineFontFull(2, Font("Times", true)));
        Def = Load(Write("fonts.swf", m.ShowFrame().End().Build()));
        // On failure the loader's log is printed to show why the movie did not load.
        ASSERT_TRUE(Def) << Log->All();
        States = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates());
        Manager = GPtr<GMvFontManager>::Adopt(new GMvFontManager(Def, States));
    }
    // Builds a one-glyph font: code 'a' maps to glyph 0, a box from (0, -500) to (500, 0) with an
    // advance of 500.
    static FontDesc Font(const char* name, bool bold)
    {
        FontDesc d;
        d.name = name;
        d.bold = bold;
        d.glyphs.resize(1);
        d.glyphs[0].Box(0, -500, 500, 0);
        d.codes = {'a'};
        d.advances = {500};
        return d;
    }
    // A handle that the test owns.
    struct Handle
    {
        GMvFontHandle* p;
        explicit Handle(GMvFontHandle* h) : p(h) {}
        // A null pointer is allowed, so failed lookups can be wrapped without a check.
        ~Handle() { if (p) p->Release(); }
        GMvFontHandle* operator->() const { return p; }
    };

    GPtr<GMvMovieDefImpl> Def;
    GPtr<GMvFontManagerStates> States;
    GPtr<GMvFontManager> Manager;
};

TEST_F(FontManagerTest, FindsMovieFontsAndMakesFauxStyles)
{
    Handle plain(Manager->CreateFontHandle("arial", 0));
    ASSERT_TRUE(plain.p);
    EXPECT_STREQ(plain->GetFontResource()->GetName(), "Arial");
    EXPECT_STREQ(plain->GetFontName(), "Arial");  // the asked name differs only in case: not kept
    EXPECT_EQ(plain->GetOverrideFlags(), 0u);

    // No bold Arial exists in the movie, so the plain resource is reused and the handle marks bold
    // as faux through override bit 0x2.
    Handle bold(Manager->CreateFontHandle("Arial", GMvFontManager::Request_Bold));
    ASSERT_TRUE(bold.p);
    EXPECT_EQ(bold->GetOverrideFlags() & 0x2, 0x2u);  // faux bold over the plain font
    EXPECT_TRUE(bold->IsFauxBold());
    EXPECT_EQ(bold->GetFontResource(), plain->GetFontResource());
    // A third spelling of the same name with the same flags returns the very same handle pointer.
    Handle again(Manager->CreateFontHandle("ARIAL", GMvFontManager::Request_Bold));
    EXPECT_EQ(again.p, bold.p);  // from the cache

    Handle times(Manager->CreateFontHandle("Times", GMvFontManager::Request_Bold));
    ASSERT_TRUE(times.p);
    EXPECT_FALSE(times->IsFauxBold());  // a real bold font
    // Faux styles only add a style; a bold-only font cannot answer a plain request.
    EXPECT_EQ(Manager->CreateFontHandle("Times", 0), nullptr);  // no plain Times
    EXPECT_EQ(Manager->CreateFontHandle("Missing", 0), nullptr);
}

TEST_F(FontManagerTest, ListsOfNames)
{
    // Names are split at commas and tried in order, with no trimming of spaces. A 130-character
    // name is passed over rather than failing the whole list, and the bold-only Times cannot
    // answer the plain request.
    struct Case { std::string list; const char* font; } cases[] = {
        {"Nope,Arial", "Arial"},
        {"Nope, Arial", nullptr},                      // the space belongs to the name
        {std::string(130, 'x') + ",Times,Arial", "Arial"},  // too long: skipped; Times is bold only
        {"Times", nullptr},
    };
    for (const Case& c : cases) {
        // The third argument turns on comma-separated lists.
        Handle h(Manager->CreateFontHandle(c.list.c_str(), 0, true));
        if (c.font) {
            ASSERT_TRUE(h.p) << c.list;
            EXPECT_STREQ(h->GetFontResource()->GetName(), c.font);
        } else {
            EXPECT_EQ(h.p, nullptr) << c.list;
        }
    }
    // Without lists the whole text is one name.
    EXPECT_EQ(Manager->CreateFontHandle("Nope,Arial", 0, false), nullptr);
}

TEST_F(FontManagerTest, TracedSearchesWriteTheirStepsAndStayOutOfTheCache)
{
    // Taken before the traced search so the test can show the count does not change.
    const UPInt cached = Manager->GetCachedHandleCount();
    GMvFontSearchLog log;
    Handle h(Manager->CreateFontHandle("Arial", GMvFontManager::Request_Bold, true, &log));
    ASSERT_TRUE(h.p);
    // A traced result has no owner manager, which matches it not entering the cache.
    EXPECT_EQ(h->GetOwnerManager(), nullptr);
    EXPECT_EQ(Manager->GetCachedHandleCount(), cached);
    const std::string text = log.LogText.ToCStr();
    EXPECT_NE(text.find("Searching for font: \"Arial\" [Bold]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Movie resource: \"Arial\" [Bold] not found."), std::string::npos) << text;
    // The two spaces before "found" are part of the expected text.
    EXPECT_NE(text.find("Movie resource: \"Arial\"  found."), std::string::npos) << text;
    EXPECT_NE(text.find("Font \"Arial\" [Bold] will be generated from \"Arial\""), std::string::npos) << text;

    // Only a request carrying Request_Device gets a second pass with that flag dropped; a plain
    // miss ends after one pass.
    struct Case { UInt32 flags; bool secondPass; } cases[] = {
        {GMvFontManager::Request_Device, true},
        {0, false},
    };
    for (const Case& c : cases) {
        GMvFontSearchLog l;
        EXPECT_EQ(Manager->CreateFontHandle("Nothing", c.flags, true, &l), nullptr);
        std::string t = l.LogText.ToCStr();
        EXPECT_NE(t.find("Font not found."), std::string::npos) << t;
        EXPECT_EQ(t.find("Searching again without [Device] flag:") != std::string::npos, c.secondPass) << t;
        EXPECT_NE(t.find("Exported      : \"Nothing\""), std::string::npos) << t;
    }
}

TEST_F(FontManagerTest, CacheFollowsTheHandles)
{
    // A raw pointer here, so the test can drop the last reference itself and watch the cache count
    // fall by one.
    GMvFontHandle* h = Manager->CreateFontHandle("Arial", 0);
    ASSERT_TRUE(h);
    const UPInt cached = Manager->GetCachedHandleCount();
    EXPECT_GE(cached, 1u);
    h->Release();  // the last reference: the handle leaves the cache
    EXPECT_EQ(Manager->GetCachedHandleCount(), cached - 1);

    Handle kept(Manager->CreateFontHandle("Arial", 0));
    // CleanCache detaches handles that are still held rather than destroying them, so the next
    // lookup makes a new handle.
    Manager->CleanCache();
    EXPECT_EQ(kept->GetOwnerManager(), nullptr);  // detached, still valid
    Handle fresh(Manager->CreateFontHandle("Arial", 0));
    EXPECT_NE(fresh.p, kept.p);

    Handle empty(Manager->GetEmptyFont());
    // The empty font has no glyphs, so even 'a', which the movie's fonts hold, gives -1.
    EXPECT_EQ(empty->GetFont()->GetGlyphIndex('a'), -1);

    // While set, the IME candidate font answers this bold-italic request in place of a faux-styled
    // Arial. It is cleared before the test ends.
    Manager->SetIMECandidateFont(kept.p);
    Handle ime(Manager->CreateFontHandle("arial", GMvFontManager::Request_Bold | GMvFontManager::Request_Italic));
    EXPECT_EQ(ime.p, kept.p);
    Manager->SetIMECandidateFont(nullptr);
}

TEST_F(FontManagerTest, HostStatesMapAndProvideFonts)
{
    GPtr<MapToArial> map = GPtr<MapToArial>::Adopt(new MapToArial());
    GPtr<DeviceFonts> provider = GPtr<DeviceFonts>::Adopt(new DeviceFonts());
    GPtr<GMvFontLib> lib = GPtr<GMvFontLib>::Adopt(new GMvFontLib());
    GPtr<GMvTranslator> translator = GPtr<GMvTranslator>::Adopt(new GMvTranslator());
    // Each check reports, as bits, the states that differ from the previous check; a library alone
    // sets no bit.
    EXPECT_EQ(States->CheckStateChange(lib, nullptr, nullptr, nullptr), 0u);  // a library alone: no bits
    EXPECT_EQ(States->CheckStateChange(lib, map, provider, nullptr),
              (UInt32)(GMvFontManagerStates::Changed_FontMap | GMvFontManagerStates::Changed_FontProvider));
    // Map and provider are unchanged since the previous call, so only the translator's bit is set.
    EXPECT_EQ(States->CheckStateChange(lib, map, provider, translator), (UInt32)GMvFontManagerStates::Changed_Translator);
    // Adopt takes over the reference that GetStateAddRef added.
    GPtr<GMvState> asked = GPtr<GMvState>::Adopt(States->GetStateAddRef(GMvState::State_FontMap));
    EXPECT_EQ(asked.GetPtr(), map.GetPtr());

    // The map sends a name to the cache, the library and the provider (not
    // to the movie's fonts): a cached Arial answers, at the map's scale.
    EXPECT_EQ(Manager->CreateFontHandle("Helvetica", 0), nullptr);
    // Looking up Arial first puts it in the cache, where the mapped "Helvetica" lookup then finds
    // it.
    Handle arial(Manager->CreateFontHandle("Arial", 0));
    Handle mapped(Manager->CreateFontHandle("Helvetica", 0));
    ASSERT_TRUE(mapped.p);
    EXPECT_STREQ(mapped->GetFontResource()->GetName(), "Arial");
    EXPECT_EQ(mapped->GetFontScaleFactor(), 2.0f);
    // Same resource, but a distinct handle that carries the map's 2.0 scale.
    EXPECT_NE(mapped.p, arial.p);

    Handle device(Manager->CreateFontHandle("Device Sans", GMvFontManager::Request_Device));
    ASSERT_TRUE(device.p);
    EXPECT_TRUE(device->GetFontFlags() & GMvFont::FF_Device);
    // A second manager over the same provider shares the font resource.
    GPtr<GMvFontManager> other = GPtr<GMvFontManager>::Adopt(new GMvFontManager(Def, States));
    Handle shared(other->CreateFontHandle("Device Sans", GMvFontManager::Request_Device));
    ASSERT_TRUE(shared.p);
    EXPECT_EQ(shared->GetFontResource(), device->GetFontResource());
    // The second manager's lookup does not reach the provider, so the count stays at two.
    EXPECT_EQ(provider->Made, 2);  // "Arial" asked for once (not a device font), "Device Sans" once
}

TEST_F(FontManagerTest, StatesAskedForTogetherComeFromTheDelegate)
{
    // One at a time the font map is the copy of the last check (none yet);
    // asked for together, it is the delegate's.
    GPtr<GMvSharedStateImpl> bag = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl());
    GPtr<MapToArial> map = GPtr<MapToArial>::Adopt(new MapToArial());
    bag->SetState(GMvState::State_FontMap, map);
    // The bag is the delegate; single lookups do not consult it until a state check has copied its
    // values.
    GPtr<GMvFontManagerStates> states = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(bag));
    GPtr<GMvState> alone = GPtr<GMvState>::Adopt(states->GetStateAddRef(GMvState::State_FontMap));
    EXPECT_EQ(alone.GetPtr(), nullptr);
    GMvState* together[1] = {nullptr};
    const GMvState::StateType types[1] = {GMvState::State_FontMap};
    // The array form reads from the delegate and adds a reference to each pointer it returns.
    states->GetStatesAddRef(together, types, 1);
    EXPECT_EQ(together[0], map.GetPtr());
    // The raw array holds an added reference, which must be released by hand.
    if (together[0])
        together[0]->Release();
}

} // namespace
