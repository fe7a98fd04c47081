/*
 * Default file opener over the operating system's files: URLs are opened as buffered read-only
 * system files, and modify times come from stat.
 */
#include "Gmv/Loader/GMvStates.h"

#include "Gmv/Kernel/GSysFile.h"

#include <sys/stat.h>

GFile* GMvFileOpener::OpenFile(const char* url)
{
    if (!url)
        return nullptr;
    GSysFile* file = new GSysFile(url, GFileConstants::Open_Read | GFileConstants::Open_Buffered);
    if (!file->IsValid()) {
        file->Release();
        return nullptr;
    }
    return file;
}

SInt64 GMvFileOpener::GetFileModifyTime(const char* url)
{
    struct stat st;
    // A null URL or a failed stat gives 0.
    if (!url || stat(url, &st) != 0)
        return 0;
    return static_cast<SInt64>(st.st_mtime);
}
