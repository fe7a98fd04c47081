// What an XML object gives the movie root's load queue: Load reads the file
// (inside the load task), Init hands the content to the XML object on the
// movie's thread. This player's script library has no XML class; a host
// that installs one passes its loader through GMvMovieRoot::AddXmlLoadQueueEntry.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"

class GASEnvironment;
class GASObject;
class GMvFileOpener;

class GMvASXMLFileLoader : public GRefCountBase<GMvASXMLFileLoader>
{
public:
    GMvASXMLFileLoader() { SetRefCountMode(1); }

    virtual void Load(const GString& url, GMvFileOpener* opener) = 0;
    virtual void Init(GASEnvironment* env, GASObject* xmlObject) = 0;
};
