/*
 * Stores the text exactly as set, for text(), and displays it with each CR LF turned into LF. So
 * "a\r\nb" reads back unchanged but shows as two lines.
 */
#include "window/text_box.h"

MultiLineBox::MultiLineBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void MultiLineBox::setText(const QString &text)
{
    text_ = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(shown);
}
