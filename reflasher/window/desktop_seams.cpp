/*
 * Implements the window's seams with Qt dialogs, the system beep, the steady clock, thread sleeps
 * and the application's exit. ask and choose each run a modal dialog parented to the active window
 * and turn its result into a Seams answer or a row index. monotonicSeconds and sleep together give
 * Delay its wait, which a wall-clock change cannot stretch or cut short.
 */
#include "window/desktop_seams.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

Seams::Answer DesktopSeams::ask(const QString &title, const QString &text, Buttons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Escape or the title bar's close returns none of the listed buttons, so it counts as the
    // negative answer: No for YesNo, and Cancel for OkCancel and for a plain Ok box.
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

// A list with nothing selected and two buttons, neither of them the
// default: Return picks nothing, Escape closes the box without a choice.
int DesktopSeams::choose(const QString &title, const QString &text, const QStringList &choices)
{
    QDialog box(QApplication::activeWindow());
    box.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(text, &box));
    auto *list = new QListWidget(&box);
    list->addItems(choices);
    // Row -1 and a cleared selection keep the Finish button disabled until the operator picks a
    // row.
    list->setCurrentRow(-1);
    list->clearSelection();
    layout->addWidget(list);
    // Plain buttons: a button box would make its first one the default.
    auto *buttons = new QHBoxLayout;
    auto *take = new QPushButton(QStringLiteral("Finish the chosen update"), &box);
    auto *later = new QPushButton(QStringLiteral("Not now"), &box);
    for (QPushButton *button : {take, later}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    take->setEnabled(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, take,
                     [list, take] { take->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(take, &QPushButton::clicked, &box, &QDialog::accept);
    QObject::connect(later, &QPushButton::clicked, &box, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(take);
    buttons->addWidget(later);
    layout->addLayout(buttons);
    list->setFocus();
    // A rejected or closed box, or one with no selection, gives -1. Otherwise the result is the
    // selected row, an index into choices.
    if (box.exec() != QDialog::Accepted || list->selectedItems().isEmpty())
        return -1;
    return list->row(list->selectedItems().first());
}

void DesktopSeams::beep() { QApplication::beep(); }

double DesktopSeams::monotonicSeconds()
{
    using namespace std::chrono;
    // Seconds since steady_clock's epoch: only the difference between two readings has meaning.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DesktopSeams::sleep(double seconds)
{
    // A zero or negative request returns at once without yielding the thread.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

QDate DesktopSeams::today() { return QDate::currentDate(); }

// Asks the running event loop to return with code 0.
void DesktopSeams::endProgram() { QCoreApplication::exit(0); }
