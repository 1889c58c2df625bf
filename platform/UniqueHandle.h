// Owning wrappers for Win32 handles: one template, a traits class per handle kind.
// Moves, never copies; the handle is released on every path by the destructor.
#pragma once
#include <windows.h>

#include <utility>

namespace qor {

// Holds one handle or the traits' Invalid() value, which stands for none and is never passed to
// Close(). The traits supply the handle type, the empty value and the closing call, so a new
// handle kind needs only a new traits struct.
template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept : h_(Traits::Invalid()) {}
    // Takes ownership, so a create call's result can go in unchecked: a failure equals Invalid()
    // if the traits match the call.
    explicit UniqueHandle(Type h) noexcept : h_(h) {}
    ~UniqueHandle() { Reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // The other wrapper is emptied before the held handle is closed, so the two never own the
        // same handle.
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Type Get() const noexcept { return h_; }
    bool Valid() const noexcept { return h_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return Valid(); }

    Type Release() noexcept { return std::exchange(h_, Traits::Invalid()); }
    // Pass a handle other than the one held, which is closed first.
    void Reset(Type h = Traits::Invalid()) noexcept {
        if (h_ != Traits::Invalid()) Traits::Close(h_);
        h_ = h;
    }
    // For out-parameters: releases what is held, then hands out the slot.
    Type* Put() noexcept {
        // Leaves Invalid() in the slot, so a call that fails without writing leaves the wrapper
        // empty.
        Reset();
        return &h_;
    }

private:
    Type h_;
};

struct KernelHandleTraits {  // CreateThread, CreateMutex, OpenProcess...: null means none
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE means none
    using Type = HANDLE;
    // With null here, a failed CreateFile would count as a valid handle.
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};
struct RegKeyTraits {
    using Type = HKEY;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::RegCloseKey(h); }
};
struct LibraryTraits {
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
// Memory the system takes over, as SetClipboardData does on success, must leave through Release(),
// or it would be freed here as well.
struct GlobalMemTraits {
    using Type = HGLOBAL;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::GlobalFree(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueLibrary = UniqueHandle<LibraryTraits>;
using UniqueGlobal = UniqueHandle<GlobalMemTraits>;

}  // namespace qor
