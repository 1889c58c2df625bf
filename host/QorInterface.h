// Owns one member-service component: its library and the one interface it handed out.
// Loading is shared by both components; each wrapper adds its own initialisation on top.
#pragma once
#include <windows.h>

#include <string>

#include "host/QorInterfaces.h"
#include "platform/ComPtr.h"
#include "platform/ModulePath.h"
#include "platform/UniqueHandle.h"

namespace qor {

template <typename Interface>
class QorInterface {
public:
    QorInterface() = default;
    ~QorInterface() { Unload(); }  // the interface goes before its library
    QorInterface(const QorInterface&) = delete;
    QorInterface& operator=(const QorInterface&) = delete;

    Interface* Get() const noexcept { return interface_.Get(); }
    HMODULE Module() const noexcept { return module_.Get(); }

protected:
    // Loads the library from `folder` (with its trailing backslash), else by bare name through the
    // system's search order, and asks it for `iid`. The folder becomes the current directory,
    // which the components expect. On failure nothing is held.
    bool Acquire(const std::wstring& folder, const wchar_t* fileName, const IID& iid) {
        if (module_) return true;
        if (!folder.empty()) ::SetCurrentDirectoryW(folder.c_str());
        module_.Reset(::LoadLibraryW((folder + fileName).c_str()));
        if (!module_) module_.Reset(::LoadLibraryW(fileName));
        if (!module_) return false;
        auto getClassObject = reinterpret_cast<QorGetClassObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.Get(), "QorGetClassObject")));
        if (getClassObject) {
            void* object = nullptr;
            HRESULT hr = getClassObject(iid, &object);
            if (SUCCEEDED(hr) && object) {
                interface_.Attach(static_cast<Interface*>(object));
                return true;
            }
            // A component that fails may still have handed something out; it is ours to release.
            if (object) static_cast<IUnknown*>(object)->Release();
        }
        Unload();
        return false;
    }

    void Unload() noexcept {
        interface_.Reset();
        module_.Reset();
    }

    // Declared in this order so that, destroyed in reverse, the interface is released first.
    UniqueLibrary module_;
    ComPtr<Interface> interface_;
};

}  // namespace qor
