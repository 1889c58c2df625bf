// Static text, link and push button: plain windows whose look comes from their style.
#pragma once
#include "skin/window/CZuWindow.h"

class CZuStatic : public CZuWindow {
public:
    const char* GetTagName() const override { return "text"; }
};

class CZuLink : public CZuWindow {
public:
    const char* GetTagName() const override { return "link"; }
};

class CZuButton : public CZuWindow {
public:
    const char* GetTagName() const override { return "button"; }
    bool RepaintsOnStateChange() override { return true; }
};
