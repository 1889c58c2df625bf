#include "host/QorFunctionTable.h"

#include "platform/UniqueBstr.h"

namespace qor {

namespace {

struct BusyScope {
    explicit BusyScope(std::atomic<int>& count) : count_(count) { ++count_; }
    ~BusyScope() { --count_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    std::atomic<int>& count_;
};

}  // namespace

QorFunctionTable::~QorFunctionTable() {
    // At process exit a probe that overran its wait may still be loading or running the host;
    // pulling the library from under it would crash the ending process, so it stays loaded then.
    if (busy_.load() != 0) {
        interface_.Detach();
        module_.Release();
    }
}

QorFunctionTable& QorFunctionTable::Instance(int firstInstance, int secondInstance) {
    // Function-local statics are built once, and racing callers wait for the first one.
    static QorFunctionTable* const instance = [&] {
        static QorFunctionTable table;
        table.Load(firstInstance, secondInstance);
        return &table;
    }();
    return *instance;
}

bool QorFunctionTable::Load(int firstInstance, int secondInstance) {
    return LoadFrom(GetProgramFolder(), firstInstance, secondInstance);
}

bool QorFunctionTable::LoadFrom(const std::wstring& folder, int firstInstance, int secondInstance) {
    if (module_) return true;
    BusyScope busy(busy_);
    if (!Acquire(folder, L"qorcore.dll", IID_IQorFunctionTable)) return false;
    HRESULT hr = SUCCEEDED(interface_->IsFunctionSupported(kQorFunctionInitializeInstance))
                     ? interface_->InitializeInstance(firstInstance, secondInstance)
                     : interface_->Initialize();
    if (SUCCEEDED(hr)) return true;
    Unload();
    return false;
}

HRESULT QorFunctionTable::GetModuleInfo(int featureId, std::wstring& text) const {
    if (!interface_) return E_NOINTERFACE;
    UniqueBstr raw;
    HRESULT hr = interface_->GetModuleInfo(featureId, raw.Put());
    text = BstrText(raw.Get());
    return hr;
}

bool QorFunctionTable::Supports(int function) const {
    return interface_ && SUCCEEDED(interface_->IsFunctionSupported(function));
}

int QorFunctionTable::GetModuleCount() const {
    int count = 0;
    if (Supports(kQorFunctionModuleCount)) interface_->GetModuleCount(&count);
    return count;
}

void QorFunctionTable::RunProbe() {
    BusyScope busy(busy_);
    if (Supports(kQorFunctionProbe)) interface_->Probe(1);
}

}  // namespace qor
