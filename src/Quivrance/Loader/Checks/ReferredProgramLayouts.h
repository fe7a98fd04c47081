#pragma once
// The parameters OGRE lays out for a program that a pass refers to, as the
// pass gets them, for the check of the parameters a material sets on it
// (ScriptLimitsCheck.h): the program's default parameters where OGRE made
// them, else one set made at the program's first reference (OGRE reads and
// lays out the program there, for the pass, a moment later). A layout is
// made once for each program and kept across scripts while the program
// stands as it is: it is dropped when OGRE removes the program or unloads it
// (a reload, which a changed source needs to be read again), and a program
// OGRE could not read is laid out again once it may be read (its source was
// set anew). The program itself is not held: a removed program goes as
// OGRE alone would let it go.

#include <OgreGpuProgram.h>
#include <OgreGpuProgramParams.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv::loader {

class ReferredProgramLayouts {
public:
    // None for a program OGRE does not find in the group (it says so
    // itself) or cannot read: it sets no parameter on it either. Shared, so
    // that a drop on another thread leaves the caller's layout whole.
    Ogre::GpuProgramParametersSharedPtr of(const std::string& program, const std::string& group);

    // The layouts made so far, each a program read and laid out.
    std::size_t laidOut() const;

    // A program OGRE removes or unloads: its layout goes.
    void drop(const Ogre::Resource* program);

private:
    // By the program itself: assembler and high-level programs are numbered
    // by managers of their own, so a handle names one of each.
    struct Layout {
        std::weak_ptr<Ogre::GpuProgram> program;  // another program may take the address of one gone
        Ogre::GpuProgramParametersSharedPtr parameters;
    };
    mutable std::mutex mLock;  // OGRE may unload a program on another thread
    std::map<const Ogre::Resource*, Layout> mLayouts;
    std::size_t mLaidOut = 0;
};

// The process's layouts, watching OGRE's programs from the first call on.
ReferredProgramLayouts& referredProgramLayouts();

}  // namespace qv::loader
