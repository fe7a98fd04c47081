/*
 * Forwards the state-holder interface to a state bag and implements that bag. The bag is a locked
 * map from type code to one counted state, plus a delegate bag that lookups fall through to on a
 * miss. Setting a state takes a reference on it and releases the one it replaces. Lookups hand
 * states back with a new reference for the caller. The lock covers only the bag's own map; the
 * delegate is copied into a counted pointer under the lock and asked after it is released, so a
 * chain of bags never holds two locks at once.
 */
#include "Gmv/Loader/GMvState.h"

void GMvSharedState::SetState(GMvState::StateType type, GMvState* state)
{
    // A holder whose GetSharedImpl gives null ignores sets and answers every lookup with null.
    if (GMvSharedStateImpl* impl = GetSharedImpl())
        impl->SetState(type, state);
}

GMvState* GMvSharedState::GetStateAddRef(GMvState::StateType type) const
{
    GMvSharedStateImpl* impl = GetSharedImpl();
    return impl ? impl->GetStateAddRef(type) : nullptr;
}

void GMvSharedState::GetStatesAddRef(GMvState** states, const GMvState::StateType* types,
                                     unsigned count) const
{
    if (GMvSharedStateImpl* impl = GetSharedImpl())
        impl->GetStatesAddRef(states, types, count);
}

GMvSharedStateImpl::GMvSharedStateImpl(GMvSharedStateImpl* delegate) : pDelegate(delegate)
{
    SetRefCountMode(1);
}

GMvSharedStateImpl::~GMvSharedStateImpl()
{
    // Each stored state carries the one reference SetState took for it.
    for (auto& entry : States)
        entry.second->Release();
}

void GMvSharedStateImpl::SetDelegate(GMvSharedStateImpl* delegate)
{
    GLock::Locker lock(&StatesLock);
    pDelegate = delegate;
}

void GMvSharedStateImpl::SetState(GMvState::StateType type, GMvState* state)
{
    // A state is keyed by its own code; a null state removes the entry of
    // the given type, so that lookups reach the delegate again.
    GLock::Locker lock(&StatesLock);
    if (!state) {
        auto it = States.find(type);
        if (it != States.end()) {
            GMvState* old = it->second;
            States.erase(it);
            old->Release();
        }
        return;
    }
    // The new state is counted before the old one is released, so setting the state already stored
    // does not drop its last reference.
    state->AddRef();
    // The entry is keyed by the state's own code, not by type; if the two differ, the state is
    // stored under its own code.
    unsigned key = state->GetStateType();
    auto it = States.find(key);
    if (it != States.end()) {
        GMvState* old = it->second;
        it->second = state;
        old->Release();
    } else {
        States.emplace(key, state);
    }
}

GMvState* GMvSharedStateImpl::GetStateAddRef(GMvState::StateType type) const
{
    GPtr<GMvSharedStateImpl> delegate;
    {
        GLock::Locker lock(&StatesLock);
        auto it = States.find(type);
        if (it != States.end()) {
            it->second->AddRef();
            return it->second;
        }
        // The counted copy keeps the delegate alive after the lock is released, even if
        // SetDelegate replaces it meanwhile.
        delegate = pDelegate;
    }
    return delegate ? delegate->GetStateAddRef(type) : nullptr;
}

void GMvSharedStateImpl::GetStatesAddRef(GMvState** states, const GMvState::StateType* types,
                                         unsigned count) const
{
    bool missing = false;
    GPtr<GMvSharedStateImpl> delegate;
    {
        GLock::Locker lock(&StatesLock);
        for (unsigned i = 0; i < count; ++i) {
            // Slots already filled, by the caller or by a bag nearer the front of the chain, are
            // kept; the delegate gets the same arrays and fills only what is still null.
            if (states[i])
                continue;
            auto it = States.find(types[i]);
            if (it != States.end()) {
                it->second->AddRef();
                states[i] = it->second;
            } else {
                missing = true;
            }
        }
        delegate = pDelegate;
    }
    if (missing && delegate)
        delegate->GetStatesAddRef(states, types, count);
}
