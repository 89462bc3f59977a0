/*
 * Drives the updater's window through one update by clicking its buttons as an operator would,
 * then checks the unit itself. start() queues run() onto the event loop; run() calls
 * foundAndLinked, then either clicks Prgm Flash or, when the link already finished a journaled
 * update, goes straight to updateDone and verified. Every path that gives up or succeeds ends in
 * end(), which prints the result, writes the report, sets the seams' exit status and clicks Exit.
 * interrupted() is the other way out and ends the process at once.
 */
#include "demo/demo_run.h"

#include "batch/unit_report.h"
#include "demo/demo_seams.h"
#include "link/lanrpc_api.h"
#include "updater.h"
#include "window/library_text.h"
#include "window/product.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

// The carried firmware's date as the identity shows it ("18.06.18").
QString firmwareDateText()
{
    // Taken as six digits in pairs: a text of "180618" gives "18.06.18".
    const QString digits = product::firmwareDate;
    return digits.mid(0, 2) + '.' + digits.mid(2, 2) + '.' + digits.mid(4, 2);
}

// std::clock counts the process's processor time, not wall time, which is why it gives the CPU
// figure apart from the elapsed timer.
double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

} // namespace

DemoRun::DemoRun(Updater &updater, DemoSeams &seams, QTextStream &out, RunSettings settings)
    : updater_(updater), seams_(seams), out_(out),
      watch_(updater.frm1, [this](BoxWatch::Box box, const QString &text) { report(box, text); }),
      settings_(std::move(settings)), started_(QDateTime::currentDateTimeUtc())
{
    // Started at construction, so printed seconds count from when the run was made, not from when
    // run() begins.
    clock_.start();
}

void DemoRun::start()
{
    // A zero-delay single shot fires only once the event loop runs; with the window as context the
    // call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &updater_.frm1, [this] { run(); });
}

void DemoRun::print(const QString &line)
{
    // One decimal in a field six wide: 12345 ms prints as "[  12.3] ".
    out_ << QStringLiteral("[%1] ").arg(static_cast<double>(clock_.elapsed()) / 1000.0, 6, 'f', 1) << line << Qt::endl;
}

// Results box: an appended line shows as "+ line", a new text line by line.
void DemoRun::report(BoxWatch::Box box, const QString &text)
{
    const QString NL = updater_.frm1.NL;
    switch (box) {
    case BoxWatch::Box::Results:
        // Appended to only when the new text starts with the last text plus a line break: last
        // "A", new "A", NL, "B", NL, "C" prints "+ B" and "+ C". Anything else, the first text
        // included, prints whole, first line marked "=".
        if (!results_.isEmpty() && text.startsWith(results_ + NL)) {
            for (const QString &line : text.mid(results_.size() + NL.size()).split(NL))
                print(QStringLiteral("results  + ") + line);
        } else {
            const QStringList lines = text.split(NL);
            for (qsizetype i = 0; i < lines.size(); ++i)
                print((i == 0 ? QStringLiteral("results  = ") : QStringLiteral("           ")) + lines[i]);
        }
        // Kept to recognise an append in the next change.
        results_ = text;
        break;
    case BoxWatch::Box::Error:
        print(text.isEmpty() ? QStringLiteral("error    (cleared)") : QStringLiteral("error    ") + text);
        break;
    case BoxWatch::Box::ServerResponse:
        // An emptied box prints nothing; its line breaks become " / " so the reply stays on one
        // line.
        if (!text.isEmpty())
            print(QStringLiteral("unit     ") + QString(text).replace(NL, QStringLiteral(" / ")));
        break;
    }
}

void DemoRun::run()
{
    Frm1 &w = updater_.frm1;
    const QString port = updater_.frm1.journal.port();
    print(QStringLiteral("reflasher %1: working directory %2%3")
              .arg(settings_.name, QDir::currentPath(),
                   port.isEmpty() ? QString() : QStringLiteral(", network port ") + port));
    bool offered = false;
    // foundAndLinked has already called end() when it returns false, so run only returns.
    if (!foundAndLinked(&offered))
        return;
    if (!offered) {
        // A link to a unit whose update the journal holds as unfinished
        // offers to finish it; the answer is yes, and the link then ends
        // with the whole update done.
        if (!updateDone())
            return end(false, QStringLiteral("the unit was not offered for the update"));
        print(QStringLiteral("operator: the link finished an unfinished update, nothing to program"));
        if (!verified())
            return end(false, QStringLiteral("the unit does not report the new identity and its original MAC address"));
        return end(true, QString());
    }

    print(QStringLiteral("operator: Prgm Flash"));
    // The three figures are taken around click(), so they cover what the update does before
    // click() returns.
    const double waitedBefore = seams_.waited;
    const double cpuBefore = processorSeconds();
    QElapsedTimer update;
    update.start();
    w.cmdLdFlash->click();
    print(QStringLiteral("figures: the update took %1 s wall time, %2 s CPU time, %3 s of it in the program's waits")
              .arg(static_cast<double>(update.elapsed()) / 1000.0, 0, 'f', 1)
              .arg(processorSeconds() - cpuBefore, 0, 'f', 2)
              .arg(seams_.waited - waitedBefore, 0, 'f', 1));

    // Both the state and the closing sentence of the results box must hold; either alone is not
    // taken as done.
    if (!updateDone())
        return end(false, QStringLiteral("the update did not complete"));
    if (!verified())
        return end(false, QStringLiteral("the unit does not report the new identity and its original MAC address"));
    end(true, QString());
}

bool DemoRun::foundAndLinked(bool *offered)
{
    Frm1 &w = updater_.frm1;
    for (int attempt = 1;; ++attempt) {
        // attempt counts from 1, so with attempts 1 (or less) the first pass is the last and a
        // failed search ends the run without a pause.
        const bool last = attempt >= settings_.attempts;
        print(QStringLiteral("operator: Find Server"));
        w.cmdFindSrvrs->click();
        // An empty current text of the server list is taken as no unit found.
        if (w.combSrvrs->currentText().isEmpty()) {
            if (last) {
                end(false, QStringLiteral("the search did not find exactly one unit"));
                return false;
            }
        } else {
            *offered = linked();
            // A link that answered (offered for the update, or a verdict on
            // the unit) is the operator's to take; only a unit that did not
            // answer the link is tried again.
            if (*offered || w.budlink != 0 || last)
                return true;
        }
        // Reached after an empty search that was not the last, or a link that offered nothing
        // while budlink stayed 0.
        print(QStringLiteral("operator: the unit did not answer; trying again in %1 s").arg(settings_.retryPause));
        w.Delay(settings_.retryPause);
    }
}

bool DemoRun::linked()
{
    Frm1 &w = updater_.frm1;
    print(QStringLiteral("operator: Select and Create Link (%1)").arg(w.combSrvrs->currentText()));
    w.cmdLink->click();
    // Copied right after the link so verified can compare it with what the unit reports after the
    // update.
    originalMac_ = w.macaddr;
    // An enabled Prgm Flash button is read as the unit being offered for the update.
    return w.cmdLdFlash->isEnabled();
}

bool DemoRun::updateDone() const
{
    const Frm1 &w = updater_.frm1;
    return w.UpdateState == 3 && w.txtResults->text().endsWith(QStringLiteral("You may now exit this program."));
}

// The program's own look at the unit after the update.
bool DemoRun::verified()
{
    Frm1 &w = updater_.frm1;
    w.CmdStr = QStringLiteral("DIAG:IDN?");
    w.DevIO(w.budlink, w.CmdStr);
    // A nonzero Er leaves the identity empty, which then fails the comparison below.
    const QString idn = w.Er == 0 ? w.Instring : QString();
    // The MAC comes back as text in a 12-byte blank buffer, cut at the first zero byte; a nonzero
    // status leaves it empty.
    QByteArray digits = blankBuffer(12);
    const int32_t status = w.lanrpc.mac_address(0, digits.data());
    const QString mac = status == 0 ? textUpToZero(digits) : QString();
    afterIdn_ = idn;
    afterMac_ = mac;
    print(QStringLiteral("check    identity now: %1").arg(idn));
    print(QStringLiteral("check    MAC address now: %1, at link time: %2").arg(mac, originalMac_));
    const QString firmware = product::firmwareRevision + QStringLiteral(" Ver ") + firmwareDateText();
    // Every condition must hold; an empty link-time MAC fails even when the unit now reports none,
    // so two empty MACs never pass.
    return idn == w.NewIDN && idn.contains(QLatin1String(", ") + w.SNstring + QLatin1Char(',')) &&
           idn.endsWith(firmware) && !originalMac_.isEmpty() && mac == originalMac_;
}

// What the operator read last: the error line, or the last line of the
// results box.
QString DemoRun::lastLine() const
{
    const Frm1 &w = updater_.frm1;
    if (!w.txtError->isHidden() && !w.txtError->text().isEmpty())
        return w.txtError->text();
    // section with -1 takes the text after the last line break, or the whole text when there is
    // none.
    return w.txtResults->text().section(w.NL, -1);
}

// The next step when the unit did not prove its identity: finish the update
// the journal holds, or, when it never began, look at the unit.
static QString nextStep(const UpdateJournal &journal, const QString &finishCommand)
{
    if (journal.currentUpdate().isEmpty())
        return QStringLiteral("Nothing was programmed. Check the unit, its cable and its address (192.168.0.254), "
                              "then run the update again.");
    // %2 becomes "run" and the finish command, or linking again when no command is set.
    return QStringLiteral("The unit's own identity is kept in the journal %1. Leave the unit powered and connected "
                          "and %2 to finish the update.")
        .arg(journal.path(), finishCommand.isEmpty() ? QStringLiteral("link to it again with reflasher")
                                                     : QStringLiteral("run ") + finishCommand);
}

void DemoRun::writeReport(const QString &outcome, const QString &whatToDo)
{
    // afterIdn_ and afterMac_ stay empty unless verified ran, so a run that failed earlier reports
    // no identity after.
    if (settings_.reportDir.isEmpty())
        return;
    UnitOutcome result;
    result.outcome = outcome;
    result.line = lastLine();
    result.whatToDo = whatToDo;
    result.afterIdn = afterIdn_;
    result.afterMac = afterMac_;
    result.started = started_;
    result.ended = QDateTime::currentDateTimeUtc();
    const UpdateJournal &journal = updater_.frm1.journal;
    QString why;
    // The journal's current update selects the entry; an empty id gives a report without one.
    const QString path = writeUnitReport(settings_.reportDir, unitReport(journal, journal.currentUpdate(), result), &why);
    print(path.isEmpty() ? QStringLiteral("report: NOT WRITTEN: ") + why : QStringLiteral("report: ") + path);
}

void DemoRun::interrupted(int number)
{
    Frm1 &w = updater_.frm1;
    // Every signal other than SIGINT is described as a request to terminate.
    const QString signal = number == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("a request to terminate");
    print(QStringLiteral("interrupted by %1").arg(signal));
    QString whatToDo = nextStep(w.journal, settings_.finishCommand);
    // Only an update that has begun and not reached state 3 is marked interrupted in the journal;
    // with no update at all, the next step is replaced by a plainer one.
    if (!w.journal.currentUpdate().isEmpty() && w.UpdateState != 3)
        w.journal.outcome(QStringLiteral("interrupted"), QStringLiteral("interrupted by ") + signal + " after: " + lastLine());
    else if (w.journal.currentUpdate().isEmpty())
        whatToDo = QStringLiteral("Nothing was programmed; run the update again when ready.");
    writeReport(QStringLiteral("interrupted"), whatToDo);
    print(QStringLiteral("result: INTERRUPTED: ") + whatToDo);
    // std::_Exit runs no destructors or exit handlers, so the stream must be flushed here or the
    // last lines are lost; 130 is the shell's usual status for Ctrl-C, used for both signals.
    out_.flush();
    std::_Exit(130);
}

void DemoRun::end(bool success, const QString &why)
{
    print(success ? QStringLiteral("result: the unit reports the new identity and its original MAC address")
                  : QStringLiteral("result: FAILED: ") + why);
    if (success) {
        writeReport(QStringLiteral("verified"), QString());
    } else {
        const QString whatToDo = nextStep(updater_.frm1.journal, settings_.finishCommand);
        print(QStringLiteral("next: ") + whatToDo);
        writeReport(QStringLiteral("failed"), whatToDo);
    }
    // Set before Exit is clicked, since the seams end the event loop with this status.
    seams_.exitStatus = success ? 0 : 1;
    print(QStringLiteral("operator: Exit"));
    updater_.frm1.cmdExit->click();
}
