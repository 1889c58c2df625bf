// Stands for a real child window of the host (the host's dialog item with this holder's id):
// keeps it in the holder's place and shows it only while the holder's whole chain is visible.
#pragma once
#include "skin/window/CZuWindow.h"

class CZuRealWnd : public CZuWindow {
public:
    const char* GetTagName() const override { return "realwnd"; }
    bool RepaintsOnStateChange() override { return false; }
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void ShowHostedWindows(bool show) override;

    // Null when the host has no child with this holder's id.
    HWND RealWindow() const;

protected:
    void OnPaint(HDC) override {}
};
