/*
 * Drives one movie view held in mView, which setView supplies. It reads and writes movie variables
 * and array elements by path, calls movie methods with string arguments, forwards mouse and key
 * input, and controls visibility, restart and background alpha. It can also point movie images at
 * video textures, recording each image in mVideos so that releaseVideos can restore the old pixels
 * or texture. Without a view, most methods do nothing and return false, 0, an empty string, or 1.0
 * for array doubles.
 */
#include "Quivrance/Resource/FMovies/FMovie.h"

#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Ogre/AbstractGMvOgreRenderSystemAdapter.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/FMovies/FMovieInput.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/Video/Video.h"

#include <cmath>

namespace qv::resource {

namespace {

constexpr int kSetMode = GMvMovieRoot::SV_Sticky;  // the mode the engine always uses
// The flag passed to every whole-array read and write below.
constexpr int kHostValues = GMvMovieRoot::SA_Value;

// Narrow text is returned as it is and wide text is converted from UTF-16 to UTF-8; any other
// type, or a null pointer, gives "".
std::string textOf(const GMvValue& value) {
    if (value.Type == GMvValue::VT_String && value.pString) return value.pString;
    if (value.Type == GMvValue::VT_StringW && value.pStringW)
        return qv::core::utf16ToUtf8(std::u16string(value.pStringW));
    return std::string();
}

// A value with only Type set; it serves as the out-parameter of GetVariable and Invoke, carrying
// the requested type bits.
GMvValue kindOnly(UInt32 kind) {
    GMvValue value;
    value.Type = kind;
    return value;
}

// Null when no FMoviesManager exists or it has no adapter; callers then skip the texture work.
AbstractGMvOgreRenderSystemAdapter* movieAdapter() {
    FMoviesManager* manager = FMoviesManager::peekInstance();
    return manager ? manager->adapter() : nullptr;
}

}  // namespace

FMovie::FMovie() = default;

FMovie::~FMovie() = default;

void FMovie::setView(GMvMovieRoot* view) { mView = view; }

// ---- variables ----------------------------------------------------------------------------------

bool FMovie::setVariableBoolean(const std::string& path, bool value) {
    return mView && mView->SetVariable(path.c_str(), GMvValue(value), kSetMode);
}

// Only a boolean result counts, so a missing variable or a number reads false.
bool FMovie::getVariableBoolean(const std::string& path) {
    GMvValue value(false);
    if (mView) mView->GetVariable(&value, path.c_str());
    return value.Type == GMvValue::VT_Boolean && value.BValue;
}

bool FMovie::setVariableDouble(const std::string& path, double value) {
    return mView && mView->SetVariable(path.c_str(), GMvValue(value), kSetMode);
}

// A failed read, or a result that is not a number, gives 0.
double FMovie::getVariableDouble(const std::string& path) {
    GMvValue value = kindOnly(GMvValue::VT_Number | GMvValue::VT_ConvertFlag);
    if (!mView || !mView->GetVariable(&value, path.c_str())) return 0;
    return value.Type == GMvValue::VT_Number ? value.NValue : 0;
}

bool FMovie::setVariableString(const std::string& path, const std::string& value) {
    return mView && mView->SetVariable(path.c_str(), GMvValue(value.c_str()), kSetMode);
}

// Any result type other than VT_String reads as "".
std::string FMovie::getVariableString(const std::string& path) {
    GMvValue value("");
    if (mView) mView->GetVariable(&value, path.c_str());
    return value.Type == GMvValue::VT_String ? textOf(value) : std::string();
}

// ---- arrays -------------------------------------------------------------------------------------

bool FMovie::setArrayElement(const std::string& path, int index, const GMvValue& value) {
    if (!mView) return false;
    // A size of 0 covers both a missing array and an empty one.
    const unsigned size = mView->GetVariableArraySize(path.c_str());
    // In that case only the one element at index is written.
    if (size == 0) return mView->SetVariableArray(kHostValues, path.c_str(), unsigned(index), &value, 1, kSetMode);
    // For an existing array an index past its end is refused, e.g. size 3 with index 5 returns
    // false.
    if (unsigned(index) >= size) return false;
    std::vector<GMvValue> values(size);
    // Otherwise the whole array is read, one slot is replaced, and all of it is written back: size
    // 3 with index 1 reads 3 values and writes 3 values.
    if (!mView->GetVariableArray(kHostValues, path.c_str(), 0, values.data(), size)) return false;
    values[unsigned(index)] = value;
    return mView->SetVariableArray(kHostValues, path.c_str(), 0, values.data(), size, kSetMode);
}

bool FMovie::getArrayElement(const std::string& path, int index, GMvValue* value) {
    // On failure *value is left as it was, so each caller's starting value is its default.
    return mView && mView->GetVariableArray(kHostValues, path.c_str(), unsigned(index), value, 1);
}

bool FMovie::setVariableArrayBoolean(const std::string& path, int index, bool value) {
    return setArrayElement(path, index, GMvValue(value));
}

bool FMovie::getVariableArrayBoolean(const std::string& path, int index) {
    GMvValue value(false);
    getArrayElement(path, index, &value);
    return value.Type == GMvValue::VT_Boolean && value.BValue;
}

bool FMovie::setVariableArrayDouble(const std::string& path, int index, double value) {
    return setArrayElement(path, index, GMvValue(value));
}

double FMovie::getVariableArrayDouble(const std::string& path, int index) {
    // The default is 1.0 here, while getVariableDouble's is 0.
    GMvValue value(1.0);
    getArrayElement(path, index, &value);
    return value.Type == GMvValue::VT_Number ? value.NValue : 1.0;
}

bool FMovie::setVariableArrayString(const std::string& path, int index, const std::string& value) {
    return setArrayElement(path, index, GMvValue(value.c_str()));
}

std::string FMovie::getVariableArrayString(const std::string& path, int index) {
    GMvValue value("");
    getArrayElement(path, index, &value);
    return value.Type == GMvValue::VT_String ? textOf(value) : std::string();
}

bool FMovie::setVariableArraySize(const std::string& path, int size) {
    return mView && mView->SetVariableArraySize(path.c_str(), unsigned(size), kSetMode);
}

int FMovie::getVariableArraySize(const std::string& path) {
    return mView ? int(mView->GetVariableArraySize(path.c_str())) : 0;
}

// ---- calls --------------------------------------------------------------------------------------

namespace {

// Cut at every ',', TAB and CR: "" is one empty piece, "a,,b" three pieces.
std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        // For example, "a,b\t" is cut into "a", "b" and a last empty piece.
        const std::size_t separator = text.find_first_of(",\t\r", start);
        if (separator == std::string::npos) break;
        pieces.push_back(text.substr(start, separator - start));
        start = separator + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string invokeWith(GMvMovieRoot* view, const std::string& method, const std::vector<GMvValue>& arguments) {
    if (!view) return std::string();
    // Asks for the result as a string; an invalid view or a failed Invoke gives "".
    GMvValue result = kindOnly(GMvValue::VT_String | GMvValue::VT_ConvertFlag);
    if (!view->Invoke(method.c_str(), &result, arguments.data(), unsigned(arguments.size()))) return std::string();
    return textOf(result);
}

}  // namespace

std::string FMovie::invoke(const std::string& method, const std::string& argumentText) {
    // Even empty argument text passes one argument, an empty string.
    const std::vector<std::string> pieces = splitArguments(argumentText);
    std::vector<GMvValue> arguments;
    for (const std::string& piece : pieces) arguments.emplace_back(piece.c_str());
    return invokeWith(mView.GetPtr(), method, arguments);
}

std::string FMovie::invoke(const std::string& method, const std::vector<std::u16string>& texts) {
    // Each value points into the buffer of its string in texts, and texts lives until invoke
    // returns.
    std::vector<GMvValue> arguments(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        arguments[i].Type = GMvValue::VT_StringW;
        arguments[i].pStringW = texts[i].c_str();
    }
    return invokeWith(mView.GetPtr(), method, arguments);
}

// ---- input --------------------------------------------------------------------------------------

void FMovie::mouseEvent(int kind, int button, float x, float y, int mouse) {
    if (!mView) return;
    const GViewport& viewport = mView->GetViewport();
    FMovieMouseEvent event;
    event.kind = FMovieMouseEvent::Kind(kind);
    // x and y run from 0 to 1 with y upward, and are turned into buffer pixels with y flipped.
    // With an 800×600 buffer and Left = Top = 0, (0.5, 0.25) becomes (400, 450).
    event.x = std::trunc(x * float(viewport.BufferWidth)) - float(viewport.Left);
    event.y = std::trunc((1.0f - y) * float(viewport.BufferHeight)) - float(viewport.Top);
    event.button = unsigned(button);
    event.mouse = unsigned(mouse);
    deliverMouseEvent(mView.GetPtr(), event);
}

void FMovie::mouseMove(float x, float y, int mouse) { mouseEvent(FMovieMouseEvent::Move, 0, x, y, mouse); }

void FMovie::mousePress(int button, float x, float y, int mouse) {
    mouseEvent(FMovieMouseEvent::ButtonDown, button, x, y, mouse);
}

void FMovie::mouseRelease(int button, float x, float y, int mouse) {
    mouseEvent(FMovieMouseEvent::ButtonUp, button, x, y, mouse);
}

void FMovie::keyPress(int keyCode) { deliverKeyEvent(mView.GetPtr(), {FMovieKeyEvent::KeyDown, keyCode}); }

void FMovie::keyRelease(int keyCode) { deliverKeyEvent(mView.GetPtr(), {FMovieKeyEvent::KeyUp, keyCode}); }

// The view goes to the helper even when it is null.
int FMovie::getCursorCount() { return int(mouseCursorCount(mView.GetPtr())); }

void FMovie::setCursorCount(int count) { setMouseCursorCount(mView.GetPtr(), unsigned(count)); }

// ---- playing ------------------------------------------------------------------------------------

void FMovie::setVisible(bool visible) {
    if (mView) mView->SetVisible(visible);
}

bool FMovie::isVisible() { return mView && mView->GetVisible(); }

void FMovie::restart() {
    if (mView) mView->Restart();
}

void FMovie::setBackgroundAlpha(float alpha) {
    // Clamped to 0–1: 1.5 gives 1, -0.2 gives 0, and NaN gives 0 because fmax returns the number
    // that is not NaN.
    if (mView) mView->SetBackgroundAlpha(std::fmin(1.0f, std::fmax(0.0f, alpha)));
}

// ---- videos -------------------------------------------------------------------------------------

bool FMovie::replaceTextureByVideo(const std::string& imageName, const qv::core::Handle<Video>& video) {
    // A view, a video and a movie definition are all needed before any lookup.
    if (!mView || !video || !mView->GetMovieDef()) return false;
    GMvResource* resource = mView->GetMovieDef()->GetResource(imageName.c_str());
    if (!resource) return false;
    GImageInfoBaseImpl* image = nullptr;
    // Only a resource whose masked type code equals RT_Image is changed; any other gives false.
    if ((resource->GetResourceTypeCode() & 0xFF00) == GMvResource::RT_Image) {
        auto* imageResource = static_cast<GMvImageResource*>(resource);
        image = imageResource->GetImageInfo();
        // An image keeps its first video, and its pixels from before any.
        if (image) mVideos.emplace(image, ReplacedImage{video, GPtr<GImage>(imageResource->GetImage())});
    }
    // Without an adapter the image is still recorded and true is returned, but its texture stays
    // as it was.
    if (image)
        if (AbstractGMvOgreRenderSystemAdapter* adapter = movieAdapter())
            adapter->useOgreTexture(image, video->getTexture());
    // Released on every path after GetResource returned a resource.
    resource->Release();
    return image != nullptr;
}

// Each recorded image gets its saved pixels back when it has them and GetImageInfoType() returns
// 0; otherwise the adapter resets its texture. Clearing the map then drops the video handles.
void FMovie::releaseVideos() {
    AbstractGMvOgreRenderSystemAdapter* adapter = movieAdapter();
    for (const auto& entry : mVideos) {
        if (entry.second.pixels && entry.first->GetImageInfoType() == 0)
            static_cast<GImageInfo*>(entry.first)->SetImage(entry.second.pixels);
        else if (adapter)
            adapter->resetTexture(entry.first);
    }
    mVideos.clear();
}

}  // namespace qv::resource
