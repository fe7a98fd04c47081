#pragma once
// Reads a band of a window's pixels straight from the X server: far quicker
// than a whole-window dump through xwd, so a test can watch a part of the
// window that changes within a second even on a loaded machine.

#include "XwdImage.h"

#include <string>

typedef struct _XDisplay Display;

namespace qvtest {

class WindowBand {
public:
    explicit WindowBand(const std::string& display);
    ~WindowBand();
    WindowBand(const WindowBand&) = delete;
    WindowBand& operator=(const WindowBand&) = delete;

    // The pixels of the rectangle (window coordinates) of the window with
    // the X id `windowId` ("0x..."); empty with a reason in `error` when the
    // display or the window cannot be read.
    RgbImage grab(const std::string& windowId, int x, int y, int width, int height, std::string& error) const;

    // The X id ("0x...") of a shown top-level window of that size; empty
    // when there is none.
    std::string shownWindowOfSize(int width, int height) const;

private:
    Display* display_ = nullptr;
};

}  // namespace qvtest
