#pragma once
// Ray casting against the triangles of entities' meshes, for the editor's
// picking: bounding boxes only preselect, the mesh decides.

#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include <vector>

namespace qv::game {

struct EditorHit {
    Ogre::Entity* entity = nullptr;
    double point[3] = {0, 0, 0};
    double distance = 0;  // along the ray
};

// Every entity of scene whose mesh the ray through the camera's viewport
// point (x, y) hits on a front face, nearest first (ties keep query order).
std::vector<EditorHit> castEditorRay(Ogre::SceneManager* scene, Ogre::Camera* camera, float x, float y);

// The nearest front-face hit of ray on entity's mesh, in world space; false
// when the mesh is missed.
bool intersectEntityMesh(Ogre::Entity* entity, const Ogre::Ray& ray, double& distance);

}  // namespace qv::game
