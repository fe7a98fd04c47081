#include "Gmv/Player/GMvIMEManager.h"

#include "Gmv/Player/GMvMovieRoot.h"

void GMvIMEManager::SetCandidateListStyle(GMvMovieRoot* movie, const GMvIMECandidateListStyle& style)
{
    if (movie)
        movie->SetIMECandidateListStyle(style);
}

bool GMvIMEManager::GetCandidateListStyle(GMvMovieRoot* movie, GMvIMECandidateListStyle* style)
{
    if (!movie)
        return false;
    *style = movie->GetIMECandidateListStyle();
    return true;
}

UInt32 GMvIMEManager::HandleIMEEvent(GMvMovieRoot*, const GMvEvent&)
{
    return 0;
}

GMvASCharacter* GMvIMEManager::OnFocusChange(GMvMovieRoot*, GMvASCharacter*, GMvASCharacter* newFocus)
{
    return newFocus;
}

void GMvIMEManager::HandleMouseDown(GMvMovieRoot*, unsigned, GMvCharacter*) {}

void GMvIMEManager::AttachMovie(GMvMovieRoot* movie)
{
    AttachedMovie = movie;
}

bool GMvIMEManager::IsMovieAttached(const GMvMovieRoot* movie)
{
    GPtr<GMvMovieRoot> attached = AttachedMovie.GetPtr();
    return movie && attached.GetPtr() == movie;
}
