// frm1, the updater's one window: its controls, the state every step shares
// (UpdaterState), and the window's own operations: start, Exit, Help, the
// double-click help, the keep-alive tick, DevIO and Delay.
//
// The steps that the other buttons start (server search, link, update) are
// objects of their own that work on this window and connect themselves to
// its buttons (see updater.h).
#pragma once

#include "window/updater_state.h"

#include <QWidget>

class HelpWindow;
class InputGate;
class LanrpcApi;
class MultiLineBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;
class Seams;
class UpdateJournal;
class WrapButton;

class Frm1 : public QWidget, public UpdaterState {
public:
    Frm1(LanrpcApi &lanrpc, Seams &seams, UpdateJournal &journal);
    ~Frm1() override;

    LanrpcApi &lanrpc;
    Seams &seams;
    UpdateJournal &journal; // the station's record of its updates

    // Controls, in the order of the window's table.
    QLineEdit *txtModel = nullptr;
    QGroupBox *frmCtlrAddr = nullptr;
    WrapButton *cmdFindSrvrs = nullptr;
    QComboBox *combSrvrs = nullptr;
    WrapButton *cmdLink = nullptr;
    QGroupBox *frm6295 = nullptr;
    MultiLineBox *txtSvrResp = nullptr;
    QGroupBox *frmSetup = nullptr;
    WrapButton *cmdLdFlash = nullptr;
    WrapButton *cmdReboot = nullptr;
    QGroupBox *frmResults = nullptr;
    MultiLineBox *txtResults = nullptr;
    QLineEdit *txtError = nullptr;
    QLineEdit *txtRev = nullptr;
    WrapButton *cmdHelp = nullptr;
    WrapButton *cmdExit = nullptr;
    QLabel *lblLinkErr = nullptr;
    QLabel *ImageARX = nullptr;
    QTimer *Timer2 = nullptr;
    HelpWindow *cdbHelp = nullptr;

    static constexpr int timer2Period = 64000; // ms

    // Event handlers of the window.
    void cmdExit_Click();
    void cmdHelp_Click();
    void background_DblClick();
    void Timer2_Tick();

    // Sends `command` and a line feed on `link`; for a query (a text with
    // "?") reads the reply into Instring. Status in Er; a failure is shown
    // in the error line with a beep.
    void DevIO(const int32_t &link, const QString &command);

    // Waits at least `seconds` (fractions allowed); meanwhile the window
    // repaints and answers the window system, and nothing else reaches it
    // (answerDesktop).
    void Delay(double seconds);

    // A step under way: a handler of the operator's buttons, a wait, a
    // search. While one is, the keep-alive tick is held back and runs once
    // the outermost step has ended, and the window refuses to close.
    class Step {
    public:
        explicit Step(Frm1 &frm1);
        ~Step();
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;

    private:
        Frm1 &w;
    };
    bool stepRunning() const { return stepDepth_ > 0; }

    // In the middle of a step: lets the window repaint and answer the
    // window system once; clicks and keys that arrived meanwhile are
    // discarded, not kept for later, and a request to close is refused.
    void answerDesktop();

    // Reporting, as every step does it: the error line (text, shown, beep),
    // and the results box (set, or a line appended after NL), each repainted
    // at once so that it is seen before the next blocking call.
    void showError(const QString &line);
    void setResults(const QString &text);
    void appendResults(const QString &line);
    void setServerResponse(const QString &text);
    void appendServerResponse(const QString &line);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void start();
    // Timer2's tick: run now, or held while a step is under way.
    void timer2Due();

    int stepDepth_ = 0;
    bool tickHeld_ = false;
    InputGate *inputGate_ = nullptr;
};
