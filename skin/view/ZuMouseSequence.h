// What the window objects of a view see of the mouse: the object under it is hovered, a press
// pushes the object it goes down on, and a release over that same object clicks it (opens its
// link, or tells the frame with ZN_CLICK). Hover, leave and press are told to the frame too, as
// from the view's window and its control id. The view's own window business (tracking the leave,
// the capture, the focus, the tooltip window) stays with the view, which answers the hooks below.
#pragma once
#include <windows.h>

#include <string>

#include "skin/window/CZuWindow.h"

class ZuMouseOwner {
public:
    // The deepest window object under a point of the view's client area; 0 for none.
    virtual ZuHandle HitTest(int x, int y) = 0;
    // An object's state bit changed and its look follows its state: it needs repainting.
    virtual void Repaint(CZuWindow& window) = 0;
    // The mouse went over another object (or none); `tip` is its tooltip text.
    virtual void HoverChanged(const std::wstring& tip) = 0;
    // A press is about to push an object: the view keeps the mouse until the release.
    virtual void PressStarting() = 0;

protected:
    ~ZuMouseOwner() = default;
};

class ZuMouseSequence {
public:
    explicit ZuMouseSequence(ZuMouseOwner& owner) : owner_(owner) {}
    ZuMouseSequence(const ZuMouseSequence&) = delete;
    ZuMouseSequence& operator=(const ZuMouseSequence&) = delete;

    // The view's mouse messages, with their own wParam and lParam (client coordinates); `view` is
    // the window they came to, whose parent is told.
    void Move(HWND view, WPARAM wParam, LPARAM lParam);
    void Leave(HWND view);
    void Press(HWND view, WPARAM wParam, LPARAM lParam);
    void Release(HWND view, WPARAM wParam, LPARAM lParam);

    // A new layout: the objects the handles named are gone.
    void Forget() { hover_ = push_ = 0; }
    ZuHandle Hover() const { return hover_; }
    ZuHandle Push() const { return push_; }

private:
    void ChangeState(CZuWindow* window, UINT bit, bool on);

    ZuMouseOwner& owner_;
    ZuHandle hover_ = 0;
    ZuHandle push_ = 0;
};
