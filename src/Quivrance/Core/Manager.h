#pragma once
#include "Quivrance/Core/Statistics.h"

namespace qv::core {

// A long-lived engine service: a singleton created on first use and
// registered with the statistics registry. Every manager X derives from
// Manager<X>. First calls are made on the main thread; getInstance is not
// meant for concurrent first use.
template <class T>
class Manager : public Statistics::Notifier {
public:
    static T* getInstance() {
        if (!sInstance) {
            sInstance = new T();
            Statistics::getInstance()->addNotifier(sInstance);
        }
        return sInstance;
    }

    // The singleton when it was created, else null (creates nothing).
    static T* peekInstance() { return sInstance; }

    // Publishes the manager's figures; the default adds none.
    void notify(Statistics& statistics) override {}
    // Drops what the manager holds; the default holds nothing.
    virtual bool release() { return true; }

protected:
    Manager() = default;
    ~Manager() override {
        // Tests destroy managers to start afresh; the next getInstance recreates.
        if (sInstance && static_cast<Manager*>(sInstance) == this) {
            Statistics::getInstance()->removeNotifier(sInstance);
            sInstance = nullptr;
        }
    }

private:
    static inline T* sInstance = nullptr;
};

}  // namespace qv::core
