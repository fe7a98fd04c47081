// The stand-in shape, font, button and text loaders, installed in the tag
// table when a GMvLoader is created, until the shape and text libraries
// register their own.
#pragma once

void GMv_RegisterMinimalTagLoaders();
