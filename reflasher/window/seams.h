// Everything the window asks of the person and of the clock goes through
// this one interface: modal questions, choices and message boxes, the beep, the
// monotonic clock and short sleeps, today's date, and the end of the program.
// The desktop program uses DesktopSeams; tests answer, count and advance
// time themselves.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Seams {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Seams() = default;

    // A modal box with a title, a text, the given buttons (the first is the
    // default) and no icon. Closing it without a choice answers Cancel (or No).
    virtual Answer ask(const QString &title, const QString &text, Buttons buttons) = 0;
    // A modal box with a title, a text and a list of choices, none of them
    // chosen beforehand and no default button: the operator must pick one.
    // The index picked, or -1 when the box was closed without a choice.
    virtual int choose(const QString &title, const QString &text, const QStringList &choices) = 0;
    // The standard alert sound.
    virtual void beep() = 0;
    // Seconds on a clock that never goes back and does not restart at midnight.
    virtual double monotonicSeconds() = 0;
    // Blocks the thread for about `seconds`; processes no window events.
    virtual void sleep(double seconds) = 0;
    virtual QDate today() = 0;
    // Ends the program at once (the window has already closed).
    virtual void endProgram() = 0;

    // A message box with only an OK button.
    void message(const QString &title, const QString &text) { ask(title, text, Buttons::Ok); }
};
