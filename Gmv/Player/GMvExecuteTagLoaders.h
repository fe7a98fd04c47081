// Installs the loaders of the tags the runtime executes (place, remove,
// background colour, actions and init actions). False when another library
// already owns one of their codes.
#pragma once

bool GMv_RegisterExecuteTagLoaders();
