// A fresh window for each test function, on the scripted library and seams.
#pragma once

#include "fake_lanrpc.h"
#include "fake_seams.h"
#include "test_journal.h"
#include "updater.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

struct WindowFixture {
    std::unique_ptr<FakeLanrpc> lanrpc;
    std::unique_ptr<FakeSeams> seams;
    std::unique_ptr<TestJournal> journal;
    std::unique_ptr<Updater> updater;
    Frm1 *w = nullptr;

    // The window keeps its journal in `journal`, or in `other` when given.
    void openWindow(UpdateJournal *other = nullptr)
    {
        lanrpc = std::make_unique<FakeLanrpc>();
        seams = std::make_unique<FakeSeams>();
        journal = std::make_unique<TestJournal>();
        updater = std::make_unique<Updater>(*lanrpc, *seams, other != nullptr ? *other : journal->journal);
        w = &updater->frm1;
    }
    void closeWindow()
    {
        updater.reset();
        w = nullptr;
    }

    // The error line shows `line`, or is hidden when `line` is empty.
    void expectErrorLine(const QString &line) const
    {
        QCOMPARE(w->txtError->isHidden(), line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(w->txtError->text(), line);
    }
};
