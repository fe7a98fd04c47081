/*
 * Keeps one X connection per object and reads pixels straight from the server with XGetImage,
 * turning each pixel into 8-bit RGB by the image's own colour masks. It also looks up a shown
 * top-level window by its size. The constructor installs a process-wide error handler, so a
 * request about a vanished window fails with a null result instead of ending the program. The
 * connection is closed in the destructor.
 */
#include "WindowBand.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace qvtest {

namespace {

// A request for a window that has gone away reports an error instead of
// ending the test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The position and width of a colour mask's bits, for 8 bits of channel.
int shiftOf(unsigned long mask) {
    // Counts the zero bits below the mask, then the mask's own bits, and returns how far right the
    // channel must move so that its top 8 bits land in a byte: 0xff0000 gives 16, a 5-bit 0xf800
    // gives 8, and a 5-bit 0x1f gives -3, a shift to the left.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return shift + bits - 8;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask, int shift) {
    const unsigned long value = pixel & mask;
    // A negative shift widens a narrow channel: 0x1f moved left by 3 gives 0xf8; the cast keeps
    // only the low byte.
    return std::uint8_t(shift >= 0 ? value >> shift : value << -shift);
}

}  // namespace

WindowBand::WindowBand(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Installed even when the display failed to open; grab and shownWindowOfSize then return
    // empty.
    XSetErrorHandler(ignoreXError);
}

WindowBand::~WindowBand() {
    if (display_) XCloseDisplay(display_);
}

RgbImage WindowBand::grab(const std::string& windowId, int x, int y, int width, int height,
                          std::string& error) const {
    RgbImage image;
    if (!display_) {
        error = "the display could not be opened";
        return image;
    }
    // Base 16 accepts the "0x" prefix; text that is no number gives window 0, whose read then
    // fails.
    const Window window = Window(std::strtoul(windowId.c_str(), nullptr, 16));
    // ZPixmap with all planes yields whole pixel values for XGetPixel; null when the window or
    // rectangle cannot be read.
    XImage* pixels = XGetImage(display_, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!pixels) {
        error = "the window's pixels could not be read";
        return image;
    }
    const int red = shiftOf(pixels->red_mask), green = shiftOf(pixels->green_mask), blue = shiftOf(pixels->blue_mask);
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    std::uint8_t* out = image.rgb.data();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(pixels, column, row);
            *out++ = channel(pixel, pixels->red_mask, red);
            *out++ = channel(pixel, pixels->green_mask, green);
            *out++ = channel(pixel, pixels->blue_mask, blue);
        }
    XDestroyImage(pixels);
    return image;
}

std::string WindowBand::shownWindowOfSize(int width, int height) const {
    if (!display_) return "";
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Only the root's direct children, the top-level windows, are searched, and the first match in
    // the returned order wins.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return "";
    std::string found;
    for (unsigned i = 0; i < count && found.empty(); ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == width && attributes.height == height) {
            char id[32];
            // Formatted like xwininfo's ids, so the result can go straight to grab or xwd.
            std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(children[i]));
            found = id;
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace qvtest
