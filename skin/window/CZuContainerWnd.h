// Window objects that own child windows: the general container ("dlg") and the dialog button
// ("dlgbtn"), a container that hovers, pushes and clicks as one control.
#pragma once
#include <memory>
#include <vector>

#include "skin/window/CZuWindow.h"

class CZuContainerWnd : public CZuWindow {
public:
    bool IsContainerWindow() const override { return true; }

    // Direct children first, then each container child's own search, in list order.
    virtual CZuWindow* FindChildById(UINT commandId);
    virtual void PlaceAllChildren();
    // Puts the child's top-left corner at its first two position items within the inner area.
    void PlaceChild(CZuWindow* child) override;

    const std::vector<std::unique_ptr<CZuWindow>>& Children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    CZuWindow* ChildAt(size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    // Takes ownership of a child made for `element`: it gets this container as parent and its
    // host, loads itself from the element and goes to the end of the list.
    CZuWindow* AddChild(std::unique_ptr<CZuWindow> child, const TiXmlElement* element);
    void DestroyChildren();
    // The rectangle shrunk by this container's style margins.
    RECT InnerRect() const;

protected:
    std::vector<std::unique_ptr<CZuWindow>> children_;
};

class CZuPanel : public CZuContainerWnd {
public:
    ~CZuPanel() override;
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    void AttachHost(HWND host) override;
    ZuHandle HitTestPoint(int x, int y) override;
    bool PaintIntoRegion(HDC dc, HRGN clip) override;
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void ShowHostedWindows(bool show) override;

    bool OnlyDrawsChildren() const { return onlyDrawChildren_ != 0; }

protected:
    void OnPaint(HDC) override {}
    int onlyDrawChildren_ = 0;
};

class CZuDialog : public CZuPanel {
public:
    const char* GetTagName() const override { return "dlg"; }
};

class CZuDialogButton : public CZuDialog {
public:
    const char* GetTagName() const override { return "dlgbtn"; }
    bool LoadFromXml(const TiXmlElement* element) override;
};
