// An overlay element made from a template that holds a text area without a
// font_name is left out with a data error at its line, and its overlay is
// made without it (OGRE read the missing font to copy the template, and
// the process ended).
#include "ScriptGroups.h"

#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(OverlayTemplateCheck, AnElementCopyingAFontlessTextAreaIsLeftOut) {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        "OverlayTemplateCheck",
                        {{{{"templates.overlay",
                            "template element TextArea(OTC/Text)\n{\n}\n"
                            "template container Panel(OTC/Frame)\n{\n    element TextArea(OTC/Frame/Text)\n    {\n    }\n}\n"
                            "template container Panel(OTC/Plain)\n{\n    width 0.5\n}\n"},
                           {"uses.overlay",
                            "overlay OTC/Hud\n{\n    container Panel(OTC/Box) : OTC/Frame\n    {\n    }\n"
                            "    container Panel(OTC/Kept) : OTC/Plain\n    {\n"
                            "        element TextArea(OTC/Score) : OTC/Text\n        {\n        }\n    }\n}\n"}}}}));
    for (const std::string said :
         {"Data error in uses.overlay: line 3: overlay element 'OTC/Box' is made from the template 'OTC/Frame', which "
          "holds the text area 'OTC/Frame/Text' without a font_name; OGRE cannot copy it, and the element is not made\n",
          "Data error in uses.overlay: line 8: overlay element 'OTC/Score' is made from the template 'OTC/Text', which "
          "holds the text area 'OTC/Text' without a font_name; OGRE cannot copy it, and the element is not made\n"})
        EXPECT_NE(qvtest::withBareScriptNames(run.errors, "OverlayTemplateCheck").find(said), std::string::npos)
            << said << run.errors;
    Ogre::Overlay* hud = Ogre::OverlayManager::getSingleton().getByName("OTC/Hud");
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->get2DElements().size(), 1u);
    EXPECT_EQ(hud->get2DElements().front()->getName(), "OTC/Kept");
    EXPECT_EQ(hud->get2DElements().front()->getWidth(), 0.5f);
}

// OGRE copies the first template an element names; an abstract base the
// compiler merged in is blanked out of the list and copies nothing.
TEST(OverlayTemplateCheck, TheTemplateCopiedIsTheFirstNamed) {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        "OverlayTemplateBases",
                        {{{{"bases.overlay",
                            "template container Panel(OTB/Frame)\n{\n    element TextArea(OTB/Frame/Text)\n    {\n    }\n}\n"
                            "abstract overlay_element OTB/Wide Panel\n{\n    width 0.75\n}\n"
                            "overlay OTB/Hud\n{\n"
                            "    overlay_element OTB/Copied Panel : OTB/Frame OTB/Wide\n    {\n    }\n"
                            "    overlay_element OTB/Merged Panel : OTB/Wide OTB/Frame\n    {\n    }\n}\n"}}}}));
    EXPECT_NE(qvtest::withBareScriptNames(run.errors, "OverlayTemplateBases")
                  .find("Data error in bases.overlay: line 13: overlay element 'OTB/Copied' is made from the template "
                        "'OTB/Frame', which holds the text area 'OTB/Frame/Text' without a font_name; OGRE cannot "
                        "copy it, and the element is not made\n"),
              std::string::npos)
        << run.errors;
    Ogre::Overlay* hud = Ogre::OverlayManager::getSingleton().getByName("OTB/Hud");
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->get2DElements().size(), 1u);
    EXPECT_EQ(hud->get2DElements().front()->getName(), "OTB/Merged");
    EXPECT_EQ(hud->get2DElements().front()->getWidth(), 0.75f);
}

// OGRE's compiler looks bases up among the script's abstract objects alone:
// an element made from a template another script made is made unsaid; one
// made from a template that no script makes is said once, where OGRE's
// building of it fails. (OGRE parses an overlay script of a name once.)
TEST(OverlayTemplateCheck, ATemplateIsSaidMissingOnlyWhenOgreHoldsNone) {
    if (!Ogre::OverlayManager::getSingletonPtr()) new Ogre::OverlaySystem();
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        "OverlayTemplateMissing",
                        {{{{"missing_templates.overlay", "template container Panel(OTM/Tpl)\n{\n    width 0.5\n}\n"}}},
                         {{{"missing_uses.overlay", "overlay OTM/Hud\n{\n    container Panel(OTM/Made) : OTM/Tpl\n    {\n    }\n"
                                            "    container Panel(OTM/Lost) : OTM/Nowhere\n    {\n    }\n}\n"}}}}));
    const std::string errors = qvtest::withBareScriptNames(run.errors, "OverlayTemplateMissing");
    EXPECT_EQ(errors.find("OTM/Tpl"), std::string::npos) << errors;
    // One line, the overlay's, which OGRE made as far as the element.
    EXPECT_EQ(errors.rfind("Data error in missing_uses.overlay: line 1: overlay 'OTM/Hud': OverlayElement with name "
                           "OTM/Nowhere not found.", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    Ogre::Overlay* hud = Ogre::OverlayManager::getSingleton().getByName("OTM/Hud");
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->get2DElements().size(), 1u);
    EXPECT_EQ(hud->get2DElements().front()->getName(), "OTM/Made");
    EXPECT_EQ(hud->get2DElements().front()->getWidth(), 0.5f);
}
