#pragma once

#include <string>

namespace qv {
namespace entity {

// Type codes of struct fields; the numbers are part of the declaration
// tables that scripts can read ("__type__"), so they never change.
enum StructFieldType {
    FieldInteger = 1,
    FieldFloat = 2,
    FieldVector = 3,
    FieldStruct = 4,
    FieldIdentifier = 5,
    FieldVisual = 6,
    FieldScriptFunction = 7,
    FieldTable = 8,
    FieldCollisional = 9,
    FieldBoolean = 10,
    FieldPhysical = 11,
    FieldRtc = 12,
    FieldMovieOverlay = 13,
    FieldParticleEmitter = 14,
    FieldSound = 15
};

// The exact, case-sensitive text of a "type" attribute picks the code; any
// other text names another declaration (a nested struct).
StructFieldType fieldTypeFromText(const std::string& text);
// The texts of every field type but the nested struct, for errors that list
// them ("xs:integer, xs:float, vector, ...").
std::string fieldTypeTexts();

} // namespace entity
} // namespace qv
