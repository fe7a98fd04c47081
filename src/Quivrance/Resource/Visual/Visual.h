#pragma once
// One animated model in an OGRE scene: an entity of the mesh its template
// names, the scene node holding it, its animator, the animation banks linked
// to its skeleton and a list of saved placements. Visuals are made only by the
// visual manager and die, with their entity and node, with their last handle.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <OgreAxisAlignedBox.h>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <deque>
#include <set>
#include <vector>
#include <string>

namespace qv::resource {

class Animator;

class Visual : public qv::core::ReferenceCounted<Visual>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::Visual;
    static const char* typeName() { return "Visual"; }

    class Template : public qv::core::ReferenceCounted<Template>, public ResourceAlloc {
    public:
        std::string meshName;
    };

    explicit Visual(const qv::core::Handle<Template>& visualTemplate);
    ~Visual() override;

    Ogre::Entity* entity() const { return mEntity; }
    Ogre::SceneNode* node() const { return mNode; }
    Animator* animator() const { return mAnimator; }
    const qv::core::Handle<Template>& visualTemplate() const { return mTemplate; }
    bool sharedByName() const { return mSharedByName; }
    void setSharedByName(bool shared) { mSharedByName = shared; }

    // Set by the visual manager while it builds the visual.
    void setEntity(Ogre::SceneManager* sceneManager, Ogre::Entity* entity);
    void setNode(Ogre::SceneNode* node) { mNode = node; }
    // True while OGRE still has this visual's entity and node.
    bool hasOgreObjects() const;

    // The entity's current parent (a bone tag point when tied), or the
    // visual's own node when the entity hangs nowhere.
    Ogre::Node* holderNode() const;

    // Placement, on the holder node.
    Ogre::Vector3 getPosition() const;
    void setPosition(const Ogre::Vector3& v);
    Ogre::Vector3 getTranslation() const;
    void setTranslation(const Ogre::Vector3& v);
    Ogre::Vector3 getTranslationInWorld() const;
    void setTranslationInWorld(const Ogre::Vector3& v);
    void translate(const Ogre::Vector3& v);
    void translateInWorld(const Ogre::Vector3& v);
    Ogre::Vector3 getScale() const;
    void setScale(const Ogre::Vector3& v);
    void scale(const Ogre::Vector3& v);
    Ogre::Quaternion getOrientation() const;
    void setOrientation(const Ogre::Quaternion& q);
    Ogre::Quaternion getOrientationInWorld() const;
    void setOrientationInWorld(const Ogre::Quaternion& q);
    void setRotation(const Ogre::Vector3& axis, double angle);
    void setRotationInWorld(const Ogre::Vector3& axis, double angle);
    Ogre::Vector3 getRotationAxisInWorld() const;
    double getRotationAngleInWorld() const;
    void rotate(const Ogre::Vector3& axis, double angle);
    void rotateInWorld(const Ogre::Vector3& axis, double angle);
    void yaw(double angle);
    void pitch(double angle);
    void roll(double angle);
    unsigned saveTranslationAndRotation();
    void restoreTranslationAndRotation(unsigned index);

    // Orientation, on the visual's node.
    void setDirection(const Ogre::Vector3& v);
    void setDirectionInWorld(const Ogre::Vector3& v);
    void setDirectionWithUp(const Ogre::Vector3& direction, const Ogre::Vector3& up);
    void setUpInWorld(const Ogre::Vector3& v);
    void setRightInWorld(const Ogre::Vector3& v);
    Ogre::Vector3 getDirection() const;
    Ogre::Vector3 getUp() const;
    Ogre::Vector3 getRight() const;

    // Entity and node settings.
    void setVisible(bool visible, bool cascade);
    bool isVisible() const;
    Ogre::AxisAlignedBox worldBoundingBox() const;
    void showBoundingBox(bool show);
    void attachObject(Ogre::MovableObject* object);
    void setAutoTracking(bool enabled, Ogre::SceneNode* target, const Ogre::Vector3& localDirection,
                         const Ogre::Vector3& offset);
    void setLightMask(std::uint32_t mask);
    void setCastShadows(bool cast);
    void useRevertedSight(bool reverted) { mRevertedSight = reverted; }
    bool revertedSight() const { return mRevertedSight; }

    // Materials. Indices out of range raise std::out_of_range ("Index out of
    // bounds.") instead of reaching OGRE's assertions. A material whose load
    // fails with another exception than OGRE's is an error, the visual
    // unchanged.
    unsigned getNumSubMaterials() const;
    void setMaterialByName(unsigned sub, const std::string& name);
    unsigned getNumPasses(unsigned sub) const;
    unsigned getNumTextureUnitStates(unsigned sub, unsigned short pass) const;
    Ogre::TextureUnitState* textureUnit(unsigned sub, unsigned short pass, unsigned short unit) const;
    double getColourBlendFactor(unsigned sub, unsigned short pass, unsigned short unit) const;
    void setColourBlendFactor(unsigned sub, unsigned short pass, unsigned short unit, double factor);
    Ogre::ColourValue getColourBlendManual(int which, unsigned sub, unsigned short pass, unsigned short unit) const;
    void setColourBlendManual(int which, unsigned sub, unsigned short pass, unsigned short unit, double r, double g,
                              double b);

    // Animation banks (raise std::runtime_error for a mesh without skeleton,
    // for a bank naming no skeleton and for a bank whose skeleton cannot lend
    // its animations to the visual's, the visual then unchanged).
    void setAnimationBank(const std::string& identifier);
    void addAnimationBank(const std::string& identifier);
    void clearAnimationBank();
    const std::set<std::string>& bankSkeletons() const { return mBankSkeletons; }

    static void registerLuaClass();

private:
    Ogre::Pass* pass(unsigned sub, unsigned short pass) const;
    Ogre::SkeletonInstance* requireSkeleton(const char* operation) const;
    // Throws unless the bank names a skeleton and that skeleton (loaded
    // here) can lend its animations to the visual's after the sources named
    // (LinkedSkeletonFit.h): every bone the animations it gives move is one
    // the visual's skeleton has, and no link of the bank's leads back to it.
    void requireBankFits(const char* operation, const std::string& identifier, const std::string& name,
                         const std::vector<std::string>& linkedBefore) const;
    void refreshAnimationStates();
    // In the order they are linked: the first one of an animation's name wins.
    std::vector<std::string> sourcesNotFromBanks() const;

    Ogre::Entity* mEntity = nullptr;
    Ogre::SceneNode* mNode = nullptr;
    Animator* mAnimator = nullptr;
    std::deque<Ogre::Vector3> mSavedPositions;
    std::deque<Ogre::Quaternion> mSavedOrientations;
    std::set<std::string> mBankSkeletons;
    qv::core::Handle<Template> mTemplate;
    bool mRevertedSight = false;
    bool mSharedByName = false;
    Ogre::SceneManager* mSceneManager = nullptr;
    std::string mSceneManagerName;
    std::string mEntityName;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Visual, "class qv::resource::Visual")
QV_LUA_TYPENAME(qv::resource::Visual::Template, "class qv::resource::Visual::Template")
