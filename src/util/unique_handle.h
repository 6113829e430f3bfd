#pragma once
// The one owner of a handle that must be closed exactly once. Traits says
// what the handle is:
//   using Handle = ...;                       the handle type
//   static Handle invalid() noexcept;         the value that holds nothing
//   static bool close(Handle) noexcept;       closes a held handle
// The owner can be moved but not copied; moving and ending never throw.
#include <utility>

template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { close(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }

    // Gives the handle up without closing it.
    [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::invalid()); }

    // Closes what is held, then holds the handle given.
    void reset(Handle handle = Traits::invalid()) noexcept {
        close();
        handle_ = handle;
    }

    // Closes what is held; false only when the close call itself failed.
    bool close() noexcept {
        const Handle held = release();
        return held == Traits::invalid() || Traits::close(held);
    }

private:
    static_assert(noexcept(Traits::close(Traits::invalid())), "closing a handle must not throw");

    Handle handle_ = Traits::invalid();
};
