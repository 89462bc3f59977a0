// Seams for the end-to-end tests: questions answered from a queue (the
// first button when it is empty), boxes and beeps recorded, a fixed date,
// and the real clock with every wait shortened by a factor. The unit
// really reboots, so the waits are kept in proportion rather than skipped.
#pragma once

#include "window/seams.h"

#include <QList>

#include <chrono>
#include <thread>

class ScaledSeams final : public Seams {
public:
    explicit ScaledSeams(double scale) : scale_(scale) {}

    struct Box {
        QString title;
        QString text;
        Buttons buttons;
    };
    QList<Box> boxes;
    QList<Answer> answers;
    int beeps = 0;
    int endings = 0;
    QDate date{2018, 6, 19};
    double waited = 0; // seconds of the program's own clock

    Answer ask(const QString &title, const QString &text, Buttons buttons) override
    {
        boxes.append({title, text, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void beep() override { ++beeps; }
    // The program's seconds: real ones, each standing for 1 / scale.
    double monotonicSeconds() override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count() / scale_;
    }
    void sleep(double seconds) override
    {
        waited += seconds;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * scale_));
    }
    QDate today() override { return date; }
    void endProgram() override { ++endings; }

private:
    double scale_;
};
