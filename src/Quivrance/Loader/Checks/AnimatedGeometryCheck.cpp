#include "Quivrance/Loader/Checks/AnimatedGeometryCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreMesh.h>
#include <OgreSubMesh.h>

#include <set>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

std::string elementTypeText(Ogre::VertexElementType type) {
    switch (type) {
    case Ogre::VET_FLOAT1: return "one float a vertex";
    case Ogre::VET_FLOAT2: return "two floats a vertex";
    case Ogre::VET_FLOAT3: return "three floats a vertex";
    case Ogre::VET_FLOAT4: return "four floats a vertex";
    default: return "of vertex element type " + std::to_string(int(type));
    }
}

// The element OGRE's animation code takes for three floats, as it looks it
// up (by semantic, index 0), when it is of another type; null otherwise.
const Ogre::VertexElement* notThreeFloats(const Ogre::VertexData& data, Ogre::VertexElementSemantic semantic) {
    const Ogre::VertexElement* element = data.vertexDeclaration->findElementBySemantic(semantic);
    return element && element->getType() != Ogre::VET_FLOAT3 ? element : nullptr;
}

std::string valuesName(Ogre::VertexElementSemantic semantic) {
    switch (semantic) {
    case Ogre::VES_POSITION: return "positions";
    case Ogre::VES_NORMAL: return "normals";
    case Ogre::VES_TEXTURE_COORDINATES: return "texture coordinates";
    case Ogre::VES_DIFFUSE:
    case Ogre::VES_SPECULAR: return "colours";
    default: return "values of semantic " + std::to_string(int(semantic));
    }
}

// The elements' types and semantics read here are values of OGRE's types:
// a file giving another number for one is refused before OGRE reads it
// (MediaStreamCheck.h).

// A value beside the blend indices in their buffer, which OGRE unbinds as
// it compiles the bone assignments into blend indices of its own: the
// value's element is left naming no buffer, or the new one.
const Ogre::VertexElement* besideBlendIndices(const Ogre::VertexData& data) {
    const Ogre::VertexElement* indices = data.vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES);
    if (!indices) return nullptr;
    for (const Ogre::VertexElement& element : data.vertexDeclaration->getElements()) {
        if (element.getSource() == indices->getSource() && element.getSemantic() != Ogre::VES_BLEND_INDICES &&
            element.getSemantic() != Ogre::VES_BLEND_WEIGHTS)
            return &element;
    }
    return nullptr;
}

// What keeps a skeleton from skinning one geometry, "" when nothing.
std::string skinningProblem(const Ogre::VertexData* data, const Ogre::Mesh::VertexBoneAssignmentList& assignments,
                            const std::string& owner, const std::string& skeleton) {
    if (!data) return "";
    if (assignments.empty()) return owner + " has no bone assignment, though the mesh names the skeleton '" + skeleton + "'";
    // OGRE compiles only the assignments of vertices the geometry has: with
    // none, it keeps the file's blend indices and blends by an empty table.
    // The assignments are ordered by vertex: the first is the lowest.
    if (assignments.begin()->first >= data->vertexCount)
        return "no bone assignment of " + owner + " names one of its " + std::to_string(data->vertexCount) +
               " vertices (the first names vertex " + std::to_string(assignments.begin()->first) +
               "), though the mesh names the skeleton '" + skeleton + "'";
    // OGRE unbinds the buffer of the file's blend indices to put its own in
    // their place, and throws out of the entity's making (what it made so
    // far lost) when none is bound there.
    if (const Ogre::VertexElement* indices = data->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES);
        indices && !data->vertexBufferBinding->isBufferBound(indices->getSource()))
        return "the blend indices of " + owner + " lie in buffer " + std::to_string(indices->getSource()) +
               ", which holds nothing, where OGRE puts blend indices of its own from the bone assignments";
    if (const Ogre::VertexElement* beside = besideBlendIndices(*data))
        return "the blend indices of " + owner + " share their buffer with its " + valuesName(beside->getSemantic()) +
               ", which OGRE unbinds as it makes blend indices of its own from the bone assignments";
    for (Ogre::VertexElementSemantic semantic : {Ogre::VES_POSITION, Ogre::VES_NORMAL}) {
        if (const Ogre::VertexElement* element = notThreeFloats(*data, semantic))
            return "the " + valuesName(semantic) + " of " + owner + " are " + elementTypeText(element->getType()) +
                   ", but OGRE skins " + valuesName(semantic) + " of three floats";
    }
    return "";
}

// What keeps OGRE from moving a track's geometry, "" when nothing: the
// positions it writes, and the normals a morph writes beside them in
// their buffer.
std::string trackProblem(Ogre::Mesh& mesh, const Ogre::VertexAnimationTrack& track) {
    // A mesh made in code may name geometry it lacks; a file's track is judged as it is read.
    if (track.getHandle() > mesh.getNumSubMeshes()) return "";
    const Ogre::VertexData* data = mesh.getVertexDataByTrackHandle(track.getHandle());
    if (!data) return "";
    const std::string owner = trackGeometryName(track.getHandle());
    const Ogre::VertexElement* position = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!position) return "";
    if (position->getType() != Ogre::VET_FLOAT3)
        return "moves the positions of " + owner + ", which are " + elementTypeText(position->getType()) +
               ", but OGRE moves positions of three floats";
    const Ogre::VertexElement* normal = notThreeFloats(*data, Ogre::VES_NORMAL);
    if (track.getAnimationType() == Ogre::VAT_MORPH && normal && normal->getSource() == position->getSource())
        return "morphs the normals of " + owner + " beside their positions, which are " +
               elementTypeText(normal->getType()) + ", but OGRE morphs normals of three floats";
    return "";
}

// Takes out of one skinned geometry the blend weights the file gives
// without blend indices.
void leaveOutWeightsWithoutIndices(Ogre::VertexData* data) {
    if (!data || data->vertexDeclaration->findElementBySemantic(Ogre::VES_BLEND_INDICES)) return;
    Ogre::VertexDeclaration& declaration = *data->vertexDeclaration;
    // Looked up by OGRE, by semantic and index, as it finds them.
    std::set<unsigned short> indices;
    for (const Ogre::VertexElement& element : declaration.getElements()) indices.insert(element.getIndex());
    std::vector<unsigned short> sources;
    for (unsigned short index : indices) {
        while (const Ogre::VertexElement* weights = declaration.findElementBySemantic(Ogre::VES_BLEND_WEIGHTS, index)) {
            sources.push_back(weights->getSource());
            declaration.removeElement(Ogre::VES_BLEND_WEIGHTS, index);
        }
    }
    // A buffer of weights alone goes with them, as OGRE's own blend buffer goes with its elements.
    for (unsigned short source : sources)
        if (declaration.findElementsBySource(source).empty() && data->vertexBufferBinding->isBufferBound(source))
            data->vertexBufferBinding->unsetBinding(source);
}

}  // namespace

std::string trackGeometryName(unsigned short handle) {
    return handle == 0 ? "the shared geometry" : "submesh " + std::to_string(handle - 1);
}

std::string skinnedGeometryProblem(const Ogre::Mesh& mesh) {
    const std::string& skeleton = mesh.getSkeletonName();
    if (skeleton.empty()) return "";
    std::string problem =
        skinningProblem(mesh.sharedVertexData, mesh.getBoneAssignments(), "the shared geometry", skeleton);
    for (unsigned short index = 0; problem.empty() && index < mesh.getNumSubMeshes(); ++index) {
        const Ogre::SubMesh* subMesh = mesh.getSubMesh(index);
        if (!subMesh->useSharedVertices)
            problem = skinningProblem(subMesh->vertexData, subMesh->getBoneAssignments(),
                                      "submesh " + std::to_string(index), skeleton);
    }
    return problem;
}

void leaveOutBlendWeightsWithoutIndices(Ogre::Mesh& mesh) {
    if (!mesh.getBoneAssignments().empty()) leaveOutWeightsWithoutIndices(mesh.sharedVertexData);
    for (Ogre::SubMesh* subMesh : mesh.getSubMeshes())
        if (!subMesh->useSharedVertices && !subMesh->getBoneAssignments().empty())
            leaveOutWeightsWithoutIndices(subMesh->vertexData);
}

// Leaving out only the animations at fault could leave the shared geometry
// unmoved beside others that move, which OGRE cannot play: all go.
void checkVertexAnimatedGeometry(Ogre::Mesh& mesh) {
    std::string problem;
    std::vector<std::string> vertexAnimations;
    for (unsigned short index = 0; index < mesh.getNumAnimations(); ++index) {
        const Ogre::Animation* animation = mesh.getAnimation(index);
        if (animation->_getVertexTrackList().empty()) continue;
        vertexAnimations.push_back(animation->getName());
        for (const auto& entry : animation->_getVertexTrackList()) {
            if (!problem.empty()) break;
            const std::string trackText = trackProblem(mesh, *entry.second);
            if (!trackText.empty()) problem = "animation '" + animation->getName() + "' " + trackText;
        }
    }
    if (problem.empty()) return;
    qv::core::reportDataError(mesh.getName(), problem + (vertexAnimations.size() == 1
                                                             ? "; the animation is left out"
                                                             : "; the mesh's vertex animations are left out"));
    for (const std::string& name : vertexAnimations) mesh.removeAnimation(name);
    mesh._determineAnimationTypes();
}

}  // namespace qv::loader
