#pragma once
// The Modbus slave as a service of the workstation: at the start of run mode
// it computes the slave fields of the variables, opens the serial port when
// RTU is on and listens when TCP is on; the return to edit mode closes the
// TCP server (the serial port stays as configured). Requests are answered as
// soon as they are complete, from the images of the engine, and writes from
// masters go to the variables through the engine.
#include "common/modbusframes.h"
#include "engine/allowedpeers.h"
#include "engine/services.h"
#include "slaves/modbusrequest.h"
#include "slaves/modbusslavemap.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace kordan {

class Engine;

class ModbusSlaveService : public QObject, public ModbusSlaveLink {
    Q_OBJECT
public:
    // A client that sent nothing for this long is closed when another connects.
    static constexpr qint64 kIdleMs = 3 * 60 * 1000;

    explicit ModbusSlaveService(Engine& ws);
    ~ModbusSlaveService() override;

    // Start of run mode: slave fields, serial port, TCP server.
    void start();
    // Return to edit mode: the TCP server and its clients.
    void stopTcp();

    bool reopenSerial(QString* error) override;

    bool listening() const;
    quint16 tcpPort() const;
    bool serialOpen() const;
    int clientCount() const { return int(clients_.size()); }

    // The texts of status panels 4 and 5 ("Kol_S_DEV=", "Connect="), given
    // when they change.
    std::function<void(const QString& clients, const QString& connections)> onStatus;

    // Answers one request PDU and applies its writes (both transports use it).
    QByteArray answer(const QByteArray& pdu);
    // The same, appending the answer to *out.
    void answer(const char* pdu, qsizetype size, QByteArray* out);

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QHostAddress address;
        quint16 port = 0;
        MbapFramer framer;
        QDateTime lastRequest;
        QByteArray out; // replies on their way, kept for its allocation
    };

    void startTcp();
    void startSerial(bool reportFailure, QString* error);
    void closeSerial();
    void onNewConnection();
    void onClientData(QTcpSocket* s);
    void onClientGone(QTcpSocket* s);
    void send(QTcpSocket* s, const QByteArray& bytes);
    void onSerialData();
    void closeIdleClients();
    void tick();
    Client* clientOf(QTcpSocket* s);
    uint8_t slaveAddress() const;
    void log(const QString& line) const;

    Engine& ws_;
    SlaveAddressIndex index_;
    ModbusRequestProcessor processor_;
    AllowedPeers allowed_;
    QTcpServer* server_ = nullptr;
    QSerialPort* serial_ = nullptr;
    RtuFramer rtu_;
    std::vector<std::unique_ptr<Client>> clients_;
    QString shownClients_, shownConnections_;
    QDateTime tickTime_; // the clock at the last tick of Timer_ModBus_TCP
    std::shared_ptr<ModbusSlaveService*> self_;
};

} // namespace kordan
