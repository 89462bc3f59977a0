// A multi-line text box that the program writes: its text is kept exactly
// as set, line breaks (CR LF) included, and shown line by line.
#pragma once

#include <QPlainTextEdit>

class MultiLineBox : public QPlainTextEdit {
public:
    explicit MultiLineBox(QWidget *parent);

    QString text() const { return text_; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

private:
    QString text_;
};
