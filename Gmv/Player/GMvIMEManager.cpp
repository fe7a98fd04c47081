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
