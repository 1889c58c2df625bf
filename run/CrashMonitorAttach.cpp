#include "run/CrashMonitorAttach.h"

#include <windows.h>

#include <string>

#include "foundation/signing/CodeSigning.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"

namespace qor {

void AttachCrashMonitor() {
    const std::wstring program = GetProgramPath();
    if (program.empty() || program.size() >= MAX_PATH) return;
    const std::wstring folder = FolderOfPath(program);
    if (folder.empty()) return;
    const std::wstring path = folder + L"crashmon.dll";

    // The check takes an ANSI path. Go on only when that path names exactly the file that is then
    // loaded: a best-fit conversion could let the check look at one file and the loader at another.
    bool converted = false;
    std::string ansi = ToCodePage(CP_ACP, path.data(), path.size(), &converted);
    if (!converted || FromCodePage(CP_ACP, ansi.data(), ansi.size()) != path) return;

    // Held open without write or delete sharing from the check until it is loaded, so the library
    // that is loaded is the one that was checked.
    UniqueFile pinned(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pinned || !IsSignedByMaker(ansi.c_str())) return;
    UniqueLibrary monitor(::LoadLibraryW(path.c_str()));
    pinned.Reset();
    if (!monitor) return;
    using OpenFn = void (*)();
    auto open = reinterpret_cast<OpenFn>(
        reinterpret_cast<void*>(::GetProcAddress(monitor.Get(), "WrxOpenDumpMonitor")));
    if (!open) return;
    // The monitor stays loaded for the rest of the process: its filter lives in it.
    monitor.Release();
    open();
}

}  // namespace qor
