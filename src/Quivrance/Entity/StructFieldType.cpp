#include "Quivrance/Entity/StructFieldType.h"

namespace qv {
namespace entity {

StructFieldType fieldTypeFromText(const std::string& text)
{
    static const struct {
        const char* text;
        StructFieldType type;
    } table[] = {
        {"xs:integer", FieldInteger},       {"xs:float", FieldFloat},
        {"vector", FieldVector},            {"xs:ID", FieldIdentifier},
        {"visual", FieldVisual},            {"scriptFunction:ID", FieldScriptFunction},
        {"table", FieldTable},              {"collisional", FieldCollisional},
        {"xs:boolean", FieldBoolean},       {"physical", FieldPhysical},
        {"rtc", FieldRtc},                  {"fMovieOverlay", FieldMovieOverlay},
        {"particleEmitter", FieldParticleEmitter}, {"sound", FieldSound},
    };
    for (const auto& row : table)
        if (text == row.text)
            return row.type;
    return FieldStruct;
}

} // namespace entity
} // namespace qv
