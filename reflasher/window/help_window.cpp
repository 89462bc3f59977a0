/*
 * A top-level window belonging to frm1 that shows the program's bundled HTML help in a text
 * browser filling the whole window. showPage loads a page and brings the window to the front.
 * Links open inside the browser, and external links are never handed to the desktop.
 */
#include "window/help_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget *owner) : QWidget(owner, Qt::Window), browser_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("cdbHelp"));
    setWindowTitle(QStringLiteral("6240 Auto Update Program - Help"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(560, 520);
    // Runs on every page change, including links followed inside the browser, so the window title
    // keeps naming the page shown.
    connect(browser_, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(browser_->documentTitle() + QStringLiteral(" - Help")); });
}

QUrl HelpWindow::defaultTopic() { return QUrl(QStringLiteral("qrc:/help/updating.html")); }

QUrl HelpWindow::contentsPage() { return QUrl(QStringLiteral("qrc:/help/contents.html")); }

void HelpWindow::showPage(const QUrl &page)
{
    browser_->setSource(page);
    show();
    raise();
    activateWindow();
}

QUrl HelpWindow::currentPage() const { return browser_->source(); }

QString HelpWindow::currentTitle() const { return browser_->documentTitle(); }
