// Connects the movie runtime to the loader below it: installs the tag
// loaders of the runtime's execute tags and of the shape library, and the
// hooks through which the loader creates movie roots and image-movie shapes
// and placements. A host calls it
// once before it loads movies that it will play; a movie loaded without it
// has its place, remove, background and action tags skipped (traced as tags
// without loader) and no instances. Calling it again changes nothing.
// False when another library already owns one of the runtime's tag codes.
#pragma once

bool GMv_RegisterRuntime();
