/*
 * Keeps the definition nodes of one movie root in an intrusive circular ring whose head is a
 * sentinel stored in the list itself. Acquire returns the existing node for a definition and
 * import flag, or links a new one in after the head. The load-state and font-cache passes walk the
 * ring from the head. A node's destructor unlinks it, and DetachAll turns every node into a ring
 * of one, so an unlink after the root is gone touches only that node.
 */
#include "Gmv/Player/GMvMovieDefNode.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Text/GMvFontManager.h"

#include <new>

void GMvMovieDefNodeLinks::Unlink()
{
    pPrev->pNext = pNext;
    pNext->pPrev = pPrev;
    // Pointing both links back at itself makes a second Unlink, such as the destructor's after
    // DetachAll, change nothing.
    pPrev = pNext = this;
}

void GMvMovieDefNodeLinks::LinkAfter(GMvMovieDefNodeLinks* where)
{
    pPrev = where;
    pNext = where->pNext;
    where->pNext->pPrev = this;
    where->pNext = this;
}

// ---- node ----------------------------------------------------------------------------

GMvMovieDefNode::GMvMovieDefNode(GMvMovieDefImpl* def, bool import, GMvFontManagerStates* fontStates)
    : pDef(def), Import(import), pFontStates(fontStates)
{
    // An import node's symbols were complete when the importer bound them:
    // its frame count is never read.
    BytesLoaded = def->GetBytesLoaded();
    LoadingFrame = import ? 0 : def->GetLoadingFrame();
    // Each node gets a font manager of its own that reads the same shared font states.
    pFontManager = GPtr<GMvFontManager>::Adopt(new GMvFontManager(def, fontStates));
}

GMvMovieDefNode::~GMvMovieDefNode()
{
    // Harmless on a node DetachAll already cut loose: its links then point at itself.
    Unlink();
}

void GMvMovieDefNode::RefreshLoadState()
{
    SetLoadState(pDef->GetBytesLoaded(), pDef->GetLoadingFrame());
}

// ---- list ----------------------------------------------------------------------------

GMvMovieDefNodeList::~GMvMovieDefNodeList()
{
    DetachAll();
}

GMvMovieDefNode* GMvMovieDefNodeList::Find(const GMvMovieDefImpl* def, bool import) const
{
    // The head is a sentinel that holds no node, so every walk starts at its next link and stops
    // when it comes back round to it.
    for (GMvMovieDefNodeLinks* l = Head.pNext; l != &Head; l = l->pNext) {
        GMvMovieDefNode* node = NodeOf(l);
        if (node->pDef == def && node->Import == import)
            return node;
    }
    return nullptr;
}

GPtr<GMvMovieDefNode> GMvMovieDefNodeList::Acquire(GMvMovieDefImpl* def, bool import,
                                                   GMvFontManagerStates* fontStates)
{
    if (!def)
        return nullptr;
    if (GMvMovieDefNode* node = Find(def, import))
        return GPtr<GMvMovieDefNode>(node);
    GMvMovieDefNode* node = new (std::nothrow) GMvMovieDefNode(def, import, fontStates);
    if (!node)
        return nullptr;
    // Linking right after the head puts the newest node first.
    node->LinkAfter(&Head);
    return GPtr<GMvMovieDefNode>::Adopt(node);
}

void GMvMovieDefNodeList::RefreshLoadStates()
{
    for (GMvMovieDefNodeLinks* l = Head.pNext; l != &Head; l = l->pNext)
        if (!NodeOf(l)->Import)
            NodeOf(l)->RefreshLoadState();
}

void GMvMovieDefNodeList::CleanFontCaches()
{
    for (GMvMovieDefNodeLinks* l = Head.pNext; l != &Head; l = l->pNext)
        NodeOf(l)->pFontManager->CleanCache();
}

unsigned GMvMovieDefNodeList::GetCount() const
{
    unsigned n = 0;
    for (const GMvMovieDefNodeLinks* l = Head.pNext; l != &Head; l = l->pNext)
        ++n;
    return n;
}

void GMvMovieDefNodeList::DetachAll()
{
    // Each pass removes the head's next node, and the loop stops once the head points back at
    // itself, which is the empty ring.
    while (Head.IsLinked())
        Head.pNext->Unlink();
}
