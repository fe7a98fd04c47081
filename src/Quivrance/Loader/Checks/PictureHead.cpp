/*
 * Builds the claim for a header its file cuts short, and renders a claim's sides as the text of a
 * refusal.
 */
#include "Quivrance/Loader/Checks/PictureHead.h"

#include <cstdio>

namespace qv::loader::pictures {

PictureClaim cutHeadClaim(const char* format, std::uint64_t headBytes) {
    PictureClaim claim;
    claim.format = format;
    claim.cutHeadBytes = headBytes;
    return claim;
}

std::string sideText(double side) {
    // Sides below 1e18 print as whole digits; a larger one, say 1e20, prints as 1e+20.
    if (side < 1e18) return std::to_string(std::uint64_t(side));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", side);
    return text;
}

std::string claimText(const PictureClaim& claim) {
    return "its " + std::string(claim.format) + " header claims " + sideText(claim.width) + " x " +
           sideText(claim.height) + " pixels";
}

}  // namespace qv::loader::pictures
