// The state bag of the movie player (the states themselves are the kernel's).
// Every holder (loader, bound movie, movie root) looks a missing state up in
// its delegate bag, so a state installed on the loader reaches every movie.
#pragma once

#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GMvState.h"

#include <unordered_map>

class GMvSharedStateImpl;

// Interface of every object that holds states.
class GMvSharedState
{
public:
    virtual GMvSharedStateImpl* GetSharedImpl() const { return nullptr; }
    virtual ~GMvSharedState() {}
    virtual void SetState(GMvState::StateType type, GMvState* state);
    // The state with one new reference for the caller, or null.
    virtual GMvState* GetStateAddRef(GMvState::StateType type) const;
    // Fills states[i] for types[i] where states[i] is still null.
    virtual void GetStatesAddRef(GMvState** states, const GMvState::StateType* types, unsigned count) const;

    template <class T>
    GPtr<T> GetState(GMvState::StateType type) const
    {
        return GPtr<T>::Adopt(static_cast<T*>(GetStateAddRef(type)));
    }
};

// The state bag: one state per type code, plus a delegate consulted on a miss.
class GMvSharedStateImpl : public GRefCountBase<GMvSharedStateImpl>, public GMvSharedState
{
public:
    explicit GMvSharedStateImpl(GMvSharedStateImpl* delegate = nullptr);
    ~GMvSharedStateImpl() override;

    GMvSharedStateImpl* GetSharedImpl() const override { return const_cast<GMvSharedStateImpl*>(this); }
    void SetState(GMvState::StateType type, GMvState* state) override;
    GMvState* GetStateAddRef(GMvState::StateType type) const override;
    void GetStatesAddRef(GMvState** states, const GMvState::StateType* types, unsigned count) const override;

    void SetDelegate(GMvSharedStateImpl* delegate);
    GMvSharedStateImpl* GetDelegate() const { return pDelegate; }

    // GMvSharedStateImpl derives from two classes that both name AddRef;
    // the counted one is meant.
    using GRefCountBase<GMvSharedStateImpl>::AddRef;
    using GRefCountBase<GMvSharedStateImpl>::Release;

private:
    GPtr<GMvSharedStateImpl> pDelegate;
    std::unordered_map<unsigned, GMvState*> States;  // each counted once
    mutable GLock StatesLock;
};
