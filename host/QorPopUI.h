// The member UI component "qor.dll": shows the service's own pop-up pages. Lives around one page.
#pragma once
#include <string>

#include "host/QorInterface.h"

namespace qor {

class QorPopUI : public QorInterface<IQorPopUI> {
public:
    QorPopUI() = default;
    // Uninitialises the component, releases it and unloads the library.
    ~QorPopUI();

    // Loads from the program's folder (or `folder`, with its trailing backslash) and initialises
    // the component with the two instance numbers.
    bool Load(int firstInstance, int secondInstance);
    bool LoadFrom(const std::wstring& folder, int firstInstance, int secondInstance);

    // Shows one page and returns the user's choice: negative when it was not shown (or nothing is
    // loaded), 3 accepted, any other value declined.
    int ShowPage(const std::wstring& page);

private:
    void Close();
};

}  // namespace qor
