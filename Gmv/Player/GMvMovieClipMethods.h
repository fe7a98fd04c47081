// The MovieClip prototype's methods, written against the sprite: installed
// once into the script machine, which adds them to each MovieClip prototype
// it builds.
#pragma once

void GMv_InstallMovieClipMethods();
