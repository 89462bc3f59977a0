// A journal of the test's own in a temporary folder: no test writes to the
// station's real one.
#pragma once

#include "journal/update_journal.h"

#include <QTemporaryDir>

struct TestJournal {
    QTemporaryDir folder;
    UpdateJournal journal{folder.filePath(QStringLiteral("updates.jsonl")), QStringLiteral("test-station")};

    QString path() const { return journal.path(); }
    QList<JournalEntry> entries() const
    {
        QList<JournalEntry> all;
        QString why;
        journal.entries(&all, &why);
        return all;
    }
};
