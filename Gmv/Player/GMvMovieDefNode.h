// What the sprites of one movie definition share inside a movie root: how
// far the definition has loaded (frames and bytes, as this movie's thread
// last saw them) and the font manager that the text fields of the
// definition look their fonts up in.
//
// Ownership: every sprite that needs a node holds one counted reference
// (the root clip of a level or of a loaded movie, and the first clip of a
// symbol imported from another movie, whose node carries the import flag);
// sprites below them share their parent's node through the parent chain.
// The movie root keeps the nodes in a GMvMovieDefNodeList without owning
// them: a node unlinks itself when its last sprite lets it go, and the list
// cuts every node loose when the root dies, so a sprite that outlives its
// root still releases its node safely. A node holds its definition, its font
// manager and the font-manager states that manager reads, so none of them
// goes while a sprite still plays the definition.
//
// Threads: the two progress fields are written only on the movie's thread
// (at creation, by the root's advance and by its load queue); the loader's
// own counts in the definition are read from there.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GTypes.h"

class GMvFontManager;
class GMvFontManagerStates;
class GMvMovieDefImpl;
class GMvMovieDefNodeList;

// The two links of the root's circular list (the list's head is one too).
struct GMvMovieDefNodeLinks
{
    GMvMovieDefNodeLinks* pPrev = this;
    GMvMovieDefNodeLinks* pNext = this;

    GMvMovieDefNodeLinks() = default;
    GMvMovieDefNodeLinks(const GMvMovieDefNodeLinks&) = delete;
    GMvMovieDefNodeLinks& operator=(const GMvMovieDefNodeLinks&) = delete;
    bool IsLinked() const { return pNext != this; }
    // Takes these links out of their ring; they then form a ring of one.
    void Unlink();
    // Links these (unlinked) links in right after `where`.
    void LinkAfter(GMvMovieDefNodeLinks* where);
};

class GMvMovieDefNode : public GRefCountBase<GMvMovieDefNode>, private GMvMovieDefNodeLinks
{
public:
    ~GMvMovieDefNode() override;

    GMvMovieDefImpl* GetMovieDef() const { return pDef; }
    bool IsImport() const { return Import; }
    // Frames the sprites of the definition may play, and the bytes of its
    // file loaded, as of the last refresh.
    unsigned GetLoadingFrame() const { return LoadingFrame; }
    unsigned GetBytesLoaded() const { return BytesLoaded; }
    void SetLoadState(unsigned bytesLoaded, unsigned loadingFrame)
    {
        BytesLoaded = bytesLoaded;
        LoadingFrame = loadingFrame;
    }
    // Copies the loader's counts of the definition (not for import nodes,
    // whose symbols are complete once the importer can place them).
    void RefreshLoadState();
    GMvFontManager* GetFontManager() const { return pFontManager; }
    bool IsInList() const { return IsLinked(); }

private:
    friend class GMvMovieDefNodeList;
    GMvMovieDefNode(GMvMovieDefImpl* def, bool import, GMvFontManagerStates* fontStates);

    GPtr<GMvMovieDefImpl> pDef;
    unsigned LoadingFrame = 0;
    unsigned BytesLoaded = 0;
    bool Import;
    // The states before the manager: the manager reads them until it goes.
    GPtr<GMvFontManagerStates> pFontStates;
    GPtr<GMvFontManager> pFontManager;
};

// The movie root's nodes, newest first. The list does not own them.
class GMvMovieDefNodeList
{
public:
    GMvMovieDefNodeList() = default;
    ~GMvMovieDefNodeList();
    GMvMovieDefNodeList(const GMvMovieDefNodeList&) = delete;
    GMvMovieDefNodeList& operator=(const GMvMovieDefNodeList&) = delete;

    // The node of the definition with that import flag, with one more
    // reference; a new one (count 1, its load state read from the
    // definition, a font manager of its own) when there is none yet.
    // Null without a definition or memory.
    GPtr<GMvMovieDefNode> Acquire(GMvMovieDefImpl* def, bool import, GMvFontManagerStates* fontStates);
    GMvMovieDefNode* Find(const GMvMovieDefImpl* def, bool import) const;

    // Every node that is not an import node takes its definition's counts.
    void RefreshLoadStates();
    // Every node's font manager forgets the fonts it resolved.
    void CleanFontCaches();
    unsigned GetCount() const;
    // Cuts every node loose (the root is going; the sprites keep them).
    void DetachAll();

private:
    static GMvMovieDefNode* NodeOf(GMvMovieDefNodeLinks* links) { return static_cast<GMvMovieDefNode*>(links); }
    GMvMovieDefNodeLinks Head;
};
