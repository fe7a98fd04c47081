/*
 * Runs the task that turns an image file into a finished one-frame movie. It decodes the file,
 * wraps the created image in a resource, initialises the movie data with it and marks the binding
 * finished. If any step gives nothing, the binding is marked as failed instead.
 */
#include "Gmv/Loader/GMvImageMovie.h"

#include "Gmv/Loader/GMvLoader.h"

GMvMovieImageLoadTask::GMvMovieImageLoadTask(GMvMovieDataDef* data, GMvMovieDefImpl* def, GFile* file, int format,
                                             GMvLoadStates* ls)
    : GMvLoaderTask(ls, Type_MovieImageLoad), pDataDef(data), pDefImpl(def), pFile(file), FileFormat(format),
      pImageRes(nullptr)
{
    // Both definitions are held for the task's life and released in the destructor.
    pDataDef->AddRef();
    pDefImpl->AddRef();
}

GMvMovieImageLoadTask::~GMvMovieImageLoadTask()
{
    if (pImageRes)
        pImageRes->Release();
    pDefImpl->Release();
    pDataDef->Release();
}

void GMvMovieImageLoadTask::Execute()
{
    GMvLoadStates* ls = GetLoadStates();
    GPtr<GImage> image = GPtr<GImage>::Adopt(GMvLoaderImpl::LoadBuiltinImage(
        pFile, FileFormat, 1, ls->GetLog(), ls->GetJpegSupport(), ls->GetPNGState()));
    GMvImageCreator* creator = ls->GetBindStates()->GetImageCreator();
    if (image && creator) {
        GMvImageCreateInfo info;
        info.Type = GMvImageCreateInfo::Input_Image;
        info.pImage = image;
        info.pRenderConfig = ls->GetRenderConfig();
        // Loading also counts as threaded when a task manager exists.
        info.ThreadedLoading = ls->IsThreadedLoading() || ls->GetTaskManager();
        GPtr<GImageInfoBaseImpl> created = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(info));
        if (created)
            pImageRes = new GMvImageResource(created, 1);
    }
    GMvMovieDefImpl::BindTaskData* bind = pDefImpl->GetBindData();
    if (pImageRes) {
        int length = pFile->GetLength();
        // A negative file length is passed as 0.
        pDataDef->InitImageMovie(length < 0 ? 0 : static_cast<UInt32>(length), pImageRes, true);
        bind->BindingFrame.store(pDataDef->GetLoadingFrame());
        bind->BytesLoaded = pDataDef->GetFileLength();
        bind->ResourceBinding.Freeze();
        // The binding state is set last, after the loading frame, byte count and frozen resource
        // binding are in place.
        bind->SetBindState(GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded |
                           GMvMovieDefImpl::BSF_LastFrameLoaded);
    } else {
        // Reached when there is no decoded image, no image creator, or no created image.
        bind->SetBindState(GMvMovieDefImpl::BS_Error);
    }
}
