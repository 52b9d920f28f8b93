#pragma once
// Where an OPC server of our layer is reached. An empty computer name means
// this machine: each server name (ProgID) has its own local socket in the
// user's runtime folder, reachable by this user only. Any other computer name
// is "host" or "host:port" over TCP (port 4850 unless given); one TCP
// endpoint may serve several names.
#include <QString>
#include <QStringList>

namespace kordan::opc {

struct Endpoint {
    bool local = true;
    QString host;
    quint16 port = 0;
    QString error; // set when the computer name cannot be used
};
Endpoint parseComputer(const QString& computer);

// A server name fit for a socket file: not empty, no "/", no control
// characters, at most 200 characters.
bool validServerName(const QString& progId);

QString runtimeFolder();
QString localSocketPath(const QString& progId);
// The names whose local sockets exist in the runtime folder, sorted.
QStringList localServerNames();

} // namespace kordan::opc
