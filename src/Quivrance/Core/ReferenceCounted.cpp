/*
 * Holds the single deletion point for every counted handle type.
 */
#include "Quivrance/Core/ReferenceCounted.h"

namespace qv::core {

void AbstractReferenceCounted::release(AbstractReferenceCounted* object) {
    if (object && object->dropReference()) delete object;
}

}  // namespace qv::core
