/*
 * Draws the button's bevel with an empty caption, then draws the caption itself, word-wrapped and
 * centred, in a rectangle inset 3 by 2 pixels. While the button is down, the caption moves by the
 * style's pressed-button shift.
 */
#include "window/wrap_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

WrapButton::WrapButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

QRect WrapButton::captionRect() const { return rect().adjusted(3, 2, -3, -2); }

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The vertical shift metric is applied to both axes.
    const int shift = isDown() ? style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this) : 0;
    painter.drawItemText(captionRect().translated(shift, shift), Qt::AlignCenter | Qt::TextWordWrap, palette(),
                         isEnabled(), text(), QPalette::ButtonText);
}
