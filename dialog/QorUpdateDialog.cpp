#include "dialog/QorUpdateDialog.h"

#include <cstdarg>
#include <cwchar>

#include "dialog/FeedbackPage.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "platform/MemberRegistry.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"
#include "skin/ZuString.h"
#include "skin/view/ZuLinkOpener.h"
#include "skin/window/CZuRichText.h"
#include "skin/window/ZuNotify.h"

namespace qor {
// Cleared by each SetUpView, taken from the check box when the user leaves, then read by the
// closing report and StoreReinstallRequest.
int g_autoRetry = 0;
}

namespace {

using qor::kReinstallKey;
using qor::kReinstallValue;
using State = CQorUpdateDialog::State;
using Dialog = CQorUpdateDialog;

constexpr wchar_t kCloseReport[] = L"zem_3f_down";
constexpr int kProgramIcon = 1;
constexpr int kNearEndPercent = 88;

// The remote-expert feature has its own look: 27 in either mode, 3 only while it is enabled.
constexpr int kRemoteExpertFeature = 27;
constexpr int kRemoteExpertEnableFeature = 3;

// The string table's texts the dialog formats (res/strings.xml): the enabling's title and running
// text take the feature name, the failure texts the job's code.
enum TableString : int {
    kEnableTitle = 1,
    kUpgradeTitle = 2,
    kEnableRunningText = 3,
    kUpgradeRunningText = 4,
    kUpgradeFailedText = 6,
    kEnableRefusedText = 7,  // refused by the release signature
    kUpgradeRefusedText = 8,
    kEnableCertificateText = 9,  // the server's certificate was refused
    kUpgradeCertificateText = 10,
    kEnableKeySettingText = 11,  // the client's own pubkey= is malformed
    kUpgradeKeySettingText = 12,
    kServerBusyText = 20,  // takes the seconds left before the next attempt
};

// libcurl's 60 as the job reports it: the server's certificate was refused.
constexpr int kCertificateRefusedResult = static_cast<int>(0x8000003Cu);

// The failures that are no network fault get a text of their own, with their code, in either mode;
// the first row whose codes take the job's result wins.
struct FailureText {
    bool (*takes)(int code);
    TableString enable, upgrade;
};
constexpr FailureText kFailureTexts[] = {
    {[](int code) { return code == kCertificateRefusedResult; }, kEnableCertificateText,
     kUpgradeCertificateText},
    {[](int code) { return code == qor::kReleaseKeySettingResult; }, kEnableKeySettingText,
     kUpgradeKeySettingText},
    {&qor::IsSignedChannelResult, kEnableRefusedText, kUpgradeRefusedText},
};

constexpr wchar_t kEnableErrorText[] = L"服务器可能处于繁忙状态，功能启用失败，请您稍候";
constexpr wchar_t kWaitingText[] = L"另一个升级程序正在更新此程序目录，请稍候（最多等待5分钟）……";
// After a failed enabling, with the ids of the links (Dialog::kRetry, Dialog::kFeedback).
constexpr wchar_t kEnableFailureLinks[] =
    L"<a id=%u>重新启用</a>；如果重试后仍失败，<a id=%u>请反馈给我们</a>。";
constexpr wchar_t kRemoteExpertTitle[] = L"专家加速";
constexpr wchar_t kCannotCancelText[] =
    L"%s安装程序正在运行，无法取消。如果确定不需要此服务，请等安装完成再在开始菜单或者控制面板卸载%s。";
constexpr wchar_t kCannotCancelCaption[] = L"无法取消";
constexpr wchar_t kConfirmCancelText[] =
    L"正在启用%s功能，稍等一会您就可以使用这个功能了。\r\n您确定要停止启用这个功能吗？";
constexpr wchar_t kConfirmCancelCaption[] = L"取消启用";

// At most 1023 units, through the run-time's wide formatter (%s takes a wide string).
std::wstring Format(const wchar_t* format, ...) {
    if (!format) return std::wstring();
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = qor::FormatTextIntoV(buffer, 1024, format, args);
    va_end(args);
    return std::wstring(buffer, static_cast<size_t>(n));
}

// A string-table text; a missing entry formats as empty.
const wchar_t* TableText(int id) {
    const std::wstring* text = ZuString::GetString(id);
    return text ? text->c_str() : L"";
}

// The message item takes rich-text markup; names from outside are shown as they are written.
std::wstring EscapeMarkup(const std::wstring& text) {
    // A single pass over the source, so the ampersands it adds are not escaped again.
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Only web pages are opened: the learn-more address comes with the feature's description, and the
// shell's "open" would just as readily start a program named there.
bool IsWebAddress(const std::wstring& address) {
    // The comparison ignores case. An empty address fails both tests, which hides the learn-more
    // link and makes a feedback click do nothing.
    return _wcsnicmp(address.c_str(), L"http://", 7) == 0 || _wcsnicmp(address.c_str(), L"https://", 8) == 0;
}

int DefaultMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

// Which of the items that come and go each state shows; the rest of the layout stays as it is
// (the feature's look, the message, the pane). Columns in the order of State.
constexpr bool kShow = true;
constexpr bool kHide = false;
constexpr size_t kStateCount = static_cast<size_t>(State::kCancelled) + 1;  // the last state
struct StateItem {
    bool shown[kStateCount];
    UINT item;
};
constexpr StateItem kStateItems[] = {
    // running, succeeded, upgrade failed, enable failed, installer failed, cancelled
    // A failure's message takes the bar's place: a long one wraps onto it.
    {{kShow, kShow, kHide, kHide, kHide, kShow}, Dialog::kProgress},
    {{kShow, kShow, kShow, kHide, kHide, kShow}, Dialog::kCancelLink},
    // Besides: offered only when a click would open it, and not in the remote-expert look.
    {{kShow, kShow, kShow, kHide, kHide, kShow}, Dialog::kLearnMore},
    // Shown ticked.
    {{kHide, kHide, kHide, kShow, kHide, kHide}, Dialog::kAutoRetryCheck},
    {{kHide, kHide, kHide, kShow, kShow, kHide}, Dialog::kExitButton},
};

}  // namespace

CQorUpdateDialog::CQorUpdateDialog(const qor::ProgressState* progress, HANDLE jobThread)
    : CZuDialogImpl<CQorUpdateDialog>(kLayoutResource), progress_(progress), jobThread_(jobThread) {
    // These two are called without a null test and so need defaults; restartJob, stopJob and
    // sendReport are tested before use.
    services_.openAddress = &ZuLink::Open;
    services_.messageBox = &DefaultMessageBox;
    // The feedback address comes with the services: only the entry knows the update server.
}

// Call this before the dialog is shown: OnInitDialog uses the values through SetUpView, and the
// window caption and web pane take them only on the first pass.
void CQorUpdateDialog::SetMode(int enableMode, const std::wstring& featureName,
                               const std::wstring& learnMoreAddress, const std::wstring& paneAddress,
                               int featureId, int installerMode) {
    enableMode_ = enableMode;
    featureName_ = featureName;
    learnMoreAddress_ = learnMoreAddress;
    paneAddress_ = paneAddress;
    featureId_ = featureId;
    installerMode_ = installerMode;
}

void CQorUpdateDialog::SetServices(Services services) {
    if (services.restartJob) services_.restartJob = std::move(services.restartJob);
    if (services.stopJob) services_.stopJob = std::move(services.stopJob);
    if (services.sendReport) services_.sendReport = std::move(services.sendReport);
    if (services.openAddress) services_.openAddress = std::move(services.openAddress);
    if (services.messageBox) services_.messageBox = std::move(services.messageBox);
    if (!services.feedbackAddress.empty()) services_.feedbackAddress = std::move(services.feedbackAddress);
    if (services.waitingForOtherRun) services_.waitingForOtherRun = std::move(services.waitingForOtherRun);
}

std::wstring CQorUpdateDialog::FormatClosingReport(ClosingDown down, int featureId, int autoRetry,
                                                   int exitCode) {
    return Format(L"down=%d&function=%d&autodown=%d&errmsg=%u", static_cast<int>(down), featureId, autoRetry,
                  static_cast<unsigned>(exitCode));
}

// The text is parsed as markup, so callers must escape any outside name first.
void CQorUpdateDialog::SetMessage(const std::wstring& text) {
    SetRichTextOf(View().FindItem(kMessage), qor::ToUtf8(text));
}

bool CQorUpdateDialog::RemoteExpertLook() const {
    return (enableMode_ && featureId_ == kRemoteExpertEnableFeature) || featureId_ == kRemoteExpertFeature;
}

bool CQorUpdateDialog::Failed() const {
    return state_ == State::kUpgradeFailed || state_ == State::kEnableFailed ||
           state_ == State::kInstallerFailed;
}

void CQorUpdateDialog::EnterState(State state) {
    state_ = state;
    CZuDialogView& view = View();
    for (const StateItem& row : kStateItems) {
        bool show = row.shown[static_cast<size_t>(state)];
        if (row.item == kLearnMore) show = show && IsWebAddress(learnMoreAddress_) && !RemoteExpertLook();
        view.ShowItem(row.item, show);
        if (show && row.item == kAutoRetryCheck) view.CheckItem(kAutoRetryCheck);
    }
}

std::wstring CQorUpdateDialog::RunningText() const {
    const std::wstring name = EscapeMarkup(featureName_);
    return Format(TableText(enableMode_ ? kEnableRunningText : kUpgradeRunningText), name.c_str());
}

void CQorUpdateDialog::SetRunningMessage() {
    SetMessage(RunningText());
    showsWaiting_ = false;
    shownWait_ = 0;
}

void CQorUpdateDialog::SetUpView() {
    CZuDialogView& view = View();
    exitCode_ = kStillRunning;
    qor::g_autoRetry = 0;
    ::SetTimer(Hwnd(), kPollTimer, kPollMs, nullptr);

    SetRunningMessage();

    if (!paneCreated_) {
        paneCreated_ = true;
        const std::wstring title =
            Format(TableText(enableMode_ ? kEnableTitle : kUpgradeTitle), featureName_.c_str());
        ::SetWindowTextW(Hwnd(), title.c_str());
        view.SetTextOf(kTitle, title);
        if (webPane_.Create(view.Hwnd())) webPane_.SetAddress(paneAddress_);
    }

    if (RemoteExpertLook()) {
        view.ShowItem(kIcon, false);
        view.SetTextOf(kTitle, kRemoteExpertTitle);
        view.SetAttributeOf(kTitle, "pos", "6,9");
        view.SetAttributeOf(kBanner, "skin", "bg_remote");
    }
    EnterState(State::kRunning);
}

void CQorUpdateDialog::OnPollTick() {
    CZuDialogView& view = View();
    // No thread: the job could not be started, which is a job that failed. Waiting for it would
    // leave a bar that never moves, and cancel as the only way out.
    const bool ended = !jobThread_ || ::WaitForSingleObject(jobThread_, 0) == WAIT_OBJECT_0;
    int p = progress_ ? static_cast<int>(progress_->Fraction() * 100.0) : 0;
    if (p >= kNearEndPercent) nearEnd_ = true;
    if (p >= 90 && p <= 97 && installerMode_) {
        creep_ += 0.1;
        p = static_cast<int>(creep_);
    }
    if (!ended) {
        view.SetIntAttributeOf(kProgress, "value", p);
        // The job waits for another run on the same program folder before it starts, or for a busy
        // server that said when to come back: say so, then go back to the running text.
        const bool otherRun = services_.waitingForOtherRun && services_.waitingForOtherRun();
        const unsigned wait = progress_ ? progress_->WaitingSeconds() : 0;
        if (otherRun != showsWaiting_ || wait != shownWait_) {
            showsWaiting_ = otherRun;
            shownWait_ = wait;
            SetMessage(otherRun ? std::wstring(kWaitingText)
                       : wait   ? Format(TableText(kServerBusyText), wait)
                                : RunningText());
        }
        return;
    }

    DWORD code = static_cast<DWORD>(E_FAIL);
    if (jobThread_ && !::GetExitCodeThread(jobThread_, &code)) code = 0;
    exitCode_ = static_cast<int>(code);
    ::KillTimer(Hwnd(), kPollTimer);
    view.SetIntAttributeOf(kProgress, "value", 100);

    if (exitCode_ >= 0) {
        EnterState(State::kSucceeded);
        ::SetTimer(Hwnd(), kCloseTimer, kCloseMs, nullptr);
    } else {
        ShowFailure();
    }
}

void CQorUpdateDialog::ShowFailure() {
    const FailureText* own = nullptr;
    for (const FailureText& row : kFailureTexts)
        if (!own && row.takes(exitCode_)) own = &row;
    const unsigned code = static_cast<unsigned>(exitCode_);
    if (!enableMode_) {
        SetMessage(Format(TableText(own ? own->upgrade : kUpgradeFailedText), code));
        EnterState(State::kUpgradeFailed);
        return;
    }
    // The retry and feedback links follow the message in its own flow, so they wrap with it
    // whatever its length and never overdraw it.
    SetMessage(EscapeMarkup(own ? Format(TableText(own->enable), code) : kEnableErrorText) +
               Format(kEnableFailureLinks, static_cast<unsigned>(kRetry), static_cast<unsigned>(kFeedback)));
    EnterState(installerMode_ ? State::kInstallerFailed : State::kEnableFailed);
}

void CQorUpdateDialog::TakeAutoRetryFromCheckBox() {
    // While the box is hidden, the 0 from SetUpView stands, so cancelling a running job asks for
    // no automatic retry.
    if (View().IsItemShown(kAutoRetryCheck)) qor::g_autoRetry = View().IsItemChecked(kAutoRetryCheck) ? 1 : 0;
}

void CQorUpdateDialog::ShowCannotCancel() {
    const std::wstring text = Format(kCannotCancelText, featureName_.c_str(), featureName_.c_str());
    // The answer is ignored: either button just returns to the progress view.
    services_.messageBox(Hwnd(), text, kCannotCancelCaption, MB_OKCANCEL | MB_ICONQUESTION);
}

void CQorUpdateDialog::RequestCancel() {
    if (Failed()) {
        TakeAutoRetryFromCheckBox();
        EndModal(kResultClosed);
        return;
    }
    if (CancelForbidden()) {
        ShowCannotCancel();
        return;
    }
    const std::wstring text = Format(kConfirmCancelText, featureName_.c_str());
    if (services_.messageBox(Hwnd(), text, kConfirmCancelCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The job went on while the box was up. Once it has succeeded the dialog is already closing
    // as a success, and a cancel now would have the entry take back what was just put in place.
    if (state_ == State::kSucceeded) return;
    if (CancelForbidden()) {
        ShowCannotCancel();
        return;
    }
    TakeAutoRetryFromCheckBox();
    EnterState(State::kCancelled);
    if (services_.stopJob) services_.stopJob();
    EndModal(kResultClosed);
}

void CQorUpdateDialog::Retry() {
    if (installerMode_) nearEnd_ = false;
    HANDLE thread = services_.restartJob ? services_.restartJob() : nullptr;
    // Without a new thread the old, failed one stays: the next tick shows the failure again
    // instead of a bar that waits for nothing.
    if (thread) jobThread_ = thread;
    // Resets the exit code and starts polling again, whether or not a new thread was obtained.
    SetUpView();
}

void CQorUpdateDialog::StoreReinstallRequest() {
    if (!enableMode_) return;
    if (qor::g_autoRetry) {
        qor::UniqueRegKey key;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kReinstallKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(),
                              nullptr) == ERROR_SUCCESS) {
            const DWORD value = static_cast<DWORD>(featureId_);
            ::RegSetValueExW(key.Get(), kReinstallValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value));
        }
    }
    if (state_ == State::kSucceeded) {
        qor::UniqueRegKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kReinstallKey, 0, KEY_READ | KEY_WRITE, key.Put()) !=
            ERROR_SUCCESS)
            return;
        DWORD type = 0, value = 0, size = sizeof(value);
        if (::RegQueryValueExW(key.Get(), kReinstallValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                               &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(value) && value == static_cast<DWORD>(featureId_))
            ::RegDeleteValueW(key.Get(), kReinstallValue);
    }
}

void CQorUpdateDialog::SendClosingReport() {
    if (reported_) return;
    reported_ = true;
    const ClosingDown down = state_ == State::kSucceeded   ? ClosingDown::kSucceeded
                             : state_ == State::kCancelled ? ClosingDown::kCancelled
                                                           : ClosingDown::kFailed;
    if (services_.sendReport)
        services_.sendReport(kCloseReport,
                             FormatClosingReport(down, featureId_, qor::g_autoRetry, exitCode_).c_str());
    StoreReinstallRequest();
}

LRESULT CQorUpdateDialog::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != kZuViewControlId || header->code != ZN_CLICK) {
        handled = FALSE;
        return 0;
    }
    // The larger click structure may be read only now that the code is known to be ZN_CLICK.
    const UINT item = reinterpret_cast<const ZuNmClick*>(lParam)->itemId;
    switch (item) {
        case kCancelLink:
        case kCloseButton:
        case kExitButton:
            // All three ways out share the same checks, so the close button cannot skip the
            // confirmation of a running job.
            RequestCancel();
            break;
        case kLearnMore:
            if (IsWebAddress(learnMoreAddress_)) services_.openAddress(Hwnd(), learnMoreAddress_);
            break;
        case kRetry:
            Retry();
            break;
        case kFeedback:
            if (IsWebAddress(services_.feedbackAddress))
                services_.openAddress(Hwnd(), services_.feedbackAddress);
            break;
        default:
            handled = FALSE;
    }
    return 0;
}

LRESULT CQorUpdateDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon))) {
        ::SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    SetUpView();
    return 1;
}

LRESULT CQorUpdateDialog::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    if (wParam == kPollTimer) {
        OnPollTick();
    } else if (wParam == kCloseTimer) {
        ::KillTimer(Hwnd(), kCloseTimer);
        EndModal(kResultSucceeded);
    } else {
        handled = FALSE;
    }
    return 0;
}

LRESULT CQorUpdateDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    // Reporting here covers each way the dialog can close, with the final exit code and check box
    // choice already stored.
    SendClosingReport();
    return 0;
}
