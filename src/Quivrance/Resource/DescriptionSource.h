#pragma once
#include <string>

#include "Quivrance/Core/InputStream.h"

namespace qv::resource {

// How a data error names a resource description: its file with the kind and
// identifier of what it describes ("splines/path.xml (spline path)"), or the
// kind and identifier alone when the description is held in memory.
inline std::string descriptionSource(const std::string& kind, const std::string& identifier,
                                     const qv::core::Stream& stream) {
    const std::string what = kind + " " + identifier;
    const std::string file = stream.sourceName();
    return file.empty() ? what : file + " (" + what + ")";
}

}  // namespace qv::resource
