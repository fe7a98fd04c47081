#pragma once
// A skeleton may link others ("use that skeleton's animations"), and OGRE
// loads each skeleton linked as soon as the skeleton is read: one the game
// lacks makes the whole skeleton fail (the mesh then stands still, said in
// OGRE's log only); one that is the skeleton itself, or whose links lead
// back to it, loads, and the first entity made of it recurses without end
// through the links when OGRE refreshes its animations. Each skeleton file
// is checked once as it is opened, so the links are judged there against
// what the skeletons checked before link to (kept by name for the process's
// life): a cycle is found where its last link is read, and that link is left
// out. Nothing is opened or followed twice.
// OGRE reads each skeleton linked within the reading of the skeleton that
// links it: a row of links thousands long ends the process on its stack, so
// a link that would make the row longer than kMostSkeletonsInARow is left
// out as well.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace qv::loader {

// The most skeletons OGRE is given to read one within the reading of the other.
constexpr std::size_t kMostSkeletonsInARow = 256;

// Whether a skeleton of the name can be had: one OGRE holds made or loaded,
// or a file in one of the game's resource groups.
bool skeletonIsAvailable(const std::string& name);

class SkeletonLinks {
public:
    // "" when `skeleton` may link `linked`, else what is wrong with the link.
    std::string problem(const std::string& skeleton, const std::string& linked) const;
    // What the skeleton's file, as checked, links to (nothing: forgotten).
    void record(const std::string& skeleton, std::vector<std::string> linked);
    // OGRE opens the skeleton's file to read it, within the reading of the
    // skeletons in the row of links above it, if any.
    void opening(const std::string& skeleton);

private:
    // Whether following the links recorded from `from` reaches `to`.
    bool leadsTo(const std::string& from, const std::string& to) const;

    std::map<std::string, std::vector<std::string>> mLinks;
    // The skeletons opened that OGRE may still be reading, each within the
    // reading of the one before; the last is the one opened last.
    std::vector<std::string> mRow;
};

// The links of the skeletons the engine's stream check has seen.
SkeletonLinks& checkedSkeletonLinks();

}  // namespace qv::loader
