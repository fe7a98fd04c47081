#pragma once
// Makes every tie, refuses a second tie on one follower, remembers the ties
// each object takes part in and cuts them when the object is destroyed.
// Objects (visuals, decors, particle emitters, collisionals, physicals) are
// known by their own address; no map holds a reference.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Ties/Tie.h"

#include <map>
#include <string>
#include <unordered_set>

namespace qv::resource {

class Collisional;
class Decor;
class ParticleEmitter;
class Physical;
class Visual;

class TieManager : public qv::core::Manager<TieManager> {
public:
    using TieHandle = qv::core::Handle<Tie>;

    // Physics ties (a Bullet motion state on the body).
    TieHandle tieVisualCollisional(Visual* leader, Collisional* follower);
    TieHandle tieCollisionalVisual(Collisional* leader, Visual* follower);
    TieHandle tiePhysicalVisual(Physical* leader, Visual* follower);
    TieHandle tieVisualBoneCollisional(Visual* leader, const std::string& bone, Collisional* follower);
    // Scene-graph ties (re-parenting in OGRE, once).
    TieHandle tieVisualVisual(Visual* leader, Visual* follower, bool inheritOrientation);
    TieHandle tieDecorVisual(Decor* leader, Visual* follower, bool inheritOrientation);
    TieHandle tieVisualBoneVisual(Visual* leader, const std::string& bone, Visual* follower, bool atBone,
                                  bool inheritOrientation);
    TieHandle tieVisualParticleEmitter(Visual* leader, ParticleEmitter* follower, bool inheritOrientation);
    TieHandle tieVisualBoneParticleEmitter(Visual* leader, const std::string& bone, ParticleEmitter* follower,
                                           bool atBone, bool inheritOrientation);

    // Cuts every tie in which the object is leader or follower.
    void cutTiesOf(const void* object);
    void registerTie(Tie* tie, const void* leader, const void* follower);
    void unregisterTie(Tie* tie);
    bool isFollower(const void* object) const { return mTieByFollower.count(object) != 0; }
    size_t tiesLedBy(const void* object) const;

    // Game reset: forgets every tie without cutting it.
    void clear();
    void notify(qv::core::Statistics& statistics) override;
    bool release() override;

    // Class tables "TieManager" and "Tie"; installs the visual manager's tie cutter.
    static void registerLuaClass();

private:
    friend class qv::core::Manager<TieManager>;
    friend class Tie;
    TieManager() = default;
    ~TieManager() override;

    struct Ends {
        const void* leader;
        const void* follower;
    };
    // The follower is already tied, or is the leader itself.
    bool refused(const void* leader, const void* follower) const;
    // True when object follows ancestor through one tie or a chain of them
    // (ties a reset forgot included: they still hold their objects).
    bool follows(const void* object, const void* ancestor) const;
    // Throws std::runtime_error naming both objects when the leader already
    // follows the follower: the tie would close a cycle, and OGRE's scene
    // nodes (or the motion states) would chase each other without end.
    template <class Leader, class Follower>
    void refuseCycle(const char* operation, const Leader* leader, const Follower* follower) const;
    TieHandle invalidTie();
    TieHandle registered(Tie* tie, const void* leader, const void* follower);
    static void cutTie(Tie* tie);
    // A tie is being destroyed: drop every trace of it.
    void forget(Tie* tie);

    std::map<Tie*, Ends> mTies;
    std::map<const void*, std::unordered_set<Tie*>> mTiesByLeader;
    std::map<const void*, Tie*> mTieByFollower;
    // Ties forgotten by a game reset that scripts still hold: their objects
    // must still cut them when destroyed, so the tie never touches a dead one.
    std::map<Tie*, Ends> mForgotten;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::TieManager, "class qv::resource::TieManager")
