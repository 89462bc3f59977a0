/*
 * Answers the window's questions without an operator and writes each question, choice and beep
 * into the run's account, while clock, waits and date pass through to the desktop seams.
 */
#include "demo/demo_seams.h"

#include <QCoreApplication>

Seams::Answer DemoSeams::ask(const QString &title, const QString &text, Buttons buttons)
{
    // A preset answer for the title wins; otherwise a Yes/No box gets Yes and every other box OK.
    const Answer answer =
        presetAnswers.value(title, buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok);
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    const char *name = answer == Answer::Yes ? "Yes" : answer == Answer::No ? "No" : answer == Answer::Cancel ? "Cancel" : "OK";
    print_(QStringLiteral("box \"%1\": %2 -> %3").arg(title, flat, QLatin1String(name)));
    return answer;
}

// A choice has no default: the demo picks none.
int DemoSeams::choose(const QString &title, const QString &text, const QStringList &choices)
{
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    print_(QStringLiteral("box \"%1\": %2 [%3] -> none").arg(title, flat, choices.join(QStringLiteral(" | "))));
    return -1;
}

void DemoSeams::beep() { print_(QStringLiteral("beep")); }

void DemoSeams::sleep(double seconds)
{
    const double start = real_.monotonicSeconds();
    real_.sleep(seconds);
    // Only the real time spent sleeping, on the monotonic clock, is added, so a run can subtract
    // it from wall time.
    waited += real_.monotonicSeconds() - start;
}

// exitStatus starts at 1, so an end before the run chose a status reports failure.
void DemoSeams::endProgram() { QCoreApplication::exit(exitStatus); }
