// The one real window a skinned dialog lives in: a child of the dialog frame (control id 1000)
// that loads a layout into its header, body and footer, renders the window object tree into a
// back buffer, drives hover and push from the mouse, shows tooltips, opens links and turns clicks
// into notifications for the frame.
#pragma once
#include <windows.h>

#include <string>

#include "platform/GdiGuards.h"
#include "skin/view/CZuDialogViewImpl.h"
#include "skin/view/ZuMouseSequence.h"
#include "skin/window/CZuContainerWnd.h"

class CZuDialogView : public CZuDialogViewImpl<CZuDialogView>, private ZuMouseOwner {
public:
    CZuDialogView();
    ~CZuDialogView() override;

    // The frame's styles before the layer's switches.
    static constexpr DWORD kFrameStyle = WS_POPUP | WS_SYSMENU | WS_MAXIMIZEBOX;
    static constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT;
    // A layer with "child": the frame drops the first styles and takes the second.
    static constexpr DWORD kChildFrameDropped =
        WS_POPUP | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
    static constexpr DWORD kChildFrameStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    // Layout from UTF-8 XML text whose root is "layer". On failure the roots stay empty.
    bool LoadLayout(const std::string& xml);
    // The "xml" resource with that id; false when there is none.
    bool LoadLayoutResource(int resourceId);
    // Creates the view window (once), attaches the roots and sets up the tooltip.
    HWND CreateView(HWND parent, UINT controlId);
    void ShowRealWindows();

    // Item operations by command id; each answers false and does nothing for an unknown id.
    CZuWindow* FindItem(UINT id);
    bool SetTextOf(UINT id, const std::wstring& text);
    bool SetAttributeOf(UINT id, const char* name, const char* value);
    bool SetIntAttributeOf(UINT id, const char* name, int value);
    bool ShowItem(UINT id, bool show);
    bool IsItemShown(UINT id);
    bool CheckItem(UINT id);
    bool IsItemChecked(UINT id);

    // Repainting.
    void InvalidateItem(CZuWindow* item);
    void InvalidateRectangle(const RECT& rect);
    void InvalidateAll();

    // Brings the back buffer up to date and copies it to `dc`.
    void Render(HDC dc);

    // What the frame reads from the layout.
    bool IsLoaded() const { return loaded_; }
    const std::wstring& Title() const { return title_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    DWORD FrameStyle() const { return frameStyle_; }
    DWORD FrameExStyle() const { return frameExStyle_; }
    bool IsResizable() const { return resizable_; }
    bool IsMovable() const { return movable_; }
    const std::string& FrameSkin() const { return frameSkin_; }
    bool HasHeader() const { return hasHeader_; }
    bool HasBody() const { return hasBody_; }
    bool HasFooter() const { return hasFooter_; }
    CZuDialog& Header() { return header_; }
    CZuDialog& Body() { return body_; }
    CZuDialog& Footer() { return footer_; }
    ZuHandle HoverHandle() const { return mouse_.Hover(); }
    ZuHandle PushHandle() const { return mouse_.Push(); }
    HWND TooltipWindow() const { return tooltip_; }
    HBITMAP BackBuffer() const { return backBuffer_.Get(); }
    bool NeedsRender() const { return needsRender_; }

private:
    friend class CZuDialogViewImpl<CZuDialogView>;

    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT ForwardToParent(UINT, WPARAM, LPARAM, BOOL&);

    void LayoutRoots();
    // The mouse sequence's hooks. The hit test: the deepest window under a client point, in the
    // header, else the body, else the footer.
    ZuHandle HitTest(int x, int y) override;
    void Repaint(CZuWindow& window) override { InvalidateItem(&window); }
    void HoverChanged(const std::wstring& tip) override { SetTip(tip); }
    void PressStarting() override;
    void SetTip(const std::wstring& tip);
    void DrawBorder(HDC dc, int width, int height);

    CZuDialog header_, body_, footer_;
    qor::UniqueBitmap backBuffer_;
    ZuMouseSequence mouse_{*this};
    bool tracking_ = false;
    bool capturing_ = false;
    bool movable_ = true;
    std::wstring title_;
    int width_ = 0, height_ = 0;
    int minWidth_ = 0, minHeight_ = 0;
    DWORD frameStyle_ = kFrameStyle;
    DWORD frameExStyle_ = kFrameExStyle;
    bool hasHeader_ = false, hasBody_ = false, hasFooter_ = false;
    bool resizable_ = false;
    bool loaded_ = false;
    bool needsRender_ = false;
    bool fullRedraw_ = true;
    HWND tooltip_ = nullptr;  // a child of the view's window, destroyed with it
    qor::UniqueRegion dirty_;
    std::string frameSkin_;
    std::wstring tipText_;  // kept alive for the tooltip, which does not copy it
};
