// A push button whose caption wraps onto more lines when it does not fit
// its width, centred, as a desktop button of a fixed size shows it. The
// caption itself (text()) is kept exactly as given.
#pragma once

#include <QPushButton>

class WrapButton : public QPushButton {
public:
    WrapButton(const QString &caption, QWidget *parent);

    // Where the caption is drawn, inside the button's bevel.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
