// An image file loaded as a one-frame movie.
#pragma once

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvTask.h"

class GMvMovieDefImpl;

// A loader task that decodes one image file and binds it as the movie's only frame.
class GMvMovieImageLoadTask : public GMvLoaderTask
{
public:
    GMvMovieImageLoadTask(GMvMovieDataDef* data, GMvMovieDefImpl* def, GFile* file, int format, GMvLoadStates* ls);
    ~GMvMovieImageLoadTask() override;
    void Execute() override;
    GMvImageResource* GetImageResource() const { return pImageRes; }

private:
    GMvMovieDataDef* pDataDef;   // counted
    GMvMovieDefImpl* pDefImpl;   // counted
    GPtr<GFile> pFile;
    int FileFormat;
    // Null until Execute creates the resource; released by the destructor.
    GMvImageResource* pImageRes;  // counted
};
