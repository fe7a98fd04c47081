/*
 * Guards skinned meshes against vertex buffers of mismatched sizes. A resource group listener
 * attaches a load listener to each mesh as OGRE creates it. When the mesh finishes loading, that
 * listener checks every vertex data against its position buffer and drops the skeleton on a
 * mismatch. The helpers find the buffer bound for a semantic and log through OGRE's log manager
 * when one exists.
 */
#include "OgreChanges/VertexBlendCheck.h"

#include <OGRE/OgreHardwareVertexBuffer.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreSubMesh.h>

#include <string>

#include "OgreChanges/ResourceGroups.h"

namespace qv::ogre {

namespace {
// Gives an empty pointer when the declaration has no element for the semantic or no buffer is
// bound at its source, so an absent buffer counts as nothing to compare.
Ogre::HardwareVertexBufferSharedPtr bufferOf(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic) {
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(semantic);
    if (!element || !data->vertexBufferBinding->isBufferBound(element->getSource())) {
        return Ogre::HardwareVertexBufferSharedPtr();
    }
    return data->vertexBufferBinding->getBuffer(element->getSource());
}

void logProblem(const std::string& text) {
    // Without a log manager the message is dropped and only the false result reports the problem.
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr()) logs->logMessage(text, Ogre::LML_CRITICAL);
}
}  // namespace

bool checkVertexBlendBuffers(const Ogre::VertexData* vertexData) {
    // No vertex data, or no bound position buffer, leaves nothing to read side by side, so it
    // passes.
    if (!vertexData) return true;
    Ogre::HardwareVertexBufferSharedPtr position = bufferOf(vertexData, Ogre::VES_POSITION);
    if (!position) return true;
    // For example, a position buffer of 100 vertices in a vertex data that claims 120 fails here.
    if (position->getNumVertices() != vertexData->vertexCount) {
        logProblem("Mesh problem 1: " + std::to_string(position->getNumVertices()) +
                   "!= " + std::to_string(vertexData->vertexCount));
        return false;
    }
    // Each buffer present must match the position buffer's count; an unbound one is skipped.
    for (Ogre::VertexElementSemantic semantic : {Ogre::VES_NORMAL, Ogre::VES_BLEND_INDICES, Ogre::VES_BLEND_WEIGHTS}) {
        Ogre::HardwareVertexBufferSharedPtr other = bufferOf(vertexData, semantic);
        if (other && other->getNumVertices() != position->getNumVertices()) {
            logProblem("Mesh problem 2: " + std::to_string(position->getNumVertices()) +
                       "!= " + std::to_string(other->getNumVertices()));
            return false;
        }
    }
    return true;
}

bool checkMeshVertexBlend(Ogre::Mesh* mesh) {
    if (!mesh || !mesh->hasSkeleton()) return true;
    bool sound = checkVertexBlendBuffers(mesh->sharedVertexData);
    // The loop stops at the first failing vertex data. Submeshes that use shared vertices were
    // already covered by the check of the shared data.
    for (unsigned short i = 0; sound && i < mesh->getNumSubMeshes(); ++i) {
        Ogre::SubMesh* sub = mesh->getSubMesh(i);
        if (!sub->useSharedVertices) sound = checkVertexBlendBuffers(sub->vertexData);
    }
    // A single failing vertex data unskins the whole mesh.
    if (!sound) mesh->setSkeletonName("");
    return sound;
}

namespace {
class MeshLoadCheck : public Ogre::Resource::Listener {
public:
    void loadingComplete(Ogre::Resource* resource) override {
        // The static_cast relies on MeshCreationWatch attaching this listener only to resources
        // whose creator is the mesh manager.
        checkMeshVertexBlend(static_cast<Ogre::Mesh*>(resource));
    }
};

// Gives every mesh the check as soon as OGRE creates it.
class MeshCreationWatch : public Ogre::ResourceGroupListener {
public:
    void resourceCreated(const Ogre::ResourcePtr& resource) override {
        // One stateless listener serves every mesh; being static, the pointer given to addListener
        // stays valid for the program's run.
        static MeshLoadCheck check;
        if (resource && resource->getCreator() == Ogre::MeshManager::getSingletonPtr()) resource->addListener(&check);
    }
};
}  // namespace

void installVertexBlendCheck() {
    // Static for the same reason: the group listener registered below must stay alive after this
    // call returns.
    static MeshCreationWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::ogre
