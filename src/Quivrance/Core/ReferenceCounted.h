#pragma once
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace qv::core {

// Intrusive reference count shared by every object that engine code and Lua
// hold at the same time. The count is wider than 16 bits and saturates, so a
// heavily shared object can never wrap to zero and be freed while in use
// (a saturated object is simply never freed).
class AbstractReferenceCounted {
public:
    using Count = std::uint32_t;

    virtual ~AbstractReferenceCounted() = default;

    Count referenceCount() const { return mReferenceCount; }

    void addReference() {
        if (mReferenceCount != std::numeric_limits<Count>::max()) ++mReferenceCount;
    }

    // Drops one reference of object and deletes it when that was the last.
    // Out of line: the deletion stays in one place for every handle type.
    static void release(AbstractReferenceCounted* object);

    // Drops one reference; true when this was the last one (the caller then
    // deletes the object). A saturated count stays put.
    bool dropReference() {
        if (mReferenceCount == std::numeric_limits<Count>::max()) return false;
        if (mReferenceCount == 0) return false;
        return --mReferenceCount == 0;
    }

protected:
    AbstractReferenceCounted() = default;
    // A copy is a new object: it starts with no references of its own.
    AbstractReferenceCounted(const AbstractReferenceCounted&) : mReferenceCount(0) {}
    AbstractReferenceCounted& operator=(const AbstractReferenceCounted&) { return *this; }

private:
    Count mReferenceCount = 0;
};

// Base of every counted engine class T.
template <class T>
class ReferenceCounted : public AbstractReferenceCounted {};

// Owning pointer to a counted object; the object is deleted when the last
// handle (or Lua userdata) lets go of it.
template <class T>
class Handle {
public:
    using element_type = T;

    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : mObject(object) { acquire(); }
    Handle(const Handle& other) : mObject(other.mObject) { acquire(); }
    Handle(Handle&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : mObject(other.get()) { acquire(); }
    ~Handle() { release(); }

    Handle& operator=(const Handle& other) {
        if (this != &other) {
            T* previous = mObject;
            mObject = other.mObject;
            acquire();
            dropAndDelete(previous);
        }
        return *this;
    }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            T* previous = mObject;
            mObject = other.mObject;
            other.mObject = nullptr;
            dropAndDelete(previous);
        }
        return *this;
    }

    // Lets go of the object: deletes it when this was its last reference.
    void release() {
        T* previous = mObject;
        mObject = nullptr;
        dropAndDelete(previous);
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }

    template <class U>
    bool operator==(const Handle<U>& other) const { return mObject == other.get(); }
    template <class U>
    bool operator!=(const Handle<U>& other) const { return mObject != other.get(); }
    bool operator==(std::nullptr_t) const { return mObject == nullptr; }
    bool operator!=(std::nullptr_t) const { return mObject != nullptr; }
    bool operator<(const Handle& other) const { return mObject < other.mObject; }

private:
    void acquire() {
        if (mObject) static_cast<AbstractReferenceCounted*>(mObject)->addReference();
    }
    static void dropAndDelete(T* object) {
        if (object) AbstractReferenceCounted::release(static_cast<AbstractReferenceCounted*>(object));
    }

    T* mObject = nullptr;
};

// Checked down-cast between handles of one object (null when it is not a T).
template <class T, class U>
Handle<T> handleCast(const Handle<U>& handle) {
    return Handle<T>(dynamic_cast<T*>(handle.get()));
}

}  // namespace qv::core
