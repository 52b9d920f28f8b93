#pragma once
// The Modbus master as a service of the workstation: at the start of run mode
// it numbers the rows, binds the variables of kind 23 and starts one polling
// thread per serial port and per TCP device; results come back to the main
// thread and reach the variables through DeliverSourceValue. Writes of kind-23
// variables wait in the slot and stack for their device's thread. The return
// to edit mode stops the threads and waits for them.
#include "acquisition/modbuspollthread.h"
#include "acquisition/modbusrows.h"
#include "engine/services.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace kordan {

class Engine;
class ModbusModemHooks;

class ModbusMasterService : public QObject, public ModbusWriteQueue {
    Q_OBJECT
public:
    static constexpr int kBufferTickMs = 70;

    explicit ModbusMasterService(Engine& ws);
    ~ModbusMasterService() override;

    void BindModbusVariables();
    void StartModbusPolling();
    void StopModbusPolling();
    void QueueModbusWrite(int index, const QString& value) override;

    bool polling() const { return shared_->polling.load(); }
    int threadCount() const { return int(threads_.size()); }
    // The devices as the running threads know them (numbered, rows assigned).
    const std::vector<TModBus_dev>& runningDevices() const { return devices_; }
    const ModbusRows& rows() const { return rows_; }
    int rowError(int row) const;
    ModbusDeviceStats stats(int device) const;
    int stackSize() const { return shared_->writes.stackSize(); }
    void setModemHooks(ModbusModemHooks* hooks) { modem_ = hooks; }
    ModbusModemHooks* modemHooks() const { return modem_; }
    // How long a lost TCP connection stays silent before it is dialled again.
    void setReconnectAfter(int ms) { reconnectAfterMs_ = ms; }

    QTimer Timer_Bufer;

signals:
    // A group of this device was applied (the window refreshes its grid).
    void groupPublished(int device);
    void pollingChanged(bool on);

private:
    void publish(const ModbusGroupResult& r);
    void log(const QString& line) const;

    Engine& ws_;
    ModbusRows rows_;
    std::vector<TModBus_dev> devices_;
    std::vector<int> rowErrors_;
    std::vector<ModbusDeviceStats> stats_;
    std::shared_ptr<ModbusMasterShared> shared_;
    std::vector<std::unique_ptr<TOpros_device>> threads_;
    ModbusModemHooks* modem_ = nullptr;
    int reconnectAfterMs_ = 65000;
};

} // namespace kordan
