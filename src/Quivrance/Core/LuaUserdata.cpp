/*
 * Prefixes each engine userdata with an 8-byte tag: the FNV-1a hash of the kind's name XORed with
 * a secret drawn once per process. luaNewTaggedUserdata writes the tag and hands out the bytes
 * after it. luaToTaggedUserdata returns those bytes only when the block's length and its tag both
 * match. luaRetireTaggedUserdata zeroes the tag, so every later read fails.
 */
#include "Quivrance/Core/LuaUserdata.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace qv::core {

namespace {

using Tag = std::uint64_t;
// Lua 5.1 aligns a userdata's block for doubles and pointers; a header of
// that size keeps the payload so aligned.
constexpr std::size_t headerSize = sizeof(Tag);
static_assert(headerSize % alignof(double) == 0 && headerSize % alignof(void*) == 0);

Tag processSecret() {
    // Drawn once, on first use, from two 32-bit reads joined into 64 bits; every tag of the
    // process shares it.
    static const Tag secret = [] {
        std::random_device device;
        return (static_cast<Tag>(device()) << 32) ^ device();
    }();
    return secret;
}

Tag tagOf(const char* kind) {
    Tag hash = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(kind); *c; ++c) {
        hash ^= *c;
        hash *= 1099511628211ull;
    }
    return hash ^ processSecret();
}

}  // namespace

void* luaNewTaggedUserdata(lua_State* L, std::size_t size, const char* kind) {
    auto* block = static_cast<unsigned char*>(lua_newuserdata(L, headerSize + size));
    const Tag tag = tagOf(kind);
    std::memcpy(block, &tag, sizeof tag);
    return block + headerSize;
}

void* luaToTaggedUserdata(lua_State* L, int index, std::size_t size, const char* kind) {
    // The length is checked first, so a block too small for the expected size is never read.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != headerSize + size) return nullptr;
    auto* block = static_cast<unsigned char*>(lua_touserdata(L, index));
    Tag tag;
    std::memcpy(&tag, block, sizeof tag);
    return tag != 0 && tag == tagOf(kind) ? block + headerSize : nullptr;
}

void luaRetireTaggedUserdata(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < headerSize) return;
    // The readers refuse a zero tag whatever the kind.
    const Tag retired = 0;
    std::memcpy(lua_touserdata(L, index), &retired, sizeof retired);
}

}  // namespace qv::core
