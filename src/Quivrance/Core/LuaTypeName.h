#pragma once
#include <string>

// Run-time type names of bound classes. They are the registry keys of the
// classes' metatables and the "__typename" scripts see, so they are written
// out once per class ("class qv::core::LuaManager") instead of coming from
// the compiler's typeid, whose spelling differs between compilers.
namespace qv::core {

template <class T>
struct LuaTypeName;  // specialise with QV_LUA_TYPENAME

template <class T>
inline const char* luaTypeName() { return LuaTypeName<T>::get(); }

template <>
struct LuaTypeName<void> {
    static const char* get() { return "void"; }
};

template <class T>
class Handle;

// A handle's name wraps its object's: "class qv::core::Handle<class X>".
template <class T>
struct LuaTypeName<Handle<T>> {
    static const char* get() {
        static const std::string name =
            std::string("class qv::core::Handle<") + LuaTypeName<T>::get() + ">";
        return name.c_str();
    }
};

}  // namespace qv::core

// Use at global namespace scope, after the class is declared:
//   QV_LUA_TYPENAME(qv::game::GameManager, "class qv::game::GameManager")
#define QV_LUA_TYPENAME(Type, Name)                                  \
    namespace qv::core {                                             \
    template <>                                                      \
    struct LuaTypeName<Type> {                                       \
        static const char* get() { return Name; }                    \
    };                                                               \
    }
