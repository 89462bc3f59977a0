// The seams of the program driving itself (--demo): every question and
// message box gets its default answer (the first button), a choice without
// a default gets none, and each is written to the output with the answer,
// as is each beep; time, waits and the date are
// the real ones. The end of the program ends the event loop with the exit
// status the run chose.
#pragma once

#include "window/desktop_seams.h"


#include <QHash>

#include <functional>

class DemoSeams final : public Seams {
public:
    // `print` writes one line of the run's account.
    explicit DemoSeams(std::function<void(const QString &)> print) : print_(std::move(print)) {}

    Answer ask(const QString &title, const QString &text, Buttons buttons) override;
    int choose(const QString &title, const QString &text, const QStringList &choices) override;
    void beep() override;
    double monotonicSeconds() override { return real_.monotonicSeconds(); }
    void sleep(double seconds) override;
    QDate today() override { return real_.today(); }
    void endProgram() override;

    // Answers given in place of the default, by the box's title.
    QHash<QString, Answer> presetAnswers;
    // The status endProgram ends the event loop with.
    int exitStatus = 1;
    // Seconds spent in the program's waits (real time).
    double waited = 0;

private:
    DesktopSeams real_;
    std::function<void(const QString &)> print_;
};
