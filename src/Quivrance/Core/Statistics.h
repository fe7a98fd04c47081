#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

namespace qv::core {

// The registry of every manager and the tree of figures they publish. An
// update rebuilds the tree (process memory, OGRE's managers, then each
// manager's notify); report() formats it as fixed-width lines.
class Statistics {
public:
    // Base of every manager.
    class Notifier {
    public:
        virtual ~Notifier() = default;
        virtual void notify(Statistics& statistics) = 0;
    };

    enum Unit : std::uint32_t {
        UNIT_NUMBER = 0,
        UNIT_BYTES = 1,
        UNIT_TIME = 2,  // thousandths: 1234 reads "1.234 ms"
    };

    class Entry {
    public:
        using Children = std::map<std::string, Entry>;

        Entry() = default;
        Entry(std::uint32_t value, Unit unit, bool counted) : mValue(value), mUnit(unit), mCounted(counted) {}

        // Finds or creates a child (a new one: value 0, unit number, counted).
        Entry& child(const std::string& name) { return mChildren[name]; }

        // Own value without children, else the sum of the counted children.
        std::uint32_t value() const;
        // Own unit without children, else the unit of the first child.
        Unit unit() const;
        // This entry's line, then every descendant's, children in name order.
        std::list<std::string> report(const std::string& name) const;

        std::uint32_t ownValue() const { return mValue; }
        Unit ownUnit() const { return mUnit; }
        bool isCounted() const { return mCounted; }
        const Children& children() const { return mChildren; }

        void setValue(std::uint32_t value) { mValue = value; }
        void setUnit(Unit unit) { mUnit = unit; }
        void setCounted(bool counted) { mCounted = counted; }

    private:
        std::uint32_t mValue = 0;
        Unit mUnit = UNIT_NUMBER;
        bool mCounted = true;
        Children mChildren;
    };

    static Statistics* getInstance();

    void addNotifier(Notifier* notifier) { mNotifiers.insert(notifier); }
    void removeNotifier(Notifier* notifier) { mNotifiers.erase(notifier); }
    const std::set<Notifier*>& notifiers() const { return mNotifiers; }

    Entry& child(const std::string& name) { return mRoots[name]; }
    const std::map<std::string, Entry>& roots() const { return mRoots; }
    void clear() { mRoots.clear(); }

    // A counted byte figure.
    static Entry bytes(std::uint64_t count);

    void update();
    std::list<std::string> report() const;

    // Resident memory of this process in bytes (/proc/self/statm); false
    // when it cannot be read.
    static bool processResidentBytes(std::uint64_t& bytes);

private:
    std::map<std::string, Entry> mRoots;
    std::set<Notifier*> mNotifiers;
};

}  // namespace qv::core
