// The tag loaders of the text library: fonts (DefineFont 1/2/3,
// DefineCompactedFont), font info (DefineFontInfo 1/2), static text
// (DefineText 1/2), text fields (DefineEditText) and CSMTextSettings. The
// runtime registers them with its own (GMv_RegisterRuntime).
#pragma once

class GMvLoadProcess;
struct GMvTagInfo;

// False when another library already owns one of the codes.
bool GMv_RegisterTextTagLoaders();

void GMv_DefineFontLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineFontInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineTextLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_DefineEditTextLoader(GMvLoadProcess* p, const GMvTagInfo& info);
void GMv_CSMTextSettingsLoader(GMvLoadProcess* p, const GMvTagInfo& info);
