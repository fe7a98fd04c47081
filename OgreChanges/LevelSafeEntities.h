#pragma once
// OGRE draws a manual level of detail with an entity of the level's own
// mesh, and at each frame it draws that level it copies the full entity's
// animation states into the level's entity by name: a state the level's
// entity holds that the full one lacks throws out of the frame, far from
// any load (a level's mesh on a skeleton of its own with an animation more
// than the full mesh's, or a state the engine took from the full entity and
// not from its level's, the level being on the same skeleton). Entities made
// through OGRE's scene managers once this is installed keep the states of
// the level they draw within the full entity's, just before OGRE copies
// them: the level plays the animations it shares by name with the full
// entity, those the full entity lacks stay still, as the game cannot ask
// for them.

namespace qv::ogre {

// Makes the entities OGRE's root makes from now on keep their levels'
// states so (again after a new root).
void installLevelSafeEntities();

}  // namespace qv::ogre
