// One window object of a skinned dialog: a rectangle in the host window's client area that
// paints itself into the host's back buffer and reacts to the messages the host forwards.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "skin/ZuObject.h"
#include "skin/painters/CZuSkinBase.h"
#include "skin/window/ZuLook.h"
#include "skin/window/ZuPosition.h"
#include "skin/window/ZuWindowRegistry.h"

class TiXmlElement;

// Size-mode flags.
enum : UINT {
    ZU_SIZE_WIDTH_FIXED = 0x01,
    ZU_SIZE_WIDTH_AUTO = 0x02,
    ZU_SIZE_WIDTH_FULL = 0x04,
    ZU_SIZE_HEIGHT_FIXED = 0x10,
    ZU_SIZE_HEIGHT_AUTO = 0x20,
    ZU_SIZE_HEIGHT_FULL = 0x40,
    ZU_SIZE_NOT_FLOATING = 0x100,
    ZU_SIZE_FLOATING = 0x200,
};

enum : UINT {
    ZU_VALIGN_MIDDLE = 0x1000,
    ZU_VALIGN_BOTTOM = 0x2000,
    ZU_ALIGN_CENTER = 0x4000,
    ZU_ALIGN_RIGHT = 0x8000
};

class CZuWindow : public CZuObject {
public:
    CZuWindow();
    ~CZuWindow() override;
    CZuWindow(const CZuWindow&) = delete;
    CZuWindow& operator=(const CZuWindow&) = delete;

    bool MatchesTag(const char* tag) const override;
    const char* GetTagName() const override;
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    virtual void ApplyCursor();
    virtual void AttachHost(HWND host);
    virtual ZuHandle HitTestPoint(int x, int y);
    virtual bool RepaintsOnStateChange();
    virtual bool IsContainerWindow() const { return false; }
    // Puts a child whose position changed where it belongs; a window without children has none.
    virtual void PlaceChild(CZuWindow* child) {}
    virtual bool PaintIntoRegion(HDC dc, HRGN clip);
    // Always returns true; whether the message was handled is told by Handled().
    virtual bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Shows or hides the real windows hosted at or below this window; "show" takes effect only
    // where the whole chain up to the root is visible.
    virtual void ShowHostedWindows(bool show) {}

    LRESULT SendToWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetInnerText(const std::wstring& text);

    ZuHandle Handle() const { return handle_; }
    ZuHandle ParentHandle() const { return parent_; }
    void SetParentHandle(ZuHandle parent) { parent_ = parent; }
    CZuWindow* Parent() const { return FindWindowByHandle(parent_); }
    HWND Host() const { return host_; }
    UINT CommandId() const { return commandId_; }
    const RECT& Rect() const { return rect_; }
    UINT SizeMode() const { return sizeMode_; }
    const std::wstring& InnerText() const { return innerText_; }
    const std::wstring& Tip() const { return tip_; }
    const std::wstring& LinkTarget() const { return href_; }
    const std::string& ClassName() const { return className_; }
    UINT HAlign() const { return hAlign_; }
    UINT VAlign() const { return vAlign_; }
    bool IsTransparent() const { return transparent_ != 0; }
    bool IsFloating() const { return (sizeMode_ & ZU_SIZE_FLOATING) != 0; }
    const ZuPosition::PosList& Position() const { return pos_; }
    bool Handled() const { return handled_ != 0; }

    UINT State() const { return state_; }
    bool HasState(UINT bits) const { return (state_ & bits) != 0; }
    void SetState(UINT bits, bool on) { state_ = on ? state_ | bits : state_ & ~bits; }
    // Own hidden bit clear and every ancestor's too.
    bool IsVisible() const;
    // Own disabled bit or any ancestor's.
    bool IsDisabled() const;

    // Asks the host to repaint a rectangle (ZN_INVALIDATE_RECT), only while this window and its
    // ancestors are visible and the host window exists.
    void RequestRepaint(const RECT& rect);
    void RequestRepaint() { RequestRepaint(rect_); }

protected:
    ZuLook::Look Style() const { return ZuLook::LookOf(className_); }
    // The font text is measured and drawn with: own, style, a parent's, else the default; the
    // hover font replaces it while hovered.
    HFONT ResolveFont() const;
    // Size of the inner text for WM_NCCALCSIZE.
    SIZE MeasureText(bool useSize, SIZE size);
    // Draws the inner text into `rect` (already shrunk by the margins).
    void DrawInnerText(HDC dc, const RECT& rect, UINT format);
    void SetHandled() { handled_ = 1; }
    // Sends a record to the host window itself (codes 2, 5, 6 and 1000); returns false without one.
    bool SendToHost(NMHDR& hdr, UINT code);
    // Fills hwndFrom and idFrom for records that come from the host.
    void FillHostHeader(NMHDR& hdr, UINT code) const;

    void OnWindowPosChanged(const WINDOWPOS& pos);
    SIZE OnCalcSize(WPARAM wParam, SIZE size);
    // The size answer: four position items give the rectangle, else the measured text.
    virtual SIZE CalcSize(WPARAM wParam, SIZE size);
    virtual void OnPaint(HDC dc);

    // Keeps a device context's text settings and restores them on destruction.
    class DcTextState {
    public:
        DcTextState(HDC dc) : dc_(dc) {}
        ~DcTextState();
        DcTextState(const DcTextState&) = delete;
        DcTextState& operator=(const DcTextState&) = delete;
        void SetBkMode(int mode);
        void SetBkColor(COLORREF colour);
        void SetTextColor(COLORREF colour);
        void SelectFont(HFONT font);
        HDC Dc() const { return dc_; }

    private:
        HDC dc_;
        int oldBkMode_ = 0;
        bool bkModeSet_ = false;
        COLORREF oldBkColour_ = 0;
        bool bkColourSet_ = false;
        COLORREF oldTextColour_ = 0;
        bool textColourSet_ = false;
        HFONT oldFont_ = nullptr;
        bool fontSet_ = false;
    };
    // The text settings of this window's style applied to the device context.
    void PrepareDc(DcTextState& state) const;

    ZuHandle handle_ = 0;
    ZuHandle parent_ = 0;
    HWND host_ = nullptr;
    UINT commandId_ = 0;
    RECT rect_ = {0, 0, 0, 0};
    UINT sizeMode_ = 0;
    std::wstring innerText_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    UINT state_ = 0;
    UINT vAlign_ = 0;
    UINT hAlign_ = 0;
    std::wstring href_;
    int transparent_ = 0;
    std::wstring tip_;
    std::string className_;
    COLORREF bgColour_ = ZuRead::kNoColour;
    COLORREF textColour_ = ZuRead::kNoColour;
    HFONT font_ = nullptr;
    UINT textFormat_ = 0;
    ZuPosition::PosList pos_;
    int handled_ = 0;
    UINT notify_ = 0;
};

// Replaces "%strN%" references with texts from the string table (or `lookup`); an id without a
// text gives "", a reference without its closing "%" or with a number below 1 ends the scan.
std::wstring ExpandStringRefs(const std::wstring& text);
std::wstring ExpandStringRefs(const std::wstring& text,
                              const std::function<const std::wstring*(int)>& lookup);
