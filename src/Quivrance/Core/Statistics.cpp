/*
 * Builds and prints the statistics tree. update() clears the roots, fills Memory with the
 * process's resident bytes and the memory usage of OGRE's texture, mesh and skeleton managers
 * where they exist, then lets each registered notifier add its own entries. Entry values are
 * worked out on read: a parent with children sums its counted children and takes the first child's
 * unit. report() walks roots and children in name order, one line per entry, naming each by the
 * path of names joined with spaces, padded to a fixed column and followed by the value in its
 * unit.
 */
#include "Quivrance/Core/Statistics.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSkeletonManager.h>
#include <OGRE/OgreTextureManager.h>

#include "Quivrance/Core/MessageBuilder.h"

namespace qv::core {

namespace {

// Columns of a report line: names are padded to this width.
constexpr int reportNameWidth = 40;
constexpr int reportValueWidth = 9;

// Digit count in base 10, with 0 giving 1; used as the stream precision so every digit of a time
// shows, e.g. 1234 gives 4 and prints 1.234.
int decimalDigits(std::uint32_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::string valueText(std::uint32_t value, Statistics::Unit unit) {
    std::ostringstream out;
    switch (unit) {
    case Statistics::UNIT_BYTES:
        // Bytes shift down by 10 to whole KiB, truncated: 1536 bytes print as 1 ko.
        out << std::setw(reportValueWidth) << (value >> 10) << " ko";
        break;
    case Statistics::UNIT_TIME:
        // Thousandths shown with as many significant digits as the value
        // has; past six digits a float would lose them, so use double.
        if (value < 1000000) {
            out << std::setw(reportValueWidth) << std::setprecision(decimalDigits(value))
                << static_cast<float>(value) / 1000.0f << " ms";
        } else {
            out << std::setw(reportValueWidth) << std::setprecision(decimalDigits(value))
                << static_cast<double>(value) / 1000.0 << " ms";
        }
        break;
    default:
        out << std::setw(reportValueWidth) << value;
        break;
    }
    return out.str();
}

template <class Manager>
void addOgreManager(Statistics::Entry& parent, const char* name) {
    // A manager not yet created is skipped and gets no entry.
    if (Manager* manager = Manager::getSingletonPtr()) {
        parent.child(name) = Statistics::bytes(manager->getMemoryUsage());
    }
}

}  // namespace

std::uint32_t Statistics::Entry::value() const {
    if (mChildren.empty()) return mValue;
    std::uint32_t sum = 0;
    for (const auto& [name, child] : mChildren) {
        // Uncounted children are still reported but left out of the sum, so a parent whose
        // children are all uncounted reads 0.
        if (child.mCounted) sum += child.value();
    }
    return sum;
}

Statistics::Unit Statistics::Entry::unit() const {
    if (mChildren.empty()) return mUnit;
    // The map's first child is the first by name, and its unit stands for the whole entry even
    // when siblings use another unit.
    return mChildren.begin()->second.unit();
}

std::list<std::string> Statistics::Entry::report(const std::string& name) const {
    // An uncounted entry prints its name and fill with no value.
    const std::string text = mCounted ? valueText(value(), unit()) : std::string();
    // Names of 40 characters or more still get one fill character, so name and value never touch:
    // a 45-character name gets 1.
    const int fillLength = std::max(1, reportNameWidth - static_cast<int>(name.size()));
    // Underscores mark an entry with children, spaces a leaf.
    const std::string fill(static_cast<size_t>(fillLength), mChildren.empty() ? ' ' : '_');

    MessageBuilder line(true);
    line << name << fill << text;
    std::list<std::string> lines{line.str()};
    for (const auto& [childName, child] : mChildren) {
        // Child lines carry the full path: the child os of Memory reports as Memory os.
        lines.splice(lines.end(), child.report(name + " " + childName));
    }
    return lines;
}

Statistics* Statistics::getInstance() {
    static Statistics instance;
    return &instance;
}

Statistics::Entry Statistics::bytes(std::uint64_t count) {
    // Counts above the uint32 maximum are clamped to it rather than cut to their low bits.
    const std::uint64_t clamped = std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max());
    return Entry(static_cast<std::uint32_t>(clamped), UNIT_BYTES, true);
}

bool Statistics::processResidentBytes(std::uint64_t& bytes) {
    // statm: size resident shared text lib data dt, in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return false;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return false;
    // Resident pages times the page size: 1000 pages of 4096 bytes give 4096000 bytes.
    bytes = resident * static_cast<std::uint64_t>(pageSize);
    return true;
}

void Statistics::update() {
    mRoots.clear();
    Entry& memory = child("Memory");
    std::uint64_t resident = 0;
    if (processResidentBytes(resident)) memory.child("os") = bytes(resident);

    Entry& ogreManagers = memory.child("OgreManagers");
    ogreManagers.setCounted(true);
    addOgreManager<Ogre::TextureManager>(ogreManagers, "Textures");
    addOgreManager<Ogre::MeshManager>(ogreManagers, "Mesh");
    addOgreManager<Ogre::SkeletonManager>(ogreManagers, "Skeleton");

    // A notifier may create another manager while it reports: walk a copy.
    const std::vector<Notifier*> notifiers(mNotifiers.begin(), mNotifiers.end());
    for (Notifier* notifier : notifiers) {
        // A notifier removed by an earlier one during this walk is skipped by checking the live
        // set.
        if (mNotifiers.count(notifier)) notifier->notify(*this);
    }
}

std::list<std::string> Statistics::report() const {
    std::list<std::string> lines;
    for (const auto& [name, entry] : mRoots) lines.splice(lines.end(), entry.report(name));
    return lines;
}

}  // namespace qv::core
