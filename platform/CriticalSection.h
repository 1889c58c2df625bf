// A critical section the object owns, and a guard that holds it for one scope.
#pragma once
#include <windows.h>

namespace qor {

class CriticalSectionLock {
public:
    CriticalSectionLock() { ::InitializeCriticalSection(&cs_); }
    ~CriticalSectionLock() { ::DeleteCriticalSection(&cs_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    void Lock() { ::EnterCriticalSection(&cs_); }
    void Unlock() { ::LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalSectionLock& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSectionLock& lock_;
};

}  // namespace qor
