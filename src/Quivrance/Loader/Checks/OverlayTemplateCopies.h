#pragma once
// OGRE's overlay manager makes an element from a template ("container
// Panel(Hud/Box) : Frame", or a template made from another) by copying the
// template's settings and the elements it holds into it, each copy with the
// settings and the elements the one copied holds, and names each copy by the
// name of the element it is put in, a '/' and the name of the element
// copied. Settings are copied as text, every one, a `caption` of any length
// among them: a caption of 20,000 characters on the first of 8 templates
// of two elements each made from the one before, copied 256 times by each
// of 130 elements copying the eighth, took 2.1 GB (766 MB without it).
// Elements copied before are copied again with what they hold, and their
// names are named again: a
// template holding two elements made from the template before it makes 2^N
// elements whose names double in length too (14 levels in 1.5 KB took 53 s
// and 5 GB), and a chain of templates each holding one element made from the
// one before names its deepest copy with about 2^N bytes (26 levels took
// 2.3 GB, 400 more than 20 GB), none of it ever shown.
//
// Before a top-level object of an overlay script is made, what OGRE will
// copy making its elements is reckoned, in OGRE's order: each template's
// reckoning is kept by name as it is admitted and taken from there (a
// template OGRE holds that was reckoned nowhere, made by the game's code or
// before, is read from OGRE once); nothing is expanded. What a template
// holds is kept, for any number k of copies of copies, as the elements at
// or below each of its elements, their names and their settings, weighted
// so (a sum of binomials in k): copying it once more is a shift in k, so
// that the elements copied and the bytes of their names and settings are
// reckoned exactly, in step with the elements written. An element's
// settings are the bytes of those written in it (a template OGRE holds
// that no script admitted here made: its caption, the one setting of any
// length), and an element made from a template takes the template's, its
// own replacing them where it writes them: reckoned as the larger of the
// two. A text area takes the template's settings and none of its elements.
//
// OGRE merges nothing: a name its copies would hold twice in a container, or
// twice among the elements it makes, throws out of the element's making
// (the copies made before stay).
//
// The memory of what is copied, each copy at most overlayElementMemory(),
// the four copies of its name OGRE keeps (the element's, the manager's, its
// parent's two lists) and kOverlaySettingCopies bytes a byte of its
// settings, and the settings copied into the elements copying, is bounded
// as the copies of OGRE's script compiler are (ScriptExpansionCheck.h): by the most of 32 MiB, 16 times the memory
// of the elements the script writes, and the allowance of what copies grow
// with; never above 1 GiB. The allowance is paid for by the elements the
// script writes that copy a template, each for its own copy: an element is
// allowed what OGRE copies into it from the template (the template's
// settings and elements, their names longer than the template's own, each
// named anew and beginning with the element's name; nothing from a template
// OGRE holds only once the element is made, and of a name made twice the
// first, which OGRE keeps) when that copy takes at most
// kCopierCopyFactor (8,192) times overlayElementMemory(), about 10.8 MB; a
// larger copy allows nothing. Each element the script writes counts at
// least overlayElementMemory() in the script's memory, so the allowance is
// at most 8,192 times that memory however the script nests its templates
// (a few lines copy at most 10.8 MB each line that copies a template), and
// each overlay over a library pays for its own copy of it.
//
// So a library of a few levels of a few elements, each made from the level
// below, is made whole under any number of overlays up to the 1 GiB cap,
// though its copies are hundreds of times what its templates write: one
// copy of 6 levels of 2 takes 0.7 MB, of 5 levels of 3 1.7 MB, of 4 levels
// of 6 (2,850 elements from 30 written) 6.1 MB, of 6 levels of 3 7.8 MB
// (about 130 of these reach the cap). A copy of templates that copy the one
// before twice grows about four times a level (its elements double, and
// their names), of a chain of one a level twice (the names double): the
// elements copying the ninth of two a level (30 MB), or the seventeenth of
// one (20 MB), are allowed nothing, and those copying the templates below
// are allowed about 22 MB and 20 MB together, below the floor, so such
// templates stop at 32 MiB, at any depth (the tenth of two a level, the
// nineteenth of one), however many of their elements copy a template.
// Thirty elements a level stop at the fourth, whose copy passes 1 GiB; the
// third, 30 copies of about 2.8 MB each paid by the element copying it,
// is made.
// A caption is copied with each copy of its element: those of 20,000
// characters on the first of 8 levels of two take 15 MB in each copy of
// the eighth, so the elements copying it are allowed nothing.
//
// An object whose copies alone pass the bound is not made, said at its line
// ("line 40: overlay element 'T12' expands past 33554432 bytes of memory
// through the templates its elements copy; it is not made"), nor are the
// objects of the script from the one where, together, theirs pass it. The
// elements as written, and their names, count for nothing but the bound.

#include <OgreScriptCompiler.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ogre {
class OverlayElement;
}

namespace qv::loader {

// What OGRE allocates for an element it makes, at most, besides its name:
// the largest of its elements (a border panel), and its places in the
// manager's list of elements and in its parent's two lists of children.
std::size_t overlayElementMemory();
// OGRE keeps an element's name in the element and as the key of those lists.
constexpr std::size_t kOverlayNameCopies = 4;
// OGRE keeps a caption, the one setting of any length every element has,
// as UTF-16 (two bytes a character) and, once it is read to be copied, as
// the UTF-8 text it was set from: at most 3 bytes a byte written. (A script
// of 130 elements copying 256 copies each of a 20,000-character caption
// held 2.0 bytes more a character copied than without it.)
constexpr std::size_t kOverlaySettingCopies = 3;
// The largest copy of a template an element copying it pays for, in
// elements' memory (overlayElementMemory()).
constexpr std::size_t kCopierCopyFactor = 8192;

// A count for each number k of copies of copies, as sum over d of
// terms[d] * binomial(k, d); every term at least 0, each saturating.
class CopyLevels {
public:
    CopyLevels() = default;
    explicit CopyLevels(std::size_t constant) : terms{constant} {}

    std::size_t at(std::size_t k) const;  // for k 0 or 1
    // Adds `factor` times the other.
    void add(const CopyLevels& other, std::size_t factor = 1);
    // The counts one copy further: at k, the other's at k + 1.
    CopyLevels shifted() const;
    // `itself` + the sum of the counts from 1 to k.
    CopyLevels summedFromOne(std::size_t itself = 1) const;

private:
    std::vector<std::size_t> terms;
};

// What an element holds, as OGRE holds it: for k copies of copies, the
// sum over its children of the elements at or below each, so weighted
// (`below`), of those counts times each child's name and a '/', with the
// same sums of the children (`named`), and of the bytes of their settings
// (`settingsBelow`), each copy carrying those of the element copied.
struct ElementCopies {
    std::size_t nameBytes = 0;
    std::size_t settingBytes = 0;
    CopyLevels below;
    CopyLevels named;
    CopyLevels settingsBelow;

    // The elements at or below it, itself among them, for k copies of copies.
    CopyLevels atOrBelow() const { return below.summedFromOne(); }
    // The bytes of their settings.
    CopyLevels settingsAtOrBelow() const { return settingsBelow.summedFromOne(settingBytes); }
    // Takes in a child made with what it holds.
    void addChild(const ElementCopies& child);
};

// What the elements of an object copy: how many, the bytes of their names,
// and of the settings copied into them and into the elements copying.
struct OverlayCopies {
    std::size_t elements = 0;
    std::size_t nameBytes = 0;
    std::size_t settingBytes = 0;
    OverlayCopies& operator+=(const OverlayCopies& more);
    std::size_t memory() const;
};

class OverlayTemplateCopies {
public:
    OverlayTemplateCopies();
    ~OverlayTemplateCopies();

    // The bound of the script about to be built, reckoned from its nodes as
    // written and the templates they name.
    void beginScript(const Ogre::AbstractNodeList& nodes);
    std::size_t bound() const { return mBound; }

    // Whether OGRE may make the top-level object (an overlay or an element,
    // a template): false, said, when its copies alone, or with those of the
    // objects of the script before it, pass the bound. An element admitted
    // outside any overlay is kept as a template OGRE will hold.
    bool admit(const Ogre::ObjectAbstractNode& object);

    // What OGRE copies making the object, reckoned from the templates OGRE
    // holds now (and the object itself, a template copied inside itself);
    // for an element, what it holds once made into `made`.
    OverlayCopies reckon(const Ogre::ObjectAbstractNode& object, ElementCopies* made = nullptr);

private:
    struct Template;
    // The template OGRE holds by that name, reckoned; null when OGRE holds none.
    const ElementCopies* heldTemplate(const std::string& name);

    std::map<std::string, std::unique_ptr<Template>> mTemplates;
    std::map<std::string, std::unique_ptr<Template>> mScriptTemplates;  // while the bound is reckoned
    std::size_t mBound = 0;
    OverlayCopies mScriptCopies;
    bool mPast = false;
};

}  // namespace qv::loader
