// The stand-in button and text loaders, installed in the tag table when a
// GMvLoader is created, until the text library registers its own.
#pragma once

void GMv_RegisterMinimalTagLoaders();
