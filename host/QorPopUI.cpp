/*
 * Takes the pop-up component from loading through its pages to Close, which calls Uninitialize
 * before the library goes.
 */
#include "host/QorPopUI.h"

namespace qor {

// The base destructor only unloads, so Uninitialize has to happen here.
QorPopUI::~QorPopUI() { Close(); }

bool QorPopUI::Load(int firstInstance, int secondInstance) {
    return LoadFrom(GetProgramFolder(), firstInstance, secondInstance);
}

bool QorPopUI::LoadFrom(const std::wstring& folder, int firstInstance, int secondInstance) {
    if (module_) return true;
    if (!Acquire(folder, L"qor.dll", IID_IQorPopUI)) return false;
    if (SUCCEEDED(interface_->Initialize(firstInstance, secondInstance))) return true;
    Close();
    return false;
}

int QorPopUI::ShowPage(const std::wstring& page) {
    // Stays -1 when nothing is loaded or the component sets no choice.
    int choice = -1;
    if (interface_) interface_->ShowPage(0, page.c_str(), &choice);
    return choice;
}

void QorPopUI::Close() {
    if (interface_) interface_->Uninitialize();
    Unload();
}

}  // namespace qor
