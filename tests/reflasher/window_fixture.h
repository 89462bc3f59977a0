// A fresh window for each test function, on the scripted library and seams.
#pragma once

#include "fake_lanrpc.h"
#include "fake_seams.h"
#include "updater.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

struct WindowFixture {
    std::unique_ptr<FakeLanrpc> lanrpc;
    std::unique_ptr<FakeSeams> seams;
    std::unique_ptr<Updater> updater;
    Frm1 *w = nullptr;

    void openWindow()
    {
        lanrpc = std::make_unique<FakeLanrpc>();
        seams = std::make_unique<FakeSeams>();
        updater = std::make_unique<Updater>(*lanrpc, *seams);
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
