// Seams for tests: questions answered from a queue, boxes and beeps
// recorded, and a clock that moves only when the program sleeps.
#pragma once

#include "window/seams.h"

#include <QList>

#include <algorithm>
#include <functional>

class FakeSeams : public Seams {
public:
    struct Box {
        QString title;
        QString text;
        Buttons buttons;
    };

    QList<Box> boxes;
    QList<Answer> answers; // taken one per box; the first button when none is left
    QList<QStringList> choiceLists; // the choices of each choice box, in order
    QList<int> picks;      // taken one per choice box; none (-1) when none is left
    int beeps = 0;
    double now = 1000.0;   // seconds
    QList<double> sleeps;
    QDate date{2018, 6, 19};
    int endings = 0;
    // Called at every sleep of the program, before the clock moves.
    std::function<void()> duringSleep;

    double slept() const
    {
        double total = 0;
        for (double s : sleeps)
            total += s;
        return total;
    }

    Answer ask(const QString &title, const QString &text, Buttons buttons) override
    {
        boxes.append({title, text, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    int choose(const QString &title, const QString &text, const QStringList &choices) override
    {
        boxes.append({title, text, Buttons::Ok});
        choiceLists.append(choices);
        return picks.isEmpty() ? -1 : picks.takeFirst();
    }
    void beep() override { ++beeps; }
    double monotonicSeconds() override { return now; }
    void sleep(double seconds) override
    {
        if (duringSleep)
            duringSleep();
        sleeps.append(seconds);
        // At least a microsecond, so that a remainder too small to move a
        // clock reading of 1000 s still ends a wait.
        now += std::max(seconds, 1e-6);
    }
    QDate today() override { return date; }
    void endProgram() override { ++endings; }
};
