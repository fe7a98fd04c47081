/*
 * Sets up, once per process, the editor manager that the editor tests share: the visuals world, an
 * editor link whose port is written into the config, the editor's two loopback connections to it,
 * and the Lua classes of the gizmos and the editor manager. The link and Lua helpers call editor()
 * first, so any of them may be the first call of a test run. pumpLink drives the message manager,
 * nextMessageToEditor polls the game's outgoing socket through it, and sendFromEditor writes on
 * the other socket. squareMesh and sectionVertices build and read back Ogre geometry for the
 * tests' checks.
 */
#include "EditorTestSupport.h"

#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/Gizmo.h"
#include "editorlink/LinkTestSupport.h"
#include "visuals/VisualsTestEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace editortest {

namespace {
// Descriptors of the editor's two connections; both stay -1 until editor() connects them.
struct EditorSockets {
    int fromGame = -1;
    int toGame = -1;
};

// A function-local static, so every helper below sees the same pair for the whole process.
EditorSockets& sockets() {
    static EditorSockets instance;
    return instance;
}
}  // namespace

qv::game::IDEManager& editor() {
    static bool ready = false;
    // ready is set before the setup steps run, so if one of them throws, later calls skip setup
    // and return the manager anyway.
    if (!ready) {
        ready = true;
        qvtest::ensureVisualsEnvironment();
        const int port = linktest::freePortPair();
        linktest::setConfig("IDEConnectionPort", std::to_string(port));
        // The port goes into the config before the message manager instance is first got, and the
        // editor connects only after that: fromGame on the port, toGame on the next one.
        qv::core::Manager<qv::core::MessageManager>::getInstance();
        sockets().fromGame = linktest::connectTo(port);
        sockets().toGame = linktest::connectTo(port + 1);
        if (sockets().fromGame < 0 || sockets().toGame < 0) throw std::runtime_error("editor link refused the editor");
        qv::game::AbstractGizmo::registerLuaClass();
        qv::game::IDEManager::registerLuaClass();
    }
    return *qv::core::Manager<qv::game::IDEManager>::getInstance();
}

void pumpLink() {
    editor();
    qv::core::Manager<qv::core::MessageManager>::getInstance()->update(50);
}

std::string nextMessageToEditor() {
    editor();
    std::string message;
    // Up to 20 pumps; a failed read clears the message and tries again, so the result stays ""
    // when nothing arrives.
    for (int attempt = 0; attempt < 20 && message.empty(); ++attempt) {
        pumpLink();
        if (!linktest::readMessage(sockets().fromGame, message)) message.clear();
    }
    return message;
}

void sendFromEditor(const std::string& text) {
    editor();
    // The appended NUL is what ends one message on the wire.
    linktest::writeAll(sockets().toGame, text + std::string(1, '\0'));
}

std::string lua(const std::string& chunk) {
    editor();
    return qvtest::luaResult(chunk);
}

const std::string& squareMesh() {
    static const std::string name = "editorTestSquare";
    // The plane is made only when absent, so every test reuses the one mesh resource.
    if (!Ogre::MeshManager::getSingleton().resourceExists(name)) {
        Ogre::MeshManager::getSingleton().createPlane(name, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0),
                                                      2, 2);
    }
    return name;
}

std::vector<ManualVertex> sectionVertices(Ogre::ManualObject* object, unsigned section) {
    std::vector<ManualVertex> vertices;
    const Ogre::VertexData* data = object->getSections()[section]->getRenderOperation()->vertexData;
    const Ogre::VertexElement* position = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    const Ogre::VertexElement* colour = data->vertexDeclaration->findElementBySemantic(Ogre::VES_DIFFUSE);
    // Position and colour must share one buffer source, because only that buffer is locked and
    // both are read from the same vertex pointer; any other layout fails the test and yields no
    // vertices.
    if (!position || !colour || position->getSource() != colour->getSource()) {
        ADD_FAILURE() << "unexpected vertex layout";
        return vertices;
    }
    Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(position->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    for (size_t i = 0; i < data->vertexCount; ++i) {
        // vertexStart offsets into the buffer, and the buffer's vertex size is the stride between
        // vertices.
        auto* vertex = static_cast<unsigned char*>(lock.pData) + (data->vertexStart + i) * buffer->getVertexSize();
        float* xyz = nullptr;
        position->baseVertexPointerToElement(vertex, &xyz);
        Ogre::uint32* packed = nullptr;
        colour->baseVertexPointerToElement(vertex, &packed);
        ManualVertex v;
        v.position = Ogre::Vector3(xyz[0], xyz[1], xyz[2]);
        if (colour->getType() == Ogre::VET_COLOUR_ARGB)
            v.colour.setAsARGB(*packed);
        else
            v.colour.setAsABGR(*packed);  // ABGR and UBYTE4_NORM keep R in the lowest byte
        vertices.push_back(v);
    }
    return vertices;
}

}  // namespace editortest
