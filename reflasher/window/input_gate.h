// While a step waits, the window keeps painting and answering the window
// system, but what the operator does to it meanwhile is not for later: the
// gate, installed on the application for the length of a wait, discards
// every click, key, wheel turn, touch and drop, and refuses every request to
// close a window.
#pragma once

#include <QObject>

class InputGate final : public QObject {
public:
    using QObject::QObject;

    // Whether an event of this type is the operator's input.
    static bool isInput(int type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
