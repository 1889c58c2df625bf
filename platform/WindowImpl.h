// A small window base: one static window procedure that finds the C++ object for a window and
// hands every message to the message map the class declares with the QOR_*_MSG_MAP macros below.
//
//   class MyWindow : public qor::WindowImpl {
//       QOR_BEGIN_MSG_MAP(MyWindow)
//           QOR_MESSAGE_HANDLER(WM_SIZE, OnSize)
//           QOR_CHAIN_MSG_MAP(SomeBase)
//       QOR_END_MSG_MAP()
//       LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
//   };
//
// A handler is entered with `handled` TRUE and may clear it to let the rest of the map and then
// the default procedure see the message. The flag lives in the object and is saved and restored
// around each message, so a message sent from inside a handler cannot disturb the outer one.
//
// The window goes before its object: whoever owns the object destroys the window first (Destroy()
// or DestroyWindow), and only then does the class's own WM_DESTROY and WM_NCDESTROY handling run;
// child windows go with their parent. An object that goes with its window still alive has lost
// its derived parts by the time the base's destructor runs, so the base unbinds the window first
// (its procedure becomes DefWindowProc) and then destroys it: none of its last messages reach the
// object.
#pragma once
#include <windows.h>

#include <utility>

namespace qor {

class WindowImpl {
public:
    WindowImpl() = default;
    virtual ~WindowImpl() {
        if (!hwnd_) return;
        HWND hwnd = std::exchange(hwnd_, nullptr);
        ::RemovePropW(hwnd, kObjectProperty);
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        ::DestroyWindow(hwnd);
    }
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    HWND Hwnd() const { return hwnd_; }
    bool IsWindow() const { return hwnd_ && ::IsWindow(hwnd_); }
    // Destroys the window now, while the object is whole, so that its own handlers see it go.
    // True when there is no window afterwards.
    bool Destroy() {
        if (IsWindow()) ::DestroyWindow(hwnd_);
        return !IsWindow();
    }

    // Registers a class whose windows are driven by WindowImpl objects. Registering twice is
    // harmless; the answer is false only when the class is not there afterwards.
    static bool RegisterWindowClass(const wchar_t* className, UINT style, HCURSOR cursor, HBRUSH background) {
        WNDCLASSEXW wc = {};
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        if (::GetClassInfoExW(instance, className, &wc)) return true;
        wc.cbSize = sizeof(wc);
        wc.style = style;
        wc.lpfnWndProc = &WindowImpl::StaticWindowProc;
        wc.hInstance = instance;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.lpszClassName = className;
        return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    // Creates the window of a class registered above and binds it to this object. `menuOrId` is
    // the control id for a child window.
    HWND CreateWindowFor(const wchar_t* className, HWND parent, const RECT& rect, const wchar_t* text,
                         DWORD style, DWORD exStyle, UINT_PTR menuOrId = 0) {
        if (hwnd_) return nullptr;
        // Some messages (WM_GETMINMAXINFO for a top-level window) come before WM_NCCREATE, whose
        // creation parameters name the object; this slot covers them.
        WindowImpl*& pending = PendingObject();
        WindowImpl* const outer = pending;
        pending = this;
        HWND hwnd = ::CreateWindowExW(exStyle, className, text, style, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, parent,
                                      reinterpret_cast<HMENU>(menuOrId), ::GetModuleHandleW(nullptr), this);
        pending = outer;
        return hwnd;
    }

    // The message the map is handling now, null outside of a message.
    const MSG* CurrentMessage() const { return current_; }
    BOOL IsMsgHandled() const { return handled_; }
    void SetMsgHandled(BOOL handled) { handled_ = handled; }

    // The message map. Answers true when the message was handled, with its result in `result`.
    virtual bool ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
        return false;
    }

protected:
    // What unhandled messages get.
    virtual LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::DefWindowProcW(hwnd_, message, wParam, lParam);
    }
    // Called after the last message (WM_NCDESTROY), with the window already unbound.
    virtual void OnFinalMessage(HWND) {}

    BOOL handled_ = FALSE;

private:
    static WindowImpl*& PendingObject() {
        static thread_local WindowImpl* pending = nullptr;
        return pending;
    }

    static constexpr const wchar_t* kObjectProperty = L"qor.WindowImpl";

    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = static_cast<WindowImpl*>(::GetPropW(hwnd, kObjectProperty));
        if (!self) {
            if (message == WM_NCCREATE)
                self = static_cast<WindowImpl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (!self) self = PendingObject();
            // A window of our class created by someone else, or one whose object is already gone.
            if (!self || self->hwnd_) return ::DefWindowProcW(hwnd, message, wParam, lParam);
            self->hwnd_ = hwnd;
            ::SetPropW(hwnd, kObjectProperty, self);
        }
        return self->Dispatch(message, wParam, lParam);
    }

    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
        MSG msg = {hwnd_, message, wParam, lParam, 0, {0, 0}};
        const MSG* const outerMsg = current_;
        const BOOL outerHandled = handled_;
        current_ = &msg;
        LRESULT result = 0;
        const bool handled = ProcessWindowMessage(hwnd_, message, wParam, lParam, result);
        current_ = outerMsg;
        handled_ = outerHandled;
        if (!handled) result = DefaultProc(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            HWND gone = hwnd_;
            ::RemovePropW(gone, kObjectProperty);
            hwnd_ = nullptr;
            OnFinalMessage(gone);
        }
        return result;
    }

    HWND hwnd_ = nullptr;
    const MSG* current_ = nullptr;
};

}  // namespace qor

// Message map macros. Entries are tried in order; the first handler that leaves `handled` set
// ends the search.
#define QOR_BEGIN_MSG_MAP(theClass)                                                                 \
public:                                                                                             \
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) \
        override {                                                                                  \
        (void)hWnd;                                                                                 \
        (void)lResult;

#define QOR_MESSAGE_HANDLER(msg, func)                        \
    if (uMsg == (msg)) {                                      \
        this->handled_ = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, this->handled_); \
        if (this->handled_) return true;                      \
    }

#define QOR_MESSAGE_RANGE_HANDLER(first, last, func)          \
    if (uMsg >= (first) && uMsg <= (last)) {                  \
        this->handled_ = TRUE;                                \
        lResult = func(uMsg, wParam, lParam, this->handled_); \
        if (this->handled_) return true;                      \
    }

// func(WORD notifyCode, WORD id, HWND control, BOOL& handled)
#define QOR_COMMAND_ID_HANDLER(id, func)                                                                \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                 \
        this->handled_ = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), this->handled_); \
        if (this->handled_) return true;                                                                \
    }

// func(int controlId, NMHDR* header, BOOL& handled)
#define QOR_NOTIFY_HANDLER(controlId, notifyCode, func)                                             \
    if (uMsg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->idFrom == (controlId) &&             \
        reinterpret_cast<NMHDR*>(lParam)->code == (notifyCode)) {                                   \
        this->handled_ = TRUE;                                                                      \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), this->handled_); \
        if (this->handled_) return true;                                                            \
    }

// Offers the message to a base class's map.
#define QOR_CHAIN_MSG_MAP(theBase) \
    if (theBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return true;

#define QOR_END_MSG_MAP() \
    return false;         \
    }
