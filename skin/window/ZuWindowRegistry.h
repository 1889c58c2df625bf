// Process-wide table of window objects by handle. Parent links and the view's hover and push
// records keep handles, so a window that has gone is simply not found.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CriticalSection.h"

class CZuWindow;
class CZuRadioBox;

using ZuHandle = uint32_t;

class ZuWindowRegistry {
public:
    static ZuWindowRegistry& Instance();

    ZuHandle Register(CZuWindow* window);
    void Unregister(ZuHandle handle);
    CZuWindow* Find(ZuHandle handle);

    // Radio groups, in order of loading. The visitor runs under the registry lock.
    void AddRadio(const std::string& group, CZuRadioBox* box);
    void RemoveRadio(const std::string& group, CZuRadioBox* box);
    void ForEachRadio(const std::string& group, const std::function<void(CZuRadioBox*)>& visit);

    ZuWindowRegistry(const ZuWindowRegistry&) = delete;
    ZuWindowRegistry& operator=(const ZuWindowRegistry&) = delete;

private:
    ZuWindowRegistry();
    ~ZuWindowRegistry();

    qor::CriticalSectionLock lock_;
    std::unordered_map<ZuHandle, CZuWindow*> windows_;
    ZuHandle lastHandle_ = 0;
    std::unordered_map<std::string, std::vector<CZuRadioBox*>> radioGroups_;
};

// Shorthand used throughout the toolkit.
inline CZuWindow* FindWindowByHandle(ZuHandle handle) { return ZuWindowRegistry::Instance().Find(handle); }
