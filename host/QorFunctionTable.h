// The host component "qorcore.dll": the process-wide wrapper over IQorFunctionTable.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "host/QorInterface.h"

namespace qor {

class QorFunctionTable : public QorInterface<IQorFunctionTable> {
public:
    QorFunctionTable() = default;
    ~QorFunctionTable();

    // The process-wide wrapper, created and loaded from the program's folder on first use. A
    // thread that arrives while another creates it waits and then sees the finished wrapper. The
    // instance numbers count only for that first call; later callers pass the same values anyway.
    // A failed load is not retried: the wrapper then stays empty for the rest of the run.
    static QorFunctionTable& Instance(int firstInstance, int secondInstance);

    // Loads from the program's folder (or `folder`, with its trailing backslash) and initialises
    // the host: InitializeInstance when function 7 is offered, else Initialize.
    bool Load(int firstInstance, int secondInstance);
    bool LoadFrom(const std::wstring& folder, int firstInstance, int secondInstance);

    // E_NOINTERFACE without a host; otherwise the host's own result, with `text` holding the
    // host's text (empty when it gave none).
    HRESULT GetModuleInfo(int featureId, std::wstring& text) const;

    // True when the host is present and offers optional function `function`.
    bool Supports(int function) const;

    // The host's feature count (ids run from 1 to it); 0 unless function 6 is offered.
    int GetModuleCount() const;

    // The probe: Probe(1) when the host offers it. Safe to run on its own thread.
    void RunProbe();

private:
    // Loads and probes still running, possibly on a thread nobody waits for; the component is
    // not unloaded under them.
    std::atomic<int> busy_{0};
};

}  // namespace qor
