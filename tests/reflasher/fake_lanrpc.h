// A scripted stand-in for the library: it records every call with its
// arguments and every buffer as the program offered it, and answers from a
// script (queued results per export, replies per command text).
#pragma once

#include "link/lanrpc_api.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

struct DeviceReply {
    int32_t writeStatus = 0;
    int32_t readStatus = 0;
    QByteArray bytes; // what device_read puts into the buffer (unterminated)
};

class FakeLanrpc final : public LanrpcApi {
public:
    int32_t lanrpc_set_default_options(const LanrpcOptions *options) override
    {
        calls << QStringLiteral("lanrpc_set_default_options %1")
                     .arg(QString::fromLatin1(options->bind_interface ? options->bind_interface : ""));
        return 0;
    }

    // One line per call: the export's name and its arguments.
    QStringList calls;
    // Texts handed to device_write, as they arrived (line feed included).
    QByteArrayList written;
    // Each reply buffer as the program offered it, with the byte after it
    // (the terminator): device_read, interface_name, mac_address, findLanrpcServer.
    QByteArrayList offered;

    // Results queued per export name, taken one per call; 0 when none is left.
    QHash<QString, QList<int32_t>> results;
    // Replies by command text (without the line feed); unknown commands get
    // an empty reply.
    QHash<QString, DeviceReply> replies;
    // Replies taken one per query, before `replies` answers it.
    QHash<QString, QList<DeviceReply>> nextReplies;
    QByteArray interfaceName = "inst0";
    QByteArray mac = "0080A3C4D5E6";
    QList<QByteArray> nextMacs;              // taken one per mac_address call before `mac`
    QList<QByteArray> servers;               // found by the search, in answer order
    QList<QList<QByteArray>> nextSearches;   // taken one per new search before `servers`
    std::optional<int32_t> searchResult;     // overrides the count of servers
    QSet<int32_t> failingFetches;            // indexes whose fetch returns -1
    int32_t nextLinkId = 101;
    // Called as flash_file is entered, before it does anything.
    std::function<void(int32_t area)> onFlashFile;
    // Called as findLanrpcServer is entered (on the thread that calls it).
    std::function<void(int32_t index)> onSearch;

    // A unit answering the identity, lock and user identity queries.
    void setUnit(const QByteArray &idn, const QByteArray &lock = "0",
                 const QByteArray &userIdn = "Manufacturer,Model,Serial,Firmware");

    // The calls made to one export.
    QStringList callsOf(const QString &name) const;
    // The command texts written, line feeds removed.
    QStringList commands() const;

    int32_t create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                        int32_t *linkId) override;
    int32_t destroy_link(int32_t lid) override;
    int32_t disconnectEth488() override;
    int32_t device_write(int32_t lid, int32_t flags, const char *text) override;
    int32_t device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar) override;
    int32_t queryBusStatus(int32_t lid, int32_t selector, int32_t *value) override;
    int32_t interface_name(int32_t direction, char *text) override;
    int32_t mac_address(int32_t direction, char *text) override;
    int32_t commit_config() override;
    int32_t reboot() override;
    int32_t flash_file(int32_t area, const char *path) override;
    int32_t flash_webservice(const char *list) override;
    int32_t findLanrpcServer(int32_t index, char *text) override;

private:
    int32_t next(const QString &name);
    void offer(const char *buffer, qsizetype size);
    QByteArray lastCommand_;
    QList<QByteArray> found_; // the servers of the last search
};
