#pragma once
#include <string>

namespace qv::platform {

// Where the Windows build showed a modal message box, Linux writes one line
// on the error stream: "<caption>: <text>".
void showMessageBox(const std::string& caption, const std::string& text);

}  // namespace qv::platform
