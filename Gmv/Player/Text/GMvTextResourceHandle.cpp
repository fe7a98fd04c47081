/*
 * Gives the caller a referenced resource for a text definition's handle: a pointer handle
 * directly, an index handle through the binding's bind data, else null.
 */
#include "Gmv/Player/Text/GMvTextResourceHandle.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"

GMvResource* GMv_ResolveTextResource(const GMvResourceHandle& handle, GMvMovieDefImpl* binding)
{
    if (handle.IsIndex()) {
        if (!binding || !binding->GetBindData())
            return nullptr;
        GMvResourceBindData pair;
        binding->GetBindData()->ResolveResource(&pair, handle);
        return pair.pResource;
    }
    GMvResource* res = handle.GetResourcePtr();
    if (res)
        res->AddRef();
    return res;
}
