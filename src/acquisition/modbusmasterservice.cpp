/*
 * Owns the polling threads and the state they share with the main thread. The run sequence calls
 * StartModbusPolling at its start step, which groups the bound devices into threads; its stop step
 * calls StopModbusPolling, which stops and joins them. Threads report through publish, which
 * stores row values, error numbers and statistics and delivers texts to variables.
 * QueueModbusWrite goes the other way: it builds a frame from a variable's text and queues it on
 * the shared write stack, which the buffer timer ticks while polling is on. rows_, rowErrors_ and
 * stats_ are sized by BindModbusVariables.
 */
#include "acquisition/modbusmasterservice.h"

#include "acquisition/modbusmastercodec.h"
#include "acquisition/modbusmodemhooks.h"
#include "common/numbers.h"
#include "common/serialportname.h"
#include "engine/engine.h"
#include "model/variabletable.h"

#include <QDir>

namespace kordan {

namespace {
const QString kService = QStringLiteral("Modbus master");
}

ModbusMasterService::ModbusMasterService(Engine& ws)
    : ws_(ws), shared_(std::make_shared<ModbusMasterShared>()) {
    ws_.services().modbus = this;
    ws_.runSequence().attach(StartStep::StartModbusMaster, kService, [this] {
        BindModbusVariables();
        StartModbusPolling();
    });
    ws_.runSequence().attach(StopStep::StopThreads, kService, [this] { StopModbusPolling(); });
    Timer_Bufer.setInterval(kBufferTickMs);
    connect(&Timer_Bufer, &QTimer::timeout, this, [this] {
        // Ticks are skipped while polling is off.
        if (polling()) shared_->writes.tick();
    });
}

ModbusMasterService::~ModbusMasterService() {
    // Threads are stopped and joined before the run-sequence hooks go, so no thread still runs
    // callbacks that capture this service.
    StopModbusPolling();
    ws_.runSequence().detach(kService);
    if (ws_.services().modbus == this) ws_.services().modbus = nullptr;
}

void ModbusMasterService::log(const QString& line) const {
    ws_.log(line);
}

void ModbusMasterService::BindModbusVariables() {
    devices_ = ws_.project().ModbusMaster.Devices;
    rows_.bind(devices_, ws_.vars());
    // rowErrors_ gets one entry for each row number from 0 to lastRow.
    rowErrors_.assign(size_t(rows_.lastRow() + 1), 0);
    // stats_ index 0 stays unused; devices are numbered from 1, as stats() and publish check.
    stats_.assign(devices_.size() + 1, ModbusDeviceStats{});
}

void ModbusMasterService::StartModbusPolling() {
    StopModbusPolling(); // a new start waits for the threads of the last one
    const ModbusMasterConfig& cfg = ws_.project().ModbusMaster;
    // A changed device count triggers a rebind here; a change that keeps the count does not.
    if (devices_.size() != cfg.Devices.size()) BindModbusVariables();
    shared_->writes.clear();
    shared_->polling = true;
    if (modem_) modem_->pollingStarts();
    std::vector<std::vector<TModBus_dev>> groups;
    std::vector<ModbusThreadSettings> settings;
    for (const TModBus_dev& d : devices_) {
        if (d.UnitAddress < 0 || d.UnitAddress > 255) {
            // Only the low byte would go out: it names another device (256: all of them).
            log(QStringLiteral("Modbus master: %1: unit address %2 is outside 0..255, not polled")
                    .arg(d.Name)
                    .arg(d.UnitAddress));
            continue;
        }
        size_t at = groups.size();
        // Only protocol 0 devices are merged by port name; every other device gets a thread of its
        // own.
        if (d.Protocol == 0)
            for (size_t k = 0; k < settings.size(); ++k)
                if (settings[k].protocol == 0 && settings[k].name == d.Port) at = k;
        if (at == groups.size()) {
            ModbusThreadSettings s;
            // Threads are numbered from 1 in creation order, and the log shows the number.
            s.number = int(groups.size()) + 1;
            s.protocol = d.Protocol == 1 ? 1 : 0;
            s.name = s.protocol == 1 ? d.IpAddress : d.Port;
            s.devicePath =
                s.protocol == 1 ? QString() : serialDevicePath(d.Port, ws_.settings().programFolder);
            s.host = d.IpAddress;
            s.tcpPort = d.TcpPort;
            s.timeout = cfg.ResponseTimeout;
            s.retries = cfg.Retries;
            s.saveExchange = cfg.SaveExchange;
            s.logFolder =
                ws_.settings().programFolder.isEmpty() ? QDir::currentPath() : ws_.settings().programFolder;
            s.reconnectAfterMs = reconnectAfterMs_;
            settings.push_back(s);
            groups.emplace_back();
        }
        groups[at].push_back(d);
    }
    for (size_t k = 0; k < groups.size(); ++k) {
        auto t = std::make_unique<TOpros_device>(
            settings[k], std::move(groups[k]), shared_, this,
            [this](const ModbusGroupResult& r) { publish(r); }, [this](const QString& line) { log(line); },
            modem_);
        t->storeArray = [this](const QString& name, int element, double value) {
            VariableTable& vars = ws_.vars();
            const int a = vars.FindArray(name);
            // Values past the array's end are dropped, never written beyond it.
            if (a < 1 || element < 1 || element > vars.array(a).Arr_Length || element > T_arrays::kMaxLength)
                return;
            // Elements index Arr_Values directly, so element 5 lands in Arr_Values[5].
            vars.array(a).Arr_Values[size_t(element)] = value;
        };
        t->start(QThread::LowPriority);
        log(QStringLiteral("Modbus master: thread %1 on %2, %3 device(s)")
                .arg(settings[k].number)
                .arg(settings[k].name)
                .arg(t->devices().size()));
        threads_.push_back(std::move(t));
    }
    Timer_Bufer.start();
    emit pollingChanged(true);
}

void ModbusMasterService::StopModbusPolling() {
    // exchange makes a second stop, such as the destructor after a run-sequence stop, skip the
    // modem hook and the signal.
    const bool was = shared_->polling.exchange(false);
    if (modem_ && was) modem_->pollingStops();
    Timer_Bufer.stop();
    shared_->writes.clear();
    // Every thread is asked to stop before any is joined, so they wind down together rather than
    // one after another.
    for (auto& t : threads_)
        t->requestStop();
    for (auto& t : threads_)
        t->wait();
    threads_.clear();
    if (was) emit pollingChanged(false);
}

int ModbusMasterService::rowError(int row) const {
    return row >= 0 && row < int(rowErrors_.size()) ? rowErrors_[size_t(row)] : 0;
}

ModbusDeviceStats ModbusMasterService::stats(int device) const {
    return device >= 1 && device < int(stats_.size()) ? stats_[size_t(device)] : ModbusDeviceStats{};
}

void ModbusMasterService::publish(const ModbusGroupResult& r) {
    // Device and group numbers are 1-based; a result outside the bound lists is ignored.
    if (r.device < 1 || r.device > int(devices_.size())) return;
    const TModBus_dev& d = devices_[size_t(r.device - 1)];
    if (r.group < 1 || r.group > int(d.Groups.size())) return;
    const TREG_MB& g = d.Groups[size_t(r.group - 1)];
    if (size_t(r.device) < stats_.size()) stats_[size_t(r.device)].add(r.stats);
    // The link row gets 1 for a lost link and 0 for a working one.
    rows_.setValue(d.LinkRow, r.noLink ? 1.0 : 0.0);
    if (rows_.valid(d.LinkRow)) rows_.indent(d.LinkRow).read = true;
    VariableTable& vars = ws_.vars();
    static const QString unknown = QStringLiteral("??");
    auto deliver = [&](int var, const QString& text) {
        if (var >= 1 && var <= vars.PeremCount()) ws_.DeliverSourceValue(var, vars.perem(var).Perem, text);
    };
    for (int i = 0; i < g.Count && i < int(r.values.size()); ++i) {
        const int row = g.FirstRow + i;
        // Rows run from the group's FirstRow, and the first row outside the table ends the group.
        if (!rows_.valid(row)) break;
        const bool bad = r.bad || !r.valid[size_t(i)];
        double v = r.values[size_t(i)];
        if (g.RegType == MbReg_HoldingBool) v = v != 0 ? 1.0 : 0.0;
        TIndent& t = rows_.indent(row);
        // A steady value keeps its text: no number formatting for every poll.
        if (!bad && (t.text.isEmpty() || t.bad || !t.read || rows_.value(row) != v)) t.text = floatToStr(v);
        t.bad = bad;
        t.read = true;
        // Each row takes the group's error number, good rows included.
        rowErrors_[size_t(row)] = r.errorNumber;
        if (!bad) rows_.setValue(row, v);
        if (t.var) deliver(t.var, bad ? unknown : t.text);
    }
    if (rows_.valid(d.LinkRow))
        deliver(rows_.indent(d.LinkRow).var, r.noLink ? QStringLiteral("1") : QStringLiteral("0"));
    emit groupPublished(r.device);
}

void ModbusMasterService::QueueModbusWrite(int index, const QString& value) {
    if (value == u"??" || value == u"???") return;
    VariableTable& vars = ws_.vars();
    if (index < 1 || index > vars.PeremCount()) return;
    const Tx2& var = vars.perem(index);
    const int row = var.MB_Item;
    // Only variables bound to a row that has both a device and a group can be written.
    if (!rows_.valid(row) || rows_.row(row).device == 0 || rows_.row(row).group == 0) return;
    const ModbusRow& mr = rows_.row(row);
    const std::optional<double> number = parseFloatOrBool(value);
    if (!number) {
        log(QStringLiteral("Modbus master: %1: \"%2\" is not a number, nothing written")
                .arg(var.Perem, value));
        return;
    }
    const TModBus_dev& d = devices_[size_t(mr.device - 1)];
    QString why;
    const std::optional<QByteArray> frame = mbWriteRequest(
        uint8_t(d.UnitAddress), mr.regType, mr.reg, mr.format, *number, d.TrueValue, d.FalseValue, &why);
    if (!frame) {
        log(QStringLiteral("Modbus master: %1: %2, nothing written").arg(var.Perem, why));
        return;
    }
    // A device with a unit address above 255 has no thread, so its writes are dropped even after
    // the frame was built.
    if (d.UnitAddress > 255) {
        log(QStringLiteral("Modbus master: %1: device %2 is not polled, nothing written")
                .arg(var.Perem, d.Name));
        return;
    }
    // The row shows the written value at once, before the write reaches the device.
    rows_.setValue(row, *number);
    rows_.indent(row).text.clear(); // the next read formats its value afresh
    const ModbusWrites::Queued q =
        shared_->writes.queue({mr.device, mr.regType, mr.reg, mr.format, *number, *frame});
    if (q == ModbusWrites::Queued::Full)
        log(QStringLiteral("Modbus master: %1: %2 writes wait already, this one is dropped")
                .arg(var.Perem)
                .arg(ModbusWrites::kMaxStack));
}

} // namespace kordan
