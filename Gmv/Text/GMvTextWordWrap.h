// A host translator taking part in line breaking: the layout's question
// (twips) handed to GMvTranslator::OnWordWrapping as pixels, its answer
// handed back. The text field's document listener calls it.
#pragma once

class GMvTranslator;
struct GMvTextWrapQuery;

// True when the translator chose a break (BreakPos and AddDash updated).
bool GMv_TranslatorWordWrap(GMvTranslator* translator, GMvTextWrapQuery* query);
