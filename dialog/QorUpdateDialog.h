// The skinned progress dialog that follows a running job: a percentage bar, a message, the
// member service's web pane, cancel, and at the end either a close by itself (success) or an
// error panel with retry, feedback and exit. When its window goes it sends one usage report and
// stores or clears the request to enable the feature again at the next upgrade.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "dialog/WebPaneFrame.h"
#include "foundation/progress/ProgressState.h"
#include "skin/view/CZuDialogImpl.h"

namespace qor {
// The dialog's auto-retry flag: cleared when the dialog sets up its view, set from its check box
// when it closes after a failure; read by the entry after the dialog has gone. Main thread only.
extern int g_autoRetry;
}  // namespace qor

class CQorUpdateDialog : public CZuDialogImpl<CQorUpdateDialog> {
public:
    // Layout items.
    enum : UINT {
        kCancelLink = 2,
        kTitle = 100,
        kMessage = 101,
        kProgress = 102,
        kPane = CWebPaneFrame::kPaneId,  // the web pane's holder
        kLearnMore = 104,
        kIcon = 105,
        kBanner = 106,
        // The failure panel's links, inside the message (rich-text links of these ids).
        kRetry = 250,
        kFeedback = 252,
        kAutoRetryCheck = 50000,
        kCloseButton = 60000,
        kExitButton = 60001,
    };
    static constexpr int kLayoutResource = 1;
    static constexpr UINT_PTR kPollTimer = 1;
    static constexpr UINT kPollMs = 50;
    static constexpr UINT_PTR kCloseTimer = 2;
    static constexpr UINT kCloseMs = 100;
    static constexpr int kStillRunning = -1;

    // What RunModal returns (0: the frame could not be made).
    enum Result : int {
        kResultSucceeded = 1,  // the dialog closed itself after the job succeeded
        kResultClosed = 2,     // the user closed it: a confirmed cancel, or the window of a failed job
    };
    // The closing report's "down".
    enum class ClosingDown : int { kSucceeded = 1, kFailed = 2, kCancelled = 3 };

    // The dialog's states. Each shows its own set of layout items (the table in the .cpp); the
    // answers to cancel, retry and close follow from the state too. Being near the end is no state
    // of its own: it changes no item and outlives the job (nearEnd_).
    enum class State {
        kRunning,          // the bar follows the job; a cancel is asked for first
        kSucceeded,        // the job ended with a code >= 0: the dialog closes itself shortly
        kUpgradeFailed,    // the failure's message above the full bar; closing ends the dialog
        kEnableFailed,     // the error panel: retry, feedback, exit and the auto-retry box
        kInstallerFailed,  // the error panel without the auto-retry box
        kCancelled,        // a confirmed cancel: the job has been asked to stop, the dialog ends
    };

    // What the dialog needs from the rest of the program.
    struct Services {
        // Retry: puts the job's progress record back to 0 and starts the same job on a new thread;
        // the new thread's handle, or null when none could be started.
        std::function<HANDLE()> restartJob;
        // Asks the running job to stop, the moment a cancel is confirmed: the job must not go on
        // to finish and start what the user declined while the dialog closes and reports.
        std::function<void()> stopJob;
        // The usage report to the host (name, query-string text).
        std::function<void(const wchar_t* name, const wchar_t* text)> sendReport;
        // Opens a web address (the learn-more and feedback pages).
        std::function<void(HWND owner, const std::wstring& address)> openAddress;
        // The cancel boxes; answers the pressed button.
        std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>
            messageBox;
        std::wstring feedbackAddress;
        // Whether the job is waiting for another run on the same program folder; none: never.
        std::function<bool()> waitingForOtherRun;
    };

    // A null job thread is a job that could not be started: the dialog shows it as failed with
    // E_FAIL.
    CQorUpdateDialog(const qor::ProgressState* progress, HANDLE jobThread);

    void SetMode(int enableMode, const std::wstring& featureName, const std::wstring& learnMoreAddress,
                 const std::wstring& paneAddress, int featureId, int installerMode);
    // Replaces the default services (shell open, message box, no restart, no stop, no report); empty
    // members keep their defaults.
    void SetServices(Services services);

    // What the dialog knows about the job.
    int ExitCode() const { return exitCode_; }
    bool Cancelled() const { return state_ == State::kCancelled; }
    bool NearEnd() const { return nearEnd_; }
    double CreepValue() const { return creep_; }
    HANDLE JobThread() const { return jobThread_; }
    CWebPaneFrame& WebPane() { return webPane_; }

    // The steps the window messages drive, callable on their own once the frame exists.
    void SetUpView();
    void OnPollTick();
    void RequestCancel();
    void Retry();
    void SendClosingReport();

    static std::wstring FormatClosingReport(ClosingDown down, int featureId, int autoRetry, int exitCode);

    QOR_BEGIN_MSG_MAP(CQorUpdateDialog)
        QOR_MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        QOR_CHAIN_MSG_MAP(CZuDialogImpl<CQorUpdateDialog>)
        QOR_MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        QOR_MESSAGE_HANDLER(WM_TIMER, OnTimer)
        QOR_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    QOR_END_MSG_MAP()

private:
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    // The text while the job runs: enabling the feature, or the upgrade.
    std::wstring RunningText() const;
    // Item 101's text, shown as plain text whatever the feature name holds.
    void SetMessage(const std::wstring& text);
    // The one place the state changes: the layout items follow it.
    void EnterState(State state);
    bool Failed() const;
    bool RemoteExpertLook() const;
    void ShowFailure();
    // The message of a running job, naming the feature.
    void SetRunningMessage();
    // Near its end an installer job starts its installer, or runs it: a process a cancel could not
    // take back.
    bool CancelForbidden() const { return nearEnd_ && installerMode_; }
    void ShowCannotCancel();
    void TakeAutoRetryFromCheckBox();
    void StoreReinstallRequest();

    const qor::ProgressState* progress_;
    HANDLE jobThread_;
    int enableMode_ = 0;
    std::wstring featureName_;
    std::wstring learnMoreAddress_;
    std::wstring paneAddress_;
    int featureId_ = 0;
    int installerMode_ = 0;
    double creep_ = 90.0;
    unsigned shownWait_ = 0;  // the busy server's wait the message shows, 0 for none
    CWebPaneFrame webPane_;
    bool paneCreated_ = false;
    State state_ = State::kRunning;
    int exitCode_ = kStillRunning;  // the job's code once it has ended
    // The bar has passed 88 % since the job (an installer job: since its last start) began. It
    // outlives the end of the job: a cancel while a finished installer's dialog closes is still
    // refused.
    bool nearEnd_ = false;
    bool reported_ = false;
    bool showsWaiting_ = false;
    Services services_;
};
