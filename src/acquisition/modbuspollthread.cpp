/*
 * The polling thread's work: run() opens the serial port or TCP connection once, then repeats
 * cycle() until the stop signal fires or the shared polling flag is found cleared after a cycle. A
 * cycle reads the groups of the devices, first dialling the modem when the port has one, and
 * passes each decoded result through handOver to the context's thread; it then performs the
 * pending write if that write is for one of its devices. exchange() chooses the serial or the TCP
 * path, and both use stale_ to throw away bytes left by a failed exchange before the next request.
 * Messages reach the main thread by queued calls; exchange and error logs are appended to files in
 * the log folder under fileMutex_.
 */
#include "acquisition/modbuspollthread.h"

#include "acquisition/modbusmastercodec.h"
#include "acquisition/modbusmodemhooks.h"
#include "common/cp1251.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTime>
#include <algorithm>
#include <exception>
#include <typeinfo>

namespace kordan {

TOpros_device::TOpros_device(ModbusThreadSettings settings, std::vector<TModBus_dev> devices,
                             std::shared_ptr<ModbusMasterShared> shared, QObject* context,
                             std::function<void(const ModbusGroupResult&)> apply,
                             std::function<void(const QString&)> log, ModbusModemHooks* modem)
    : s_(std::move(settings)), devices_(std::move(devices)), shared_(std::move(shared)), context_(context),
      apply_(std::move(apply)), log_(std::move(log)), modem_(modem) {
    for (const TModBus_dev& d : devices_)
        deviceNumbers_.push_back(d.DeviceNumber);
    setObjectName(s_.name);
}

// The stop comes first so that every wait inside run() wakes at once; without it, wait() could
// block until a time-out or a modem pause runs out.
TOpros_device::~TOpros_device() {
    requestStop();
    wait();
}

// The hand-over is stopped before the signal fires, so a result posted while the thread winds down
// is refused instead of reaching the context.
void TOpros_device::requestStop() {
    results_.stop();
    stop_.fire();
}

bool TOpros_device::handOver(std::function<void()> fn) {
    return results_.post(context_, std::move(fn));
}

// The lambda holds its own copies of log_ and the line, so it needs nothing of this thread object
// when it runs in the context's thread.
void TOpros_device::mainLog(const QString& line) {
    QMetaObject::invokeMethod(
        context_, [log = log_, line] { log(line); }, Qt::QueuedConnection);
}

// Each line opens Thread<n>.txt, appends one time-stamped CP1251 line ending in CRLF and closes it
// again; the mutex keeps it apart from errorLog, which writes to the same folder.
void TOpros_device::exchangeLog(const QString& text) {
    if (!s_.saveExchange) return;
    const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text;
    std::lock_guard lock(fileMutex_);
    QFile f(QDir(s_.logFolder).filePath(QStringLiteral("Thread%1.txt").arg(s_.number)));
    if (!f.open(QIODevice::Append)) return;
    f.write(toCp1251(line) + "\r\n");
}

void TOpros_device::errorLog(const QString& message, const char* className) {
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(": ") + message + QStringLiteral(" . Class Name = ") +
                         QString::fromLatin1(className);
    std::lock_guard lock(fileMutex_);
    QFile f(QDir(s_.logFolder).filePath(QStringLiteral("error_ce.log")));
    if (f.open(QIODevice::Append)) f.write(toCp1251(line) + "\r\n");
}

// Protocol 1 is TCP: a failed connection is only logged, unless the stop interrupted it, and
// exchangeTcp tries again later. sinceLastSend_ starts here, so that retry waits reconnectAfterMs
// from now. On a serial port nothing is opened here, because serialReady opens the port on the
// first exchange; only the modem number is looked up.
void TOpros_device::openLine() {
    if (s_.protocol == 1) {
        QString error;
        if (!tcp_.connectTo(s_.host, s_.tcpPort, s_.connectTimeoutMs, stop_, &error) && !stop_.fired())
            mainLog(QStringLiteral("Modbus master: %1:%2: %3; connecting again after %4 s without answer")
                        .arg(s_.host)
                        .arg(s_.tcpPort)
                        .arg(error)
                        .arg(s_.reconnectAfterMs / 1000));
        sinceLastSend_.start();
    } else if (modem_) {
        modemNo_ = modem_->modemOfPort(s_.name, s_.number);
    }
    sinceReply_.start();
}

void TOpros_device::run() {
    openLine();
    while (!stop_.fired()) {
        cycle();
        if (!shared_->polling.load()) break;
    }
    line_.close();
    tcp_.close();
}

void TOpros_device::cycle() {
    // A lone device of DeviceType 1 goes to astro(). A modem that calls several numbers runs its
    // own per-number cycle, with writes and endOfCycle inside it, so the cycle returns early.
    // Otherwise the modem dials its own number (the empty string) on the first device's line
    // settings.
    if (devices_.size() == 1 && devices_[0].DeviceType == 1) {
        astro();
    } else if (modemNo_ && modem_->callSeveral(modemNo_)) {
        modemCallSeveral();
        return;
    } else {
        if (modemNo_) dialModem(devices_.front(), QString());
        pollDevices(devices_);
    }
    // A stop skips both the write and the modem's end of cycle.
    if (stop_.fired()) return;
    performWrite();
    if (modemNo_) modem_->endOfCycle(modemNo_, line_, s_.number, stop_);
}

void TOpros_device::pollDevices(const std::vector<TModBus_dev>& devices) {
    for (const TModBus_dev& d : devices) {
        // A 1 ms pause comes before each device; a false from sleep (the stop) ends the pass. Any
        // pending write, even one for another thread's device, also ends it, so the write runs
        // before the remaining devices.
        if (!stop_.sleep(1) || writePending()) break;
        pollDevice(d);
        if (stop_.fired() || writePending()) break;
    }
}

void TOpros_device::dialModem(const TModBus_dev& first, const QString& number) {
    // The modem talks on the port as the devices behind it are set up.
    if (!serialReady(first)) return;
    stale_ = true; // whatever the modem said last is no reply of a device
    // The return value of dial is not used: the devices are polled whether or not a new call was
    // made.
    modem_->dial(modemNo_, line_, s_.number, stop_, number);
}

void TOpros_device::modemCallSeveral() {
    // One call per phone number, in the order the numbers first appear,
    // over the devices with that number.
    std::vector<QString> numbers;
    // Example: devices with numbers A, B, A, C give the calls A, B, C, and the call to A covers
    // devices 1 and 3.
    for (const TModBus_dev& d : devices_)
        if (std::find(numbers.begin(), numbers.end(), d.Phone.Number) == numbers.end())
            numbers.push_back(d.Phone.Number);
    for (const QString& number : numbers) {
        std::vector<TModBus_dev> group;
        std::vector<int> groupNumbers;
        for (const TModBus_dev& d : devices_)
            if (d.Phone.Number == number) {
                group.push_back(d);
                groupNumbers.push_back(d.DeviceNumber);
            }
        // The group is never empty, because every number in the list came from a device.
        dialModem(group.front(), number);
        pollDevices(group);
        if (stop_.fired()) return;
        // Only a device this call reaches: the others wait for their own.
        performWrite(&groupNumbers);
        // When polling has been switched off, endOfCycle is skipped for this number and for all
        // later ones.
        if (!shared_->polling.load()) return;
        modem_->endOfCycle(modemNo_, line_, s_.number, stop_);
        if (stop_.fired()) return;
    }
}

// An exception in one group ends this device's pass. It is written to error_ce.log with the
// exception's type name, and the remaining groups wait for the next cycle.
void TOpros_device::pollDevice(const TModBus_dev& d) {
    for (int gi = 0; gi < int(d.Groups.size()); ++gi) {
        if (stop_.fired() || writePending()) return;
        try {
            pollGroup(d, gi);
        } catch (const std::exception& e) {
            errorLog(QString::fromLocal8Bit(e.what()), typeid(e).name());
            return;
        } catch (...) {
            errorLog(QStringLiteral("unknown error"), "unknown");
            return;
        }
    }
}

// r.device stays 0 when the function is unknown or Count is 0 or less; pollGroup then drops the
// result. A range beyond 65536 is marked bad, and each distinct message reaches the log only once,
// through toldOnce_.
ModbusGroupResult TOpros_device::readGroup(const TModBus_dev& d, int gi) {
    const TREG_MB& g = d.Groups[size_t(gi)];
    const uint8_t fn = mbReadFunction(g.RegType);
    ModbusGroupResult r;
    if (fn == 0 || g.Count <= 0) return r;
    r.device = d.DeviceNumber;
    r.group = gi + 1;
    r.values.assign(size_t(g.Count), 0.0);
    r.valid.assign(size_t(g.Count), false);
    if (!mbGroupAddressable(g.Start, g.Count)) {
        const QString what =
            QStringLiteral("Modbus master: %1, group %2: registers %3..%4 lie beyond 65536, not polled")
                .arg(d.Name, g.Name)
                .arg(g.Start)
                .arg(qint64(g.Start) + g.Count - 1);
        if (std::find(toldOnce_.begin(), toldOnce_.end(), what) == toldOnce_.end()) {
            toldOnce_.push_back(what);
            mainLog(what);
        }
        r.bad = true;
        return r;
    }
    const QByteArray req = mbReadRequest(uint8_t(d.UnitAddress), fn, g.Start, g.Count);
    MbReplyCheck c;
    QByteArray reply;
    // R retries give R + 1 attempts, and a negative R gives one attempt. Example: with R = 2 and
    // three time-outs, requests = 3, timeouts = 3 and noLink = true. Only a Good reply ends the
    // loop early; an exception reply counts as an answer and is still repeated.
    for (int a = 0; a <= std::max(s_.retries, 0) && !stop_.fired(); ++a) {
        ++r.stats.requests;
        reply = exchange(d, req);
        c = mbCheckReply(req, reply);
        // Only complete frames (Good or Exception) clear stale_, so the next exchange after a
        // time-out or a bad reply first discards the input.
        stale_ = c.status != MbReply::Good && c.status != MbReply::Exception;
        switch (c.status) {
        case MbReply::Empty:
            ++r.stats.timeouts;
            break;
        case MbReply::Good:
            ++r.stats.answers;
            break;
        case MbReply::Exception:
            ++r.stats.answers;
            ++r.stats.exceptions;
            break;
        case MbReply::Bad:
            if (c.why == u"CRC error") ++r.stats.crcErrors;
            break;
        }
        if (c.status == MbReply::Good) break;
    }
    // A stop leaves the result half filled; pollGroup drops it in that case.
    if (stop_.fired()) return r;
    r.noLink = c.status == MbReply::Empty;
    r.bad = c.status != MbReply::Good;
    r.errorNumber = c.errorNumber;
    if (r.noLink) exchangeLog(QStringLiteral(" Нет соединения "));
    if (!r.bad) {
        // Functions 1 and 2 read bits (coils and discrete inputs); the others read registers and
        // are decoded by the group's format.
        MbGroupValues v =
            fn <= 2 ? mbDecodeBits(reply, g.Count) : mbDecodeRegisters(reply, g.Count, g.Format);
        r.values = std::move(v.values);
        r.valid = std::move(v.valid);
    }
    return r;
}

void TOpros_device::pollGroup(const TModBus_dev& d, int gi) {
    ModbusGroupResult r = readGroup(d, gi);
    if (r.device == 0 || stop_.fired()) return;
    handOver([apply = apply_, r = std::move(r)] { apply(r); });
}

// claim returns an entry only when its device is in the list, and that list holds only this
// thread's devices, so find_if always finds one. The claimed entry keeps the slot until finish(),
// so queue() cannot replace it while it is being sent.
void TOpros_device::performWrite(const std::vector<int>* numbers) {
    const std::optional<ModbusWriteEntry> e = shared_->writes.claim(numbers ? *numbers : deviceNumbers_);
    if (!e) return;
    const auto d = std::find_if(devices_.begin(), devices_.end(),
                                [&](const TModBus_dev& x) { return x.DeviceNumber == e->device; });
    const uint8_t fn = uint8_t(e->frame.size() > 1 ? e->frame[1] : 0);
    QByteArray reply = exchange(*d, e->frame);
    // A reply of another function may be a late answer to a read: try once more.
    if (!stop_.fired() && (reply.isEmpty() || (reply.size() > 3 && uint8_t(reply[1]) != fn &&
                                               !(fn == 16 && uint8_t(reply[1]) == 6))))
        reply = exchange(*d, e->frame);
    const MbReplyCheck c = mbCheckReply(e->frame, reply);
    stale_ = c.status != MbReply::Good && c.status != MbReply::Exception;
    if (c.status != MbReply::Good && !stop_.fired())
        mainLog(QStringLiteral("Modbus master: %1: write of register %2 failed: %3")
                    .arg(d->Name)
                    .arg(e->reg)
                    .arg(c.status == MbReply::Empty ? QStringLiteral("no answer") : c.why));
    // The slot is freed whether or not the write succeeded; a failure only reaches the log, and
    // the entry is not queued again.
    shared_->writes.finish();
}

QByteArray TOpros_device::exchange(const TModBus_dev& d, const QByteArray& request, int*) {
    return s_.protocol == 1 ? exchangeTcp(request) : exchangeSerial(d, request);
}

bool TOpros_device::serialReady(const TModBus_dev& d) {
    QString error;
    // Each distinct message is logged once for the life of the thread, so a missing port does not
    // flood the log every cycle.
    auto tellOnce = [&](const QString& what) {
        if (std::find(toldOnce_.begin(), toldOnce_.end(), what) != toldOnce_.end()) return;
        toldOnce_.push_back(what);
        mainLog(what);
    };
    // The port stays open between calls, but the line settings are applied on every call, because
    // the devices on one port may differ in baud rate or parity. An empty parity means 'N'.
    if (!line_.isOpen() && !line_.open(s_.devicePath, &error)) {
        tellOnce(QStringLiteral("Modbus master: port %1: %2").arg(s_.name, error));
        return false;
    }
    const SerialLineSettings ls{d.BaudRate, d.DataBits, d.StopBits,
                                d.Parity.isEmpty() ? QChar(u'N') : d.Parity[0]};
    if (!line_.apply(ls, &error)) {
        tellOnce(QStringLiteral("Modbus master: port %1: %2").arg(s_.name, error));
        return false;
    }
    return true;
}

QByteArray TOpros_device::exchangeSerial(const TModBus_dev& d, const QByteArray& request) {
    if (!serialReady(d)) return {};
    // 3.5 characters of silence before a request, so the device sees a new frame.
    silenceUs_ = d.BaudRate > 19200 ? 1750 : (38500000LL + d.BaudRate - 1) / std::max(d.BaudRate, 1);
    // Only the part of the silence that has not already passed since the last reply is waited.
    const qint64 quiet = silenceUs_ - sinceReply_.nsecsElapsed() / 1000;
    if (quiet > 0 && !stop_.sleepUs(quiet)) return {};
    // Bytes left from an exchange that went wrong could pass for this reply.
    if (stale_) line_.discardInput();
    // stale_ is set before the send; only the caller's check of a complete reply clears it again.
    stale_ = true;
    const int modemT = modemNo_ ? modem_->modemTimeout(modemNo_) : -1;
    const SerialTimeouts t = serialTimeouts(s_.timeout, d.BaudRate, modemT);
    const QByteArray frame = modemNo_ ? modem_->wrap(modemNo_, request) : request;
    exchangeLog(QStringLiteral(" -> ") + mbHexText(frame));
    // A failed write restarts the silence clock and returns empty, which the callers count as no
    // answer.
    if (!line_.write(frame, t, stop_)) {
        sinceReply_.restart();
        return {};
    }
    QByteArray reply;
    // The read ends before its time-out once the test is true: with a modem the modem judges
    // against the wrapped frame, otherwise mbReplyComplete judges against the plain request.
    if (modemNo_)
        reply = line_.read([&](const QByteArray& b) { return modem_->replyComplete(modemNo_, frame, b); }, t,
                           stop_);
    else
        reply = line_.read([&](const QByteArray& b) { return mbReplyComplete(request, b); }, t, stop_);
    sinceReply_.restart();
    if (!reply.isEmpty()) exchangeLog(QStringLiteral(" <- ") + mbHexText(reply));
    return modemNo_ ? modem_->unwrap(modemNo_, reply) : reply;
}

QByteArray TOpros_device::exchangeTcp(const QByteArray& request) {
    const QString& host = s_.host;
    if (tcp_.connected() && stale_) tcp_.discardInput();
    stale_ = true;
    // While not connected, each call pauses 800 ms and returns empty, which counts as a time-out.
    // Once more than reconnectAfterMs have passed since the last successful send, every such call
    // tries to connect again.
    if (!tcp_.connected()) {
        if (!stop_.sleep(800)) return {};
        exchangeLog(QStringLiteral(" нет соединения c ") + host);
        if (sinceLastSend_.elapsed() > s_.reconnectAfterMs) {
            exchangeLog(QStringLiteral(" пробую соединиться с  ") + host);
            tcp_.connectTo(host, s_.tcpPort, s_.connectTimeoutMs, stop_);
        }
        return {};
    }
    // The transaction byte lies in 0..253 and is passed to mbTcpReplyToRtu with the reply.
    const uint8_t tr = uint8_t(QRandomGenerator::global()->bounded(254));
    const QByteArray frame = mbTcpRequest(request, tr);
    exchangeLog(QStringLiteral(" -> ") + mbHexText(frame));
    if (!tcp_.send(frame, 6000, stop_)) {
        exchangeLog(QStringLiteral("  ") + host + QStringLiteral(" ошибка отправки байт ") +
                    mbHexText(frame));
        return {};
    }
    sinceLastSend_.restart();
    QByteArray buf;
    const int t = std::max(s_.timeout, 0);
    // The first read waits 18 + T ms. A reply of 1 to 3 bytes gets a second read of T + 500 ms,
    // which appends to buf.
    bool ok = tcp_.readUntil(&buf, 18 + t, stop_, mbTcpReplyComplete);
    if (ok && !buf.isEmpty() && buf.size() <= 3) {
        exchangeLog(QStringLiteral(" принят неполный пакет ") + mbHexText(buf));
        ok = tcp_.readUntil(&buf, t + 500, stop_, mbTcpReplyComplete);
        if (buf.size() < 4)
            exchangeLog(QStringLiteral(" опять принят неполный пакет ") + QString::fromLatin1(buf));
    }
    if (!ok) exchangeLog(QStringLiteral(" ошибка при чтении пакета от ") + host);
    if (!buf.isEmpty()) exchangeLog(QStringLiteral(" <- ") + mbHexText(buf));
    return mbTcpReplyToRtu(buf, tr);
}

} // namespace kordan
