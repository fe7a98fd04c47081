// The editor manager's channels over a real editor link: what scripts send
// reaches the editor's socket with its exact text, what the editor sends
// lands in the manager's incoming queue, and the identifier list follows
// the linked resources.

#include "EditorTestSupport.h"

#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "visuals/VisualsTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using qv::core::Handle;
using qv::game::IDEManager;

TEST(EditorChannels, SendMessageJoinsEveryArgumentWithTabsAsTostringWritesIt) {
    const char* const cases[][2] = {
        {"IDEManager.sendMessage(1, nil, 'a')", "[CONSOLE]1\tnil\ta\n"},
        {"IDEManager.sendMessage()", "[CONSOLE]\n"},
        {"IDEManager.sendMessage(true, 2.5, setmetatable({}, {__tostring = function() return 'obj' end}))",
         "[CONSOLE]true\t2.5\tobj\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        ASSERT_EQ(editortest::lua(c[0]), "");
        EXPECT_EQ(editortest::nextMessageToEditor(), c[1]);
    }
}

TEST(EditorChannels, ATostringThatGivesNoStringIsAnErrorAndQueuesNothing) {
    const std::string result = editortest::lua(
        "IDEManager.sendMessage('a', setmetatable({}, {__tostring = function() return {} end}))");
    EXPECT_NE(result.find("'tostring' must return a string to 'print'"), std::string::npos) << result;
    EXPECT_TRUE(qv::core::Manager<qv::core::MessageManager>::getInstance()->outgoingChannel("CONSOLE")->empty());
    // The manager still works afterwards.
    editortest::lua("IDEManager.sendMessage('after')");
    EXPECT_EQ(editortest::nextMessageToEditor(), "[CONSOLE]after\n");
}

TEST(EditorChannels, TheEditorsConsoleMessagesReachTheManagersQueueAndBadOnesAreDropped) {
    editortest::editor();
    qv::core::MessageQueue* incoming =
        qv::core::Manager<qv::core::MessageManager>::getInstance()->incomingChannel("CONSOLE");
    const size_t before = incoming->size();
    editortest::sendFromEditor("no channel at all");
    editortest::sendFromEditor("[CONSOLE]select editorVisual");
    for (int i = 0; i < 10 && incoming->size() == before; ++i) editortest::pumpLink();
    ASSERT_EQ(incoming->size(), before + 1);
    EXPECT_EQ(incoming->join("|").substr(incoming->join("|").rfind("select")), "select editorVisual");
}

TEST(EditorChannels, LinkedIdentifiersGoOutAsOneMessageInTheListOrder) {
    IDEManager& editor = editortest::editor();
    editor.unloadAllResources();
    editortest::lua("IDEManager.getLinkedIdentifiers()");
    EXPECT_EQ(editortest::nextMessageToEditor(), "[IDENTIFIERS]\n");

    // Banks come after visual templates in the list, whatever the link order
    // or the byte order of the names.
    const std::string bankName = "aEditorBank";
    qvtest::archive().add(bankName, 17,
                          "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName></animationBank>");
    Handle<qv::core::AbstractReferenceCounted> bank = qv::resource::Resource::get(bankName);
    ASSERT_TRUE(bank);
    {
        Handle<qv::resource::Visual> visual = qv::resource::VisualManager::getInstance()->createVisual(
            qvtest::kCharacter, "identifiersVisual", qvtest::scene());
        editortest::lua("IDEManager.getLinkedIdentifiers()");
        EXPECT_EQ(editortest::nextMessageToEditor(),
                  std::string("[IDENTIFIERS]") + qvtest::kCharacter + ";" + bankName + "\n");

        // A resource still in use stays linked through the unload.
        editor.unloadAllResources();
        EXPECT_EQ(IDEManager::linkedIdentifiersText(), std::string(qvtest::kCharacter) + ";" + bankName);
    }
    bank.release();
    editor.unloadAllResources();
    EXPECT_EQ(IDEManager::linkedIdentifiersText(), "");
}

}  // namespace

namespace {

// Resource types played by the test (this program links no struct, entity
// or cut-scene managers): each records what the editor manager asks of it.
std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

template <int Id>
qv::resource::ResourceType recordingType(const char* prefix) {
    static const char* name = prefix;
    qv::resource::ResourceType type;
    type.id = Id;
    type.linkedIdentifiers = [] { return std::vector<std::string>{std::string(name) + "1", std::string(name) + "2"}; };
    type.onUnlink = [](std::string identifier) { calls().push_back("onUnlink " + identifier); };
    type.unlink = [](std::string identifier) { calls().push_back("unlink " + identifier); };
    return type;
}

TEST(EditorResources, StructsRunEveryOnUnlinkFirstAndEachTypeKeepsItsPlaceInTheLists) {
    IDEManager& editor = editortest::editor();
    qv::resource::Resource::registerType(recordingType<2>("struct"), "Struct");
    qv::resource::Resource::registerType(recordingType<1>("declaration"), "Declaration");
    qv::resource::Resource::registerType(recordingType<11>("cutScene"), "RTC");
    Handle<qv::resource::Visual> visual =
        qv::resource::VisualManager::getInstance()->createVisual(qvtest::kCharacter, "resourcesVisual", qvtest::scene());

    // Visual templates, ..., cut-scenes, ..., structs, declarations.
    EXPECT_EQ(IDEManager::linkedIdentifiersText(),
              std::string(qvtest::kCharacter) + ";cutScene1;cutScene2;struct1;struct2;declaration1;declaration2");

    calls().clear();
    editor.unloadAllResources();
    // Only structs get their on-unlink functions called, all before any unlink.
    const std::vector<std::string> expected = {"onUnlink struct1",    "onUnlink struct2",    "unlink struct1",
                                               "unlink struct2",      "unlink declaration1", "unlink declaration2",
                                               "unlink cutScene1",    "unlink cutScene2"};
    EXPECT_EQ(calls(), expected);
}

}  // namespace
