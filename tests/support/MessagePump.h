// Handling this thread's messages while a test waits: its windows get what is sent and posted to
// them (through a dialog's pre-translation when one is given), and a condition is checked at
// least every 20 ms, also when it depends on something outside the queue.
#pragma once
#include <windows.h>

#include <functional>

namespace qortest {

// Answers true for a message it has handled itself (a dialog's PreTranslateMessage).
using PreTranslate = std::function<bool(MSG&)>;

// Handles every message already queued.
inline void PumpOnce(const PreTranslate& preTranslate = nullptr) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (preTranslate && preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Handles messages until `done` answers true or `ms` have passed; whether `done` answered true.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms,
                      const PreTranslate& preTranslate = nullptr) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        PumpOnce(preTranslate);
        if (done && done()) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        const DWORD slice = end - now < 20 ? static_cast<DWORD>(end - now) : 20;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
    }
}

// Handles messages for `ms`.
inline void PumpFor(DWORD ms, const PreTranslate& preTranslate = nullptr) {
    PumpUntil(nullptr, ms, preTranslate);
}

}  // namespace qortest
