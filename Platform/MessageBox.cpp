/*
 * Reports a message as one line on stderr, flushed at once.
 */
#include "Platform/MessageBox.h"

#include <cstdio>

namespace qv::platform {

void showMessageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace qv::platform
