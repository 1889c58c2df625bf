/*
 * Hands out window handles, finds windows by them, and keeps radio boxes grouped by name. One lock
 * guards both tables and the handle counter. The tables hold bare pointers and own nothing, so a
 * window must be unregistered, and a radio box removed from its group, before it is destroyed.
 */
#include "skin/window/ZuWindowRegistry.h"

#include <algorithm>

ZuWindowRegistry& ZuWindowRegistry::Instance() {
    // Lives until the process ends: window objects may be destroyed from static destructors.
    static ZuWindowRegistry* registry = new ZuWindowRegistry;
    return *registry;
}

ZuWindowRegistry::ZuWindowRegistry() {
    windows_.max_load_factor(0.75f);
    windows_.reserve(17);
}

ZuWindowRegistry::~ZuWindowRegistry() = default;

ZuHandle ZuWindowRegistry::Register(CZuWindow* window) {
    qor::ScopedLock hold(lock_);
    // Counting up before use makes the first handle 1 and leaves 0 to mean "no window", which Find
    // relies on.
    const ZuHandle handle = ++lastHandle_;
    windows_[handle] = window;
    return handle;
}

void ZuWindowRegistry::Unregister(ZuHandle handle) {
    qor::ScopedLock hold(lock_);
    windows_.erase(handle);
}

// The lock covers only the lookup, so the caller must see to it that the window stays alive while
// the pointer is in use.
CZuWindow* ZuWindowRegistry::Find(ZuHandle handle) {
    if (handle == 0) return nullptr;
    qor::ScopedLock hold(lock_);
    const auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second;
}

void ZuWindowRegistry::AddRadio(const std::string& group, CZuRadioBox* box) {
    qor::ScopedLock hold(lock_);
    auto& list = radioGroups_[group];
    // A box added twice keeps its first place and is visited once.
    if (std::find(list.begin(), list.end(), box) == list.end()) list.push_back(box);
}

void ZuWindowRegistry::RemoveRadio(const std::string& group, CZuRadioBox* box) {
    qor::ScopedLock hold(lock_);
    const auto it = radioGroups_.find(group);
    if (it == radioGroups_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), box), list.end());
    if (list.empty()) radioGroups_.erase(it);
}

void ZuWindowRegistry::ForEachRadio(const std::string& group,
                                    const std::function<void(CZuRadioBox*)>& visit) {
    qor::ScopedLock hold(lock_);
    const auto it = radioGroups_.find(group);
    if (it == radioGroups_.end()) return;
    const std::vector<CZuRadioBox*> list = it->second;  // a visitor may not change the group, but be safe
    for (CZuRadioBox* box : list) visit(box);
}
