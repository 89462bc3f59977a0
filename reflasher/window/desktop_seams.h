// The seams of the real program: Qt message boxes, the system beep,
// std::chrono's steady clock, and the application's exit.
#pragma once

#include "window/seams.h"

class DesktopSeams final : public Seams {
public:
    Answer ask(const QString &title, const QString &text, Buttons buttons) override;
    int choose(const QString &title, const QString &text, const QStringList &choices) override;
    void beep() override;
    double monotonicSeconds() override;
    void sleep(double seconds) override;
    QDate today() override;
    void endProgram() override;
};
