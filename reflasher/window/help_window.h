// The program's own help: HTML pages shipped inside the program, shown in a
// window of their own that belongs to frm1.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget *owner);

    static QUrl defaultTopic();  // what the Help button opens
    static QUrl contentsPage();  // what a double-click on the window opens

    // Shows the window (raised, in front) at `page`.
    void showPage(const QUrl &page);
    QUrl currentPage() const;
    QString currentTitle() const;

private:
    QTextBrowser *browser_;
};
