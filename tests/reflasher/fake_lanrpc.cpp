/*
 * Answers every export of the library from a script. Each export first logs its name and arguments
 * in calls, then returns the next queued result for that export, or 0 once none is left.
 * device_write keeps the command text in lastCommand_, and device_read answers that command, so a
 * read answers the write before it. Exports that fill a buffer first copy that buffer into
 * offered, as the program handed it over.
 */
#include "fake_lanrpc.h"

#include <cstring>

void FakeLanrpc::setUnit(const QByteArray &idn, const QByteArray &lock, const QByteArray &userIdn)
{
    replies[QStringLiteral("DIAG:IDN?")] = {0, 0, idn + '\n'};
    replies[QStringLiteral("CAL:LOCK?")] = {0, 0, lock + '\n'};
    replies[QStringLiteral("CAL:IDN?")] = {0, 0, userIdn + '\n'};
}

QStringList FakeLanrpc::callsOf(const QString &name) const
{
    QStringList found;
    // The name is the text before the first blank, so a prefix does not match: "flash" finds no
    // flash_file call.
    for (const QString &call : calls)
        if (call.section(QLatin1Char(' '), 0, 0) == name)
            found << call;
    return found;
}

QStringList FakeLanrpc::commands() const
{
    QStringList texts;
    for (QByteArray text : written)
        texts << QString::fromLatin1(text.replace('\n', ""));
    return texts;
}

int32_t FakeLanrpc::next(const QString &name)
{
    QList<int32_t> &queue = results[name];
    return queue.isEmpty() ? 0 : queue.takeFirst();
}

// Copies size + 1 bytes, the buffer and its terminator, so the caller's buffer must hold that
// many.
void FakeLanrpc::offer(const char *buffer, qsizetype size) { offered << QByteArray(buffer, size + 1); }

int32_t FakeLanrpc::create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                                int32_t *linkId)
{
    calls << QStringLiteral("create_link '%1' %2 %3 %4")
                 .arg(QString::fromLatin1(host))
                 .arg(primary)
                 .arg(secondary)
                 .arg(lockTimeout);
    // The id is handed out only on success, so two successful links get 101 and 102.
    const int32_t result = next(QStringLiteral("create_link"));
    if (result == 0)
        *linkId = nextLinkId++;
    return result;
}

int32_t FakeLanrpc::destroy_link(int32_t lid)
{
    calls << QStringLiteral("destroy_link %1").arg(lid);
    return next(QStringLiteral("destroy_link"));
}

int32_t FakeLanrpc::disconnectEth488()
{
    calls << QStringLiteral("disconnectEth488");
    return next(QStringLiteral("disconnectEth488"));
}

int32_t FakeLanrpc::device_write(int32_t lid, int32_t flags, const char *text)
{
    const QByteArray wire(text);
    calls << QStringLiteral("device_write %1 %2").arg(lid).arg(flags);
    written << wire;
    // Only one trailing line feed is dropped, and the command is kept even when the write is
    // refused, so a later read still answers it.
    lastCommand_ = wire.endsWith('\n') ? wire.chopped(1) : wire;
    if (lid == 0)
        return -1; // no link: refused, as the library does
    const auto reply = replies.constFind(QString::fromLatin1(lastCommand_));
    // A command in replies answers with its writeStatus; any other command takes the next queued
    // device_write result.
    return reply == replies.cend() ? next(QStringLiteral("device_write")) : reply->writeStatus;
}

int32_t FakeLanrpc::device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar)
{
    calls << QStringLiteral("device_read %1 %2 %3 %4").arg(lid).arg(flags).arg(*count).arg(int(termChar));
    offer(buffer, *count);
    const QString command = QString::fromLatin1(lastCommand_);
    QList<DeviceReply> &queued = nextReplies[command];
    // Queued replies come first, then replies; an unknown command gets a default reply with status
    // 0 and no bytes.
    const DeviceReply reply = queued.isEmpty() ? replies.value(command) : queued.takeFirst();
    if (reply.readStatus != 0)
        return reply.readStatus;
    // The copy is unterminated and at most *count bytes: reply "0\n" with *count 100 delivers 2
    // bytes and sets *count to 2. A failed read above leaves both untouched.
    const qsizetype n = std::min<qsizetype>(reply.bytes.size(), *count);
    std::memcpy(buffer, reply.bytes.constData(), static_cast<size_t>(n));
    *count = static_cast<int32_t>(n);
    return 0;
}

int32_t FakeLanrpc::queryBusStatus(int32_t lid, int32_t selector, int32_t *value)
{
    calls << QStringLiteral("queryBusStatus %1 %2").arg(lid).arg(selector);
    *value = 0;
    return next(QStringLiteral("queryBusStatus"));
}

int32_t FakeLanrpc::interface_name(int32_t direction, char *text)
{
    calls << QStringLiteral("interface_name %1").arg(direction);
    offer(text, 32);
    const int32_t result = next(QStringLiteral("interface_name"));
    if (result == 0)
        std::memcpy(text, interfaceName.constData(), static_cast<size_t>(interfaceName.size()) + 1);
    return result;
}

int32_t FakeLanrpc::mac_address(int32_t direction, char *text)
{
    calls << QStringLiteral("mac_address %1").arg(direction);
    offer(text, 12);
    const int32_t result = next(QStringLiteral("mac_address"));
    // A queued MAC is used up even when the call fails; it is padded with blanks or cut to exactly
    // 12 characters.
    const QByteArray digits = (nextMacs.isEmpty() ? mac : nextMacs.takeFirst()).leftJustified(12, ' ', true);
    if (result == 0) {
        std::memcpy(text, digits.constData(), 12);
        text[12] = '\0';
    }
    return result;
}

int32_t FakeLanrpc::commit_config()
{
    calls << QStringLiteral("commit_config");
    return next(QStringLiteral("commit_config"));
}

int32_t FakeLanrpc::reboot()
{
    calls << QStringLiteral("reboot");
    return next(QStringLiteral("reboot"));
}

int32_t FakeLanrpc::flash_file(int32_t area, const char *path)
{
    // The hook runs before this call is logged and before its result is taken.
    if (onFlashFile)
        onFlashFile(area);
    calls << QStringLiteral("flash_file %1 %2").arg(area).arg(QString::fromLatin1(path));
    return next(QStringLiteral("flash_file"));
}

int32_t FakeLanrpc::flash_webservice(const char *list)
{
    calls << QStringLiteral("flash_webservice %1").arg(QString::fromLatin1(list));
    return next(QStringLiteral("flash_webservice"));
}

int32_t FakeLanrpc::findLanrpcServer(int32_t index, char *text)
{
    if (onSearch)
        onSearch(index);
    calls << QStringLiteral("findLanrpcServer %1").arg(index);
    offer(text, 100);
    // Only index 0 starts a new search; later indexes read the list it fixed.
    if (index == 0)
        found_ = nextSearches.isEmpty() ? servers : nextSearches.takeFirst();
    const int32_t count = searchResult.value_or(static_cast<int32_t>(found_.size()));
    if (count < 0 || failingFetches.contains(index))
        return -1;
    // With servers {"a", "b"}, indexes 0 and 1 return 2 and index 2 returns -1; an empty search
    // returns 0 at index 0 and leaves the text untouched.
    if (index >= found_.size())
        return index == 0 ? count : -1;
    const QByteArray &address = found_[index];
    std::memcpy(text, address.constData(), static_cast<size_t>(address.size()) + 1);
    return count;
}
