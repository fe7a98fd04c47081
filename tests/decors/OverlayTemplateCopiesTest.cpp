// What OGRE's overlay manager copies making elements from templates is
// reckoned before it makes them, exactly, and bounded: templates that each
// copy the one before twice, or name the copies of copies again, are not
// made past the bound, said at their line; honest libraries are made whole.
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/OverlayTemplateCopies.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/ScriptObjectBuild.h"

#include <Ogre.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

void ensureOverlays() {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
}

// The elements at or below one OGRE holds, the bytes of their names and of
// their captions.
void addHeld(const Ogre::OverlayElement& element, qv::loader::OverlayCopies& held) {
    held += {1, element.getName().size()};
    held.settingBytes += element.getCaption().asUTF8().size();
    if (const auto* container = dynamic_cast<const Ogre::OverlayContainer*>(&element))
        for (const auto& child : container->getChildren()) addHeld(*child.second, held);
}

// ... and those written in an object of the script, named as OGRE names them,
// with the captions written (of one word).
void addWritten(const Ogre::ObjectAbstractNode& object, qv::loader::OverlayCopies& written) {
    if (qv::loader::isOverlayElementObject(object)) written += {1, qv::loader::overlayElementName(object).size()};
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type == Ogre::ANT_OBJECT) addWritten(static_cast<const Ogre::ObjectAbstractNode&>(*child), written);
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& setting = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        if (setting.name == "caption" && setting.values.size() == 1)
            written.settingBytes += static_cast<const Ogre::AtomAbstractNode&>(*setting.values.front()).value.size();
    }
}

// OGRE's compiler makes the script's objects one by one, the copies of each
// reckoned just before; the templates and overlays made are then read back.
struct ReckonedBeside : Ogre::ScriptCompilerListener {
    bool postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) override {
        for (const Ogre::AbstractNodePtr& node : *nodes) {
            if (node->type != Ogre::ANT_OBJECT) continue;
            const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*node);
            addWritten(object, written);
            if (qv::loader::isOverlayElementObject(object)) templates.push_back(qv::loader::overlayElementName(object));
            if (qv::loader::isOverlayObject(object)) overlays.push_back(object.name);
        }
        copies.beginScript(*nodes);
        qv::loader::buildObjectsOneByOne(*compiler, *nodes, [&](Ogre::ObjectAbstractNode& object) {
            reckoned += copies.reckon(object);
            return copies.admit(object);
        });
        return false;
    }
    qv::loader::OverlayTemplateCopies copies;
    qv::loader::OverlayCopies reckoned, written;
    std::vector<std::string> templates, overlays;
};

// `count` templates NAME1 ... each holding `each` elements made from the one
// before (NAME0 holds one plain element).
std::string nestedTemplates(const std::string& name, int count, int each) {
    std::string text = "template container Panel(" + name + "0)\n{\n    container Panel(" + name + "0/k)\n    {\n    }\n}\n";
    for (int i = 1; i <= count; ++i) {
        const std::string here = name + std::to_string(i);
        text += "template container Panel(" + here + ")\n{\n";
        for (int k = 0; k < each; ++k)
            text += "    container Panel(" + here + "/" + std::to_string(k) + ") : " + name + std::to_string(i - 1) +
                    "\n    {\n    }\n";
        text += "}\n";
    }
    return text;
}

// The same, the element of NAME0 with a caption of `characters`.
std::string captionedTemplates(const std::string& name, int count, int each, std::size_t characters) {
    const std::string plain = "container Panel(" + name + "0/k)\n    {\n";
    std::string text = nestedTemplates(name, count, each);
    return text.insert(text.find(plain) + plain.size(), "        caption " + std::string(characters, 'c') + "\n");
}

// A dialog of templates four levels deep (a dialog holding a title row and
// a list of ten rows, each row two buttons; a larger dialog made from it)
// and `count` overlays each holding two dialogs and a larger one: the names
// of the copies in an overlay are about twice as long as the template's own.
std::string dialogLibrary(const std::string& prefix, int count) {
    const auto panel = [&](const std::string& name, const std::string& from, const std::string& inside) {
        return "container Panel(" + prefix + name + ")" + (from.empty() ? "" : " : " + prefix + from) + "\n{\n" +
               inside + "}\n";
    };
    std::string list;
    for (int i = 0; i < 10; ++i) list += panel("/List/R" + std::to_string(i), "/Row", "");
    std::string text =
        "template " + panel("/Btn", "", panel("/Btn/Label", "", "") + panel("/Btn/Icon", "", "")) + "template " +
        panel("/Row", "", panel("/Row/Ok", "/Btn", "") + panel("/Row/Cancel", "/Btn", "") + panel("/Row/Text", "", "")) +
        "template " + panel("/List", "", list) + "template " +
        panel("/Dialog", "",
              panel("/Dialog/Title", "/Row", "") + panel("/Dialog/List", "/List", "") + panel("/Dialog/Close", "/Btn", "")) +
        "template " + panel("/Big", "/Dialog", panel("/Big/List2", "/List", ""));
    for (int i = 0; i < count; ++i) {
        const std::string n = "/O" + std::to_string(i);
        text += "overlay " + prefix + n + "\n{\n" + panel(n + "/1", "/Dialog", "") + panel(n + "/2", "/Big", "") +
                panel(n + "/3", "/Dialog", "") + "}\n";
    }
    return text;
}

TEST(OverlayTemplateCopies, CopiesAreReckonedAsOgreMakesThem) {
    ensureOverlays();
    // A chain of templates each made from the one before (the first holding
    // an element), one holding elements in elements, one copied inside itself
    // as it stands, a text area (no container, which copies no element) made
    // from a template, and templates of the newer form over those of an
    // earlier script (read from OGRE), and captions: on a template and its
    // element, copied by elements and a text area (which takes the caption
    // alone), copies of copies carrying them, and written on an element
    // copying a template without one (its own replacing none).
    std::string chain = "template container Panel(RC/0)\n{\n    container Panel(RC/0/p)\n    {\n    }\n}\n";
    for (int i = 1; i <= 12; ++i)
        chain += "template container Panel(RC/" + std::to_string(i) + ") : RC/" + std::to_string(i - 1) +
                 "\n{\n    container Panel(RC/" + std::to_string(i) + "/own)\n    {\n    }\n}\n";
    const std::string deep = "template container Panel(RD/Base)\n{\n    container Panel(RD/a)\n    {\n"
                             "        container Panel(RD/b)\n        {\n            container Panel(RD/c)\n"
                             "            {\n            }\n        }\n    }\n}\n"
                             "template container BorderPanel(RD/Over)\n{\n    container Panel(RD/x) : RD/Base\n    {\n"
                             "        container Panel(RD/y) : RD/Base\n        {\n        }\n    }\n"
                             "    container Panel(RD/z) : RD/Base\n    {\n    }\n}\n"
                             "overlay RD/Hud\n{\n    container Panel(RD/Hud/1) : RD/Over\n    {\n    }\n"
                             "    container Panel(RD/Hud/2) : RD/Over\n    {\n"
                             "        element TextArea(RD/Hud/2/t) : RD/Over\n        {\n        }\n    }\n}\n";
    const std::string itself = "template container Panel(RS/T)\n{\n    container Panel(RS/a)\n    {\n"
                               "        container Panel(RS/b) : RS/T\n        {\n        }\n    }\n"
                               "    container Panel(RS/c) : RS/T\n    {\n    }\n"
                               "    container Panel(RS/d) : RS/T\n    {\n    }\n}\n";
    std::string newer = "overlay_element RN/Top Panel : RW2\n{\n    overlay_element RN/in Panel : RW1\n    {\n    }\n}\n"
                        "overlay RN/Hud\n{\n";
    for (int i = 0; i < 20; ++i)
        newer += "    overlay_element RN/Hud/" + std::to_string(i) + " Panel : RN/Top\n    {\n    }\n";
    newer += "}\n";
    const std::string captions =
        "template container Panel(RK/0)\n{\n    caption " + std::string(50, 'y') +
        "\n    container Panel(RK/0/t)\n    {\n        caption " + std::string(300, 'c') + "\n    }\n}\n"
        "template container Panel(RK/1)\n{\n    container Panel(RK/1/a) : RK/0\n    {\n    }\n"
        "    container Panel(RK/1/b) : RK/0\n    {\n    }\n}\n"
        "template container Panel(RK/2)\n{\n    container Panel(RK/2/a) : RK/1\n    {\n    }\n"
        "    container Panel(RK/2/b) : RK/1\n    {\n        caption " + std::string(20, 'z') + "\n    }\n}\n"
        "overlay RK/Hud\n{\n    container Panel(RK/Hud/1) : RK/2\n    {\n    }\n"
        "    container Panel(RK/Hud/2) : RK/1\n    {\n        element TextArea(RK/Hud/2/t) : RK/0\n        {\n"
        "        }\n    }\n}\n"
        "overlay_element RK/New Panel : RK/1\n{\n}\n";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"two a level", nestedTemplates("RT", 6, 2)},
             {"one a level", nestedTemplates("RO", 12, 1)},
             {"three a level", nestedTemplates("RW", 4, 3)},
             {"chain of templates", chain},
             {"elements in elements", deep},
             {"copied inside itself", itself},
             {"newer form, over earlier templates", newer},
             {"a dialog of templates four levels deep", dialogLibrary("DR", 2)},
             {"captions", captions},
             {"captions in copies of copies", captionedTemplates("RQ", 5, 2, 1000)},
         }) {
        // OGRE's own compiler, which knows the words of overlay scripts.
        Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
        Ogre::ScriptCompilerListener* before = compilers.getListener();
        ReckonedBeside beside;
        compilers.setListener(&beside);
        Ogre::DataStreamPtr script(new Ogre::MemoryDataStream("forms.overlay", const_cast<char*>(text.data()), text.size()));
        compilers.parseScript(script, "OverlayCopyForms");
        compilers.setListener(before);
        qv::loader::OverlayCopies held;
        for (const std::string& made : beside.templates)
            if (Ogre::OverlayManager::getSingleton().hasOverlayElement(made, true))
                addHeld(*Ogre::OverlayManager::getSingleton().getOverlayElement(made, true), held);
        for (const std::string& made : beside.overlays)
            if (Ogre::Overlay* overlay = Ogre::OverlayManager::getSingleton().getByName(made))
                for (const Ogre::OverlayContainer* element : overlay->get2DElements()) addHeld(*element, held);
        ASSERT_GT(beside.reckoned.elements, 0u) << name;
        EXPECT_EQ(held.elements, beside.written.elements + beside.reckoned.elements) << name;
        EXPECT_EQ(held.nameBytes, beside.written.nameBytes + beside.reckoned.nameBytes) << name;
        EXPECT_EQ(held.settingBytes, beside.written.settingBytes + beside.reckoned.settingBytes) << name;
        if (name.find("captions") == 0) {
            EXPECT_GT(beside.reckoned.settingBytes, held.settingBytes / 2) << name;
        }
    }
}

// The templates of the outside probe, in a script no overlay uses: 14
// levels of two elements made from the level before took OGRE 53 s and 5 GB,
// 26 levels of one 2.3 GB, all unsaid. They stop at the floor of the bound,
// the template past it not made, said at its line (those after it copy
// nothing of it: OGRE says it holds no template of the name), at any depth
// (40 levels, whose 80 elements copying a template were each allowed the 40
// templates, stopped past 600 MB), since the elements copying the larger
// ones are allowed nothing; the chain of one a level from the template
// where, with those before, it passes; thirty elements a level at the
// fourth, whose copy alone passes the bound; honest libraries are made
// whole: 1,500 overlays over a dialog of four buttons made from one
// template, 60 overlays over a dialog of templates four levels deep (whose
// copies' names grow longer than the templates' own), and 60 screens of 40
// slots of 20 parts, each slot made from one template under a long name that
// the copies of its parts carry too. A caption of 4,000 characters on the
// first of 5 levels of four, copied 1,024 times into each element copying
// the fifth (12 MB, allowed nothing), stops those elements (at the first,
// after the templates' own 16 MB), where their elements alone were made.
TEST(OverlayTemplateCopies, TemplatesCopyingPastTheBoundAreNotMade) {
    ensureOverlays();
    std::string library = "template container Panel(HL/Button)\n{\n";
    for (const char* part : {"left", "middle", "right"})
        library += "    container Panel(HL/Button/" + std::string(part) + ")\n    {\n    }\n";
    library += "}\ntemplate container Panel(HL/Dialog)\n{\n";
    for (int i = 0; i < 4; ++i)
        library += "    container Panel(HL/Dialog/" + std::to_string(i) + ") : HL/Button\n    {\n    }\n";
    library += "}\n";
    std::string uses;
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        uses += "overlay HL/O" + n + "\n{\n    container Panel(HL/O" + n + "/Box) : HL/Dialog\n    {\n    }\n}\n";
    }
    // A template of 400 plain elements, copied by one element of a name of
    // 100,000 bytes, which each of its 400 copies would begin with.
    std::string wide = "template container Panel(LN/Wide)\n{\n";
    for (int i = 0; i < 400; ++i) wide += "    container Panel(LN/Wide/" + std::to_string(i) + ")\n    {\n    }\n";
    wide += "}\n";
    const std::string longNamed = "overlay LN/Hud\n{\n    container Panel(LN/" + std::string(100000, 'n') +
                                  ") : LN/Wide\n    {\n    }\n}\n";
    const std::string longLine = std::to_string(std::count(wide.begin(), wide.end(), '\n') + 1);
    std::string slots = "template container Panel(HS/Slot)\n{\n";
    for (int part = 0; part < 20; ++part) slots += "    container Panel(HS/Slot/" + std::to_string(part) + ")\n    {\n    }\n";
    slots += "}\n";
    for (int screen = 0; screen < 60; ++screen) {
        slots += "overlay HS/Screen" + std::to_string(screen) + "\n{\n";
        for (int slot = 0; slot < 40; ++slot)
            slots += "    container Panel(HS/Screen" + std::to_string(screen) + "/InventoryGrid/Slot" +
                     std::to_string(slot) + ") : HS/Slot\n    {\n    }\n";
        slots += "}\n";
    }
    std::string captioned = captionedTemplates("HC", 5, 4, 4000);
    const std::string captionLine = std::to_string(std::count(captioned.begin(), captioned.end(), '\n') + 1);
    for (int i = 0; i < 4; ++i)
        captioned += "overlay HC/O" + std::to_string(i) + "\n{\n    container Panel(HC/O" + std::to_string(i) +
                     "/Box) : HC5\n    {\n    }\n}\n";
    const std::string floor = std::to_string(qv::loader::kScriptCopyMemoryFloor);
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        "OverlayCopyBound", {{{{"two.overlay", nestedTemplates("HT", 14, 2)},
                                               {"forty.overlay", nestedTemplates("HF", 40, 2)},
                                               {"one.overlay", nestedTemplates("HO", 26, 1)},
                                               {"thirty.overlay", nestedTemplates("HX", 4, 30)},
                                               {"library.overlay", library + uses},
                                               {"dialogs.overlay", dialogLibrary("DL", 60)},
                                               {"slots.overlay", slots},
                                               {"long.overlay", wide + longNamed},
                                               {"caption.overlay", captioned}}}}));
    const std::string errors = qvtest::withBareScriptNames(run.errors, "OverlayCopyBound");
    for (const std::string& said : {
             "Data error in two.overlay: line 88: overlay element 'HT10' expands past " + floor +
                 " bytes of memory through the templates its elements copy; it is not made\n",
             "Data error in forty.overlay: line 88: overlay element 'HF10' expands past " + floor +
                 " bytes of memory through the templates its elements copy; it is not made\n",
             "Data error in one.overlay: line 115: the objects from here on are not made: with those before, they "
             "expand past " + floor + " bytes of memory through the templates their elements copy\n",
             // Thirty a level: the third made (30 copies of the second, each
             // paid by its element), the fourth past the bound alone.
             std::string("Data error in thirty.overlay: line 286: overlay element 'HX4' expands past "),
             "Data error in caption.overlay: line " + captionLine +
                 ": the objects from here on are not made: with those before, they expand past " + floor +
                 " bytes of memory through the templates their elements copy\n",
             "Data error in long.overlay: line " + longLine + ": overlay 'LN/Hud' expands past " + floor +
                 " bytes of memory through the templates its elements copy; it is not made\n",
         })
        EXPECT_NE(errors.find(said), std::string::npos) << said << errors.substr(0, 3000);
    for (const char* honest : {"library.overlay", "dialogs.overlay", "slots.overlay"})
        EXPECT_EQ(errors.find(honest), std::string::npos) << honest << errors.substr(0, 3000);
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    for (const auto& [name, made] : std::vector<std::pair<std::string, bool>>{
             {"HT9", true}, {"HT10", false}, {"HF9", true}, {"HF10", false}, {"HO18", true}, {"HO19", false},
             {"HO26", false}, {"HX3", true}, {"HX4", false}, {"HC5", true}})
        EXPECT_EQ(overlays.hasOverlayElement(name, true), made) << name;
    EXPECT_EQ(overlays.getByName("HC/O0"), nullptr);
    // Those after HT10 are made as far as OGRE can: HT11 empty, and each
    // after it of two copies of the one before.
    qv::loader::OverlayCopies last;
    addHeld(*overlays.getOverlayElement("HT14", true), last);
    EXPECT_EQ(last.elements, 15u);
    int whole = 0;
    for (int i = 0; i < 1500; ++i) {
        const Ogre::Overlay* overlay = overlays.getByName("HL/O" + std::to_string(i));
        qv::loader::OverlayCopies held;
        if (overlay && overlay->get2DElements().size() == 1) addHeld(*overlay->get2DElements().front(), held);
        whole += held.elements == 17;
    }
    EXPECT_EQ(whole, 1500);
    // Each overlay of the dialogs holds a dialog, a larger one and a dialog
    // whole (93, 174 and 93 elements).
    whole = 0;
    for (int i = 0; i < 60; ++i) {
        const Ogre::Overlay* overlay = overlays.getByName("DL/O" + std::to_string(i));
        std::vector<std::size_t> held;
        if (overlay)
            for (const Ogre::OverlayContainer* element : overlay->get2DElements()) {
                qv::loader::OverlayCopies in;
                addHeld(*element, in);
                held.push_back(in.elements);
            }
        whole += held == std::vector<std::size_t>{93, 174, 93};
    }
    EXPECT_EQ(whole, 60);
    int wholeScreens = 0;
    for (int screen = 0; screen < 60; ++screen) {
        const Ogre::Overlay* overlay = overlays.getByName("HS/Screen" + std::to_string(screen));
        qv::loader::OverlayCopies held;
        if (overlay)
            for (const Ogre::OverlayContainer* slot : overlay->get2DElements()) addHeld(*slot, held);
        wholeScreens += held.elements == 40 * 21;
    }
    EXPECT_EQ(wholeScreens, 60);
}

// An element pays only for what OGRE copies into it: one naming a template
// the script makes further down gets nothing from OGRE (which holds no
// template of that name yet, and stops the overlay there), and one naming a
// template the script makes again (from the eighth) gets the first, which
// OGRE keeps (here empty); so they allow nothing, and 130 of them over the
// eighth of two a level (about 7.5 MB a copy) leave the templates below at
// the floor: the tenth is not made.
TEST(OverlayTemplateCopies, ElementsOgreCopiesNothingIntoAllowNothing) {
    ensureOverlays();
    const auto copiers = [](const std::string& prefix, const std::string& copied) {
        std::string text = "overlay " + prefix + "/Early\n{\n";
        for (int i = 0; i < 130; ++i)
            text += "    container Panel(" + prefix + "/C" + std::to_string(i) + ") : " + copied + "\n    {\n    }\n";
        return text + "}\n";
    };
    // The first template HA/X in a location of its own, read first.
    const std::vector<std::pair<std::string, std::vector<qvtest::ScriptLocation>>> cases{
        {"HE", {{{{"early.overlay", copiers("HE", "HE8") + nestedTemplates("HE", 12, 2)}}}}},
        {"HA",
         {{{{"first.overlay", "template container Panel(HA/X)\n{\n}\n"}}},
          {{{"again.overlay", nestedTemplates("HA", 12, 2) + "template container Panel(HA/X) : HA7\n{\n}\n" +
                                  copiers("HA", "HA/X")}}}}},
    };
    for (const auto& [prefix, locations] : cases) {
        qvtest::ScriptGroupRun run;
        ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup("OverlayCopyNothing" + prefix, locations));
        const std::string errors = qvtest::withBareScriptNames(run.errors, "OverlayCopyNothing" + prefix);
        const std::string said = "overlay element '" + prefix + "10' expands past " +
                                 std::to_string(qv::loader::kScriptCopyMemoryFloor) +
                                 " bytes of memory through the templates its elements copy; it is not made\n";
        EXPECT_NE(errors.find(said), std::string::npos) << prefix << errors.substr(0, 3000);
        Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
        EXPECT_TRUE(overlays.hasOverlayElement(prefix + "9", true)) << prefix;
        EXPECT_FALSE(overlays.hasOverlayElement(prefix + "10", true)) << prefix;
    }
}

// Libraries of a few levels of a few elements, each level made from the one
// below, used by many overlays: each overlay's copy is small, however large
// it is beside the few lines of the templates (4 levels of 6: 2,850 elements
// from 30 written), and each overlay copying it pays for it. They are made
// whole, each overlay holding what OGRE makes of the template (OGRE alone
// makes them in seconds and a few hundred MB), where a bound of what the
// templates write stopped them at 32 MiB (the 100 overlays over 5 levels
// of 3 after the 17th, those over 4 levels of 6 after the 4th).
TEST(OverlayTemplateCopies, LibrariesOfAFewLevelsAreMadeWhole) {
    ensureOverlays();
    struct Library {
        int levels, each, overlays;
    };
    for (const Library& library : {Library{5, 3, 100}, Library{6, 2, 100}, Library{4, 6, 50}}) {
        const std::string shape = std::to_string(library.levels) + "x" + std::to_string(library.each);
        const std::string prefix = "HW" + shape + "/";
        std::string text = nestedTemplates(prefix, library.levels, library.each);
        for (int i = 0; i < library.overlays; ++i) {
            const std::string n = prefix + "O" + std::to_string(i);
            text += "overlay " + n + "\n{\n    container Panel(" + n + "/Box) : " + prefix +
                    std::to_string(library.levels) + "\n    {\n    }\n}\n";
        }
        qvtest::ScriptGroupRun run;
        ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup("OverlayLibrary" + shape,
                                                            {{{{"library" + shape + ".overlay", text}}}}));
        EXPECT_EQ(run.errors, "") << shape;
        // The first template holds one element; each after it `each` elements
        // made from the one before, with what it holds.
        std::size_t held = 1;
        for (int level = 1; level <= library.levels; ++level) held = library.each * (1 + held);
        int whole = 0;
        for (int i = 0; i < library.overlays; ++i) {
            const Ogre::Overlay* overlay = Ogre::OverlayManager::getSingleton().getByName(prefix + "O" + std::to_string(i));
            qv::loader::OverlayCopies in;
            if (overlay && overlay->get2DElements().size() == 1) addHeld(*overlay->get2DElements().front(), in);
            whole += in.elements == 1 + held;
        }
        EXPECT_EQ(whole, library.overlays) << shape << ": each overlay of " << 1 + held << " elements";
    }
}

}  // namespace
