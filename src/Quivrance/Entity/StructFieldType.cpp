/*
 * Maps a field's "type" attribute text to its StructFieldType code by a linear scan of one table,
 * and builds the comma-separated list of accepted texts from that same table. A row added there is
 * both recognized and listed.
 */
#include "Quivrance/Entity/StructFieldType.h"

namespace qv {
namespace entity {

namespace {

const struct {
    const char* text;
    StructFieldType type;
} kFieldTypeTexts[] = {
    {"xs:integer", FieldInteger},       {"xs:float", FieldFloat},
    {"vector", FieldVector},            {"xs:ID", FieldIdentifier},
    {"visual", FieldVisual},            {"scriptFunction:ID", FieldScriptFunction},
    {"table", FieldTable},              {"collisional", FieldCollisional},
    {"xs:boolean", FieldBoolean},       {"physical", FieldPhysical},
    {"rtc", FieldRtc},                  {"fMovieOverlay", FieldMovieOverlay},
    {"particleEmitter", FieldParticleEmitter}, {"sound", FieldSound},
};

} // namespace

StructFieldType fieldTypeFromText(const std::string& text)
{
    for (const auto& row : kFieldTypeTexts)
        if (text == row.text)
            return row.type;
    // Text matching no row is taken as the name of a nested declaration, so "xs:int" yields
    // FieldStruct.
    return FieldStruct;
}

std::string fieldTypeTexts()
{
    std::string list;
    for (const auto& row : kFieldTypeTexts)
        list += (list.empty() ? "" : ", ") + std::string(row.text);
    return list;
}

} // namespace entity
} // namespace qv
