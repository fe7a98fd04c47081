/*
 * Constant state tables for the D3D9 renderer. They hold one BlendSetting per blend mode, reached
 * through Blend, and the texture-stage setting lists that FixedFunctionStages returns for a pixel
 * slot and pass on devices without pixel programs. The stage lists are built from macros that
 * expand into StageSetting triples. The List helper pairs each array with its element count and
 * the highest stage it touches. Modes and slots without an entry fall back to the normal blend or
 * to an empty list.
 */
#include "Gmv/D3D9/GD3D9StateTables.h"

using namespace qv::d3d9;

namespace
{

using GD3D9States::BlendSetting;
using GD3D9States::StageList;
using GD3D9States::StageSetting;

// Fields run Op, Source, Destination, then the composite Op, Source and Destination, then the
// composite alpha Source and Destination. For normal, colour = src * srcA + dst * (1 - srcA), and
// composed alpha = srcA + dstA * (1 - srcA).
const BlendSetting kNormal = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                              D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                              D3DBLEND_ONE,   D3DBLEND_INVSRCALPHA};
const BlendSetting kMultiply = {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO,
                                D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO,
                                D3DBLEND_DESTCOLOR, D3DBLEND_ZERO};
const BlendSetting kLighten = {D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                               D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                               D3DBLEND_SRCALPHA, D3DBLEND_ONE};
const BlendSetting kDarken = {D3DBLENDOP_MIN, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                              D3DBLENDOP_MIN, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                              D3DBLEND_SRCALPHA, D3DBLEND_ONE};
const BlendSetting kAdd = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                           D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                           D3DBLEND_ZERO, D3DBLEND_ONE};
const BlendSetting kSubtract = {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                                D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                                D3DBLEND_ZERO, D3DBLEND_ONE};
// Outside composing passes, alpha mode leaves the destination unchanged (source ZERO, destination
// ONE).
const BlendSetting kAlpha = {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ONE,
                             D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_ZERO,
                             D3DBLEND_ONE, D3DBLEND_ONE};

// By mode: none, normal, layer, multiply, screen, lighten, darken,
// difference, add, subtract, invert, alpha, erase, overlay, hardlight.
const BlendSetting* const kBlendTable[15] = {
    &kNormal, &kNormal,  &kNormal,   &kMultiply, &kNormal, &kLighten, &kDarken, &kNormal,
    &kAdd,    &kSubtract, &kNormal,  &kAlpha,    &kAlpha,  &kNormal,  &kNormal,
};

// Shorthands for the stage lists.
constexpr DWORD kColorOp = D3DTSS_COLOROP, kColorArg1 = D3DTSS_COLORARG1, kColorArg2 = D3DTSS_COLORARG2,
                kAlphaOp = D3DTSS_ALPHAOP, kAlphaArg1 = D3DTSS_ALPHAARG1, kAlphaArg2 = D3DTSS_ALPHAARG2;
// Each macro expands to a comma-separated run of StageSetting initialisers for one stage:
// QV_SELECT gives four, QV_MODULATE six and QV_WHITEN five.
#define QV_STAGE(stage, type, value) {stage, D3DTEXTURESTAGESTATETYPE(type), DWORD(value)}
#define QV_SELECT(stage, arg)                                                                                  \
    QV_STAGE(stage, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(stage, kColorArg1, arg),                            \
        QV_STAGE(stage, kAlphaOp, D3DTOP_SELECTARG1), QV_STAGE(stage, kAlphaArg1, arg)
#define QV_MODULATE(stage, arg1, arg2)                                                                         \
    QV_STAGE(stage, kColorOp, D3DTOP_MODULATE), QV_STAGE(stage, kColorArg1, arg1),                             \
        QV_STAGE(stage, kColorArg2, arg2), QV_STAGE(stage, kAlphaOp, D3DTOP_MODULATE),                         \
        QV_STAGE(stage, kAlphaArg1, arg1), QV_STAGE(stage, kAlphaArg2, arg2)
// Whitening: colour = CURRENT blended with 1 (the complement of the empty
// temporary register) by the diffuse alpha; alpha kept.
#define QV_WHITEN(stage)                                                                                       \
    QV_STAGE(stage, kColorOp, D3DTOP_BLENDDIFFUSEALPHA), QV_STAGE(stage, kColorArg1, D3DTA_CURRENT),           \
        QV_STAGE(stage, kColorArg2, D3DTA_TEMP | D3DTA_COMPLEMENT), QV_STAGE(stage, kAlphaOp, D3DTOP_SELECTARG1), \
        QV_STAGE(stage, kAlphaArg1, D3DTA_CURRENT)

const StageSetting kSolid[] = {QV_SELECT(0, D3DTA_TFACTOR)};
const StageSetting kTexture[] = {QV_MODULATE(0, D3DTA_TEXTURE, D3DTA_TFACTOR)};
// Whitened lists modulate in stage 0 and whiten in stage 1, which is why FixedFunctionStages
// reports lastStage 1 for them.
const StageSetting kTextureWhitened[] = {QV_MODULATE(0, D3DTA_TEXTURE, D3DTA_TFACTOR), QV_WHITEN(1)};
const StageSetting kAddTexture[] = {
    QV_STAGE(0, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(0, kColorArg1, D3DTA_TFACTOR),
    QV_STAGE(0, kAlphaOp, D3DTOP_SELECTARG1), QV_STAGE(0, kAlphaArg1, D3DTA_TEXTURE)};
// Colour comes from the vertex diffuse, and alpha is texture alpha times diffuse alpha.
const StageSetting kAlphaTexture[] = {
    QV_STAGE(0, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(0, kColorArg1, D3DTA_DIFFUSE),
    QV_STAGE(0, kAlphaOp, D3DTOP_MODULATE), QV_STAGE(0, kAlphaArg1, D3DTA_TEXTURE),
    QV_STAGE(0, kAlphaArg2, D3DTA_DIFFUSE)};
const StageSetting kBitmap[] = {QV_MODULATE(0, D3DTA_TEXTURE, D3DTA_DIFFUSE)};
const StageSetting kBitmapWhitened[] = {QV_MODULATE(0, D3DTA_TEXTURE, D3DTA_DIFFUSE), QV_WHITEN(1)};
// D3DTA_SPECULAR is the second vertex colour (COLOR1 of declaration 4). Stage 1 multiplies the
// alpha by its alpha, as factor.a does in pixel slot 7.
const StageSetting kGouraudFactor[] = {
    QV_MODULATE(0, D3DTA_TFACTOR, D3DTA_DIFFUSE),
    QV_STAGE(1, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(1, kColorArg1, D3DTA_CURRENT),
    QV_STAGE(1, kAlphaOp, D3DTOP_MODULATE), QV_STAGE(1, kAlphaArg1, D3DTA_CURRENT),
    QV_STAGE(1, kAlphaArg2, D3DTA_SPECULAR)};
const StageSetting kAddGouraudFactor[] = {
    QV_STAGE(0, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(0, kColorArg1, D3DTA_TFACTOR),
    QV_STAGE(0, kAlphaOp, D3DTOP_MODULATE), QV_STAGE(0, kAlphaArg1, D3DTA_DIFFUSE),
    QV_STAGE(0, kAlphaArg2, D3DTA_SPECULAR)};
const StageSetting kGouraud[] = {QV_MODULATE(0, D3DTA_TFACTOR, D3DTA_DIFFUSE)};
const StageSetting kAddGouraud[] = {
    QV_STAGE(0, kColorOp, D3DTOP_SELECTARG1), QV_STAGE(0, kColorArg1, D3DTA_TFACTOR),
    QV_STAGE(0, kAlphaOp, D3DTOP_SELECTARG1), QV_STAGE(0, kAlphaArg1, D3DTA_DIFFUSE)};

#undef QV_WHITEN
#undef QV_MODULATE
#undef QV_SELECT
#undef QV_STAGE

// N is deduced from the array, so Count always matches the list's length.
template <unsigned N>
constexpr StageList List(const StageSetting (&settings)[N], unsigned lastStage)
{
    return StageList{settings, N, lastStage};
}
constexpr StageList kNone = {nullptr, 0, 0};

}  // namespace

namespace GD3D9States
{

// Layer, screen, difference, invert, overlay and hardlight have no setting of their own and share
// kNormal in kBlendTable. Any mode outside 0-14 reads entry 0, which is also kNormal.
const BlendSetting& Blend(int mode)
{
    return *kBlendTable[(mode >= 0 && mode < 15) ? mode : 0];
}

StageList FixedFunctionStages(int slot, int pass)
{
    // Pass 0 maps slots without a list of their own onto another slot's list. Slots 9 and 10 drop
    // the lerp and use the texture list, 13 and 14 use its whitened form, and 11 and 12 use the
    // lists of 7 and 8. Slots 0, 15 and above give kNone.
    if (pass == 0) {
        switch (slot) {
        case 1: return List(kSolid, 0);
        case 2:
        case 9:
        case 10: return List(kTexture, 0);
        case 3:
        case 13:
        case 14: return List(kTextureWhitened, 1);
        case 4: return List(kAlphaTexture, 0);
        case 5: return List(kBitmap, 0);
        case 6: return List(kBitmapWhitened, 1);
        case 7:
        case 11: return List(kGouraudFactor, 1);
        case 8:
        case 12: return List(kGouraud, 0);
        }
        return kNone;
    }
    // Pass 1 has lists only for slots 2, 5, 7 and 8. Each selects the texture factor as colour,
    // with texture alpha, diffuse times specular alpha, or diffuse alpha as its alpha. Every other
    // slot, slot 1 included, gets kNone.
    switch (slot) {
    case 2: return List(kAddTexture, 0);
    case 5: return List(kAddTexture, 0);
    case 7: return List(kAddGouraudFactor, 0);
    case 8: return List(kAddGouraud, 0);
    }
    return kNone;
}

}  // namespace GD3D9States
