/*
 * Keeps the runtime's hook table as one atomic function pointer per hook, so the loader can read
 * hooks while the runtime installs them. Installing stores each field with release order and
 * reading loads each with acquire order. A reader that sees a pointer therefore also sees what the
 * installer wrote before storing it. Fields are stored and loaded one by one, so a read during an
 * install can return some old and some new hooks. Until the first install, every hook reads as
 * null.
 */
#include "Gmv/Loader/GMvRuntimeHooks.h"

#include <atomic>

namespace {

// Each slot takes its type from the matching field of GMvRuntimeHooks, so a change to a field's
// signature changes its slot too.
std::atomic<decltype(GMvRuntimeHooks::CreateMovieRoot)> CreateMovieRoot{nullptr};
std::atomic<decltype(GMvRuntimeHooks::CreatePlaceTag)> CreatePlaceTag{nullptr};
std::atomic<decltype(GMvRuntimeHooks::CreateImageShape)> CreateImageShape{nullptr};
std::atomic<decltype(GMvRuntimeHooks::CreateFontCacheManager)> CreateFontCacheManager{nullptr};
std::atomic<decltype(GMvRuntimeHooks::GenerateFontBitmaps)> GenerateFontBitmaps{nullptr};
std::atomic<decltype(GMvRuntimeHooks::CreateTextClipboard)> CreateTextClipboard{nullptr};
std::atomic<decltype(GMvRuntimeHooks::CreateTextKeyMap)> CreateTextKeyMap{nullptr};

}  // namespace

void GMv_InstallRuntimeHooks(const GMvRuntimeHooks& hooks)
{
    // Every field is copied, null ones included: an install replaces the whole table, and a hook
    // left null clears one installed earlier.
    CreateMovieRoot.store(hooks.CreateMovieRoot, std::memory_order_release);
    CreatePlaceTag.store(hooks.CreatePlaceTag, std::memory_order_release);
    CreateImageShape.store(hooks.CreateImageShape, std::memory_order_release);
    CreateFontCacheManager.store(hooks.CreateFontCacheManager, std::memory_order_release);
    GenerateFontBitmaps.store(hooks.GenerateFontBitmaps, std::memory_order_release);
    CreateTextClipboard.store(hooks.CreateTextClipboard, std::memory_order_release);
    CreateTextKeyMap.store(hooks.CreateTextKeyMap, std::memory_order_release);
}

GMvRuntimeHooks GMv_GetRuntimeHooks()
{
    GMvRuntimeHooks hooks;
    hooks.CreateMovieRoot = CreateMovieRoot.load(std::memory_order_acquire);
    hooks.CreatePlaceTag = CreatePlaceTag.load(std::memory_order_acquire);
    hooks.CreateImageShape = CreateImageShape.load(std::memory_order_acquire);
    hooks.CreateFontCacheManager = CreateFontCacheManager.load(std::memory_order_acquire);
    hooks.GenerateFontBitmaps = GenerateFontBitmaps.load(std::memory_order_acquire);
    hooks.CreateTextClipboard = CreateTextClipboard.load(std::memory_order_acquire);
    hooks.CreateTextKeyMap = CreateTextKeyMap.load(std::memory_order_acquire);
    return hooks;
}
