// The stand-in button loaders, installed in the tag table when a GMvLoader
// is created.
#pragma once

void GMv_RegisterMinimalTagLoaders();
