/*
 * Runs the serial polling on a worker thread. Each loop of run makes a pass over the simple Modbus
 * devices, then a pass over the meters that some variable asks something of. The device pass reads
 * the input, register and coil blocks, sending one waiting write before the register and coil
 * reads. Each exchange opens the port, applies its settings, waits out the line's silence, writes,
 * reads and closes it again. Results go to the owner's thread through a synchronous hand-over,
 * writes arrive through mutex-guarded queues and mailboxes, and the stop signal ends every sleep,
 * read and pass.
 */
#include "acquisition/simplepollerthread.h"

#include "acquisition/meter62056.h"
#include "acquisition/simplepollercodec.h"
#include "common/numbers.h"

#include <algorithm>
#include <exception>

namespace kordan {

// The latest value wins: a pending write to the same device and register is overwritten where it
// stands, even when the queue is full. Only a new pair counts against kMaxWaiting.
SimpleWriteQueue::Posted SimpleWriteQueue::post(const SimpleWrite& w) {
    std::lock_guard lock(m_);
    for (SimpleWrite& x : q_)
        if (x.device == w.device && x.reg == w.reg) {
            x.value = w.value;
            return Posted::Replaced;
        }
    if (q_.size() >= kMaxWaiting) return Posted::Full;
    q_.push_back(w);
    return Posted::Queued;
}

// First in, first out. On an empty queue it returns false and leaves *w untouched.
bool SimpleWriteQueue::take(SimpleWrite* w) {
    std::lock_guard lock(m_);
    if (q_.empty()) return false;
    *w = q_.front();
    q_.pop_front();
    return true;
}

size_t SimpleWriteQueue::size() const {
    std::lock_guard lock(m_);
    return q_.size();
}

void SimpleWriteQueue::clear() {
    std::lock_guard lock(m_);
    q_.clear();
}

TModBusThread::TModBusThread(SimplePollerRun run, std::shared_ptr<SimplePollerShared> shared,
                             QObject* context)
    : run_(std::move(run)), shared_(std::move(shared)), context_(context) {
    setObjectName(QStringLiteral("TModBusThread"));
    // Started here so the first exchange measures its silence from construction.
    sinceClose_.start();
}

TModBusThread::~TModBusThread() {
    // Stopping and joining here keeps run from outliving the members it uses.
    requestStop();
    wait();
}

void TModBusThread::requestStop() {
    results_.stop();
    stop_.fire();
}

bool TModBusThread::sleepMs(int ms) {
    // False means stop. With a test wait, the stop signal is checked after the wait returns.
    if (dialogueWait) return dialogueWait(ms) && !stop_.fired();
    return stop_.sleep(ms);
}

bool TModBusThread::handOver(std::function<void()> fn) {
    // With no context, or on the applying thread itself, the function runs directly. The return
    // still reports false once the hand-over is stopped.
    if (!context_ || QThread::currentThread() == context_->thread()) {
        // Called on the applying thread itself (the benchmark drives a pass there).
        fn();
        return !results_.stopped();
    }
    // The publication is synchronous: the thread goes on once it was applied.
    return results_.post(context_, std::move(fn)) && results_.waitApplied();
}

void TModBusThread::mainLog(const QString& line) {
    if (!log) return;
    if (!context_ || QThread::currentThread() == context_->thread()) {
        log(line);
        return;
    }
    // From the worker, the line is queued to the owner's thread. The lambda holds its own copy of
    // log rather than this object.
    QMetaObject::invokeMethod(
        context_, [l = log, line] { l(line); }, Qt::QueuedConnection);
}

void TModBusThread::tellOnce(const QString& line) {
    // told_ is never cleared while the thread lives, so a port that cannot be opened is reported
    // once, not on every pass.
    if (std::find(told_.begin(), told_.end(), line) != told_.end()) return;
    told_.push_back(line);
    mainLog(line);
}

QByteArray TModBusThread::exchange(const TModBusPr& d, const QString& path, const QByteArray& request) {
    QString error;
    // The port is opened for each exchange. closer shuts it on every return below and restarts the
    // silence clock.
    if (!line_.open(path, &error)) {
        tellOnce(QStringLiteral("serial poller: port %1: %2").arg(d.Port, error));
        return {};
    }
    struct Closer {
        TModBusThread* t;
        ~Closer() {
            t->line_.close();
            t->sinceClose_.restart();
        }
    } closer{this};
    // A stop during the settle pause returns an empty reply, which spCheckReply reads as no
    // answer.
    if (run_.openPauseMs > 0 && !sleepMs(run_.openPauseMs)) return {};
    const SerialLineSettings ls{d.BaudRate, d.DataBits, d.StopBits,
                                d.Parity.isEmpty() ? QChar(u'N') : d.Parity[0]};
    if (!line_.apply(ls, &error)) {
        tellOnce(QStringLiteral("serial poller: port %1: %2").arg(d.Port, error));
        return {};
    }
    // The baud rate is kept at 1 or more so the divisions below never divide by zero.
    const int baud = std::max(d.BaudRate, 1);
    SerialTimeouts t;
    // Example: at 9600 baud with Timeout 100 ms, the gap is 40 + 100 + 40 = 180 ms and the total
    // read 550 ms.
    t.gapMs = int(roundHalfEven(384000.0 / baud)) + d.Timeout + 40;
    t.readTotalMs = d.Timeout + 450;
    t.writeConstMs = 50;
    // 3.5 characters of silence before a request, so the device sees a new frame.
    const qint64 silenceUs = baud > 19200 ? 1750 : (38500000LL + baud - 1) / baud;
    const qint64 quiet = silenceUs - sinceClose_.nsecsElapsed() / 1000;
    if (quiet > 0 && !stop_.sleepUs(quiet)) return {};
    // No input to drop: the port was closed since the last reply, and the
    // driver lets go of what arrived for a closed port.
    if (!line_.write(request, t, stop_)) return {};
    // spReplyComplete ends the read as soon as the reply is whole, without waiting for the
    // time-out.
    return line_.read([&](const QByteArray& b) { return spReplyComplete(request, b); }, t, stop_);
}

void TModBusThread::readBlock(const SimplePollerDevice& dev, int fn, SimpleDeviceResult& r) {
    const TModBusPr& d = dev.Pr;
    const int start = fn == 1 ? d.CoilStart : fn == 2 ? d.DiStart : d.HrStart;
    // Counts are clamped to 0..125 for registers and 0..120 for bits.
    const int limit = fn == 3 ? 125 : 120;
    const int count = std::clamp(fn == 1 ? d.CoilCount : fn == 2 ? d.DiCount : d.HrCount, 0, limit);
    const QByteArray req = spReadRequest(uint8_t(d.UnitAddress & 0xFF), uint8_t(fn), start, count);
    const QByteArray reply = exchange(d, run_.devicePaths[size_t(r.device - 1)], req);
    const SpReply c = spCheckReply(req, reply);
    // Each block overwrites linkError, so the last block read decides it. A bad CRC or a foreign
    // frame marks the values bad without a link error.
    r.linkError = c == SpReply::None || c == SpReply::Exception;
    const bool bad = c != SpReply::Good;
    std::vector<int> values = bad       ? std::vector<int>(size_t(count), -1)
                              : fn == 3 ? spDecodeRegisters(reply, count)
                                        : spDecodeBits(reply, count);
    switch (fn) {
    case 1:
        r.coilsRead = true;
        r.coilsBad = bad;
        r.coils = std::move(values);
        break;
    case 2:
        r.inputsRead = true;
        r.inputsBad = bad;
        r.inputs = std::move(values);
        break;
    default:
        r.registersRead = true;
        r.registersBad = bad;
        r.registers = std::move(values);
        break;
    }
    step();
}

void TModBusThread::performWrite(bool coil) {
    SimpleWriteQueue& queue = coil ? shared_->coils : shared_->registers;
    SimpleWriteMailbox& box = coil ? shared_->coilBox : shared_->registerBox;
    // A mailbox write is moved into the queue first. It then takes its turn with the others and
    // may replace a queued value for the same register.
    if (box.pending.load()) {
        queue.post({box.device, box.reg, box.value});
        box.pending = false;
    }
    SimpleWrite w;
    // One write per call, and the write taken may belong to any device. So each device with the
    // block enabled lets one waiting write go out before its own read.
    if (!queue.take(&w)) return;
    const QString what = QStringLiteral("serial poller: %1 %2 := %3 of device %4")
                             .arg(coil ? QStringLiteral("coil") : QStringLiteral("register"))
                             .arg(w.reg)
                             .arg(w.value)
                             .arg(w.device);
    if (w.device < 1 || w.device > int(run_.devices.size())) {
        mainLog(what + QStringLiteral(" not sent: no such device"));
        return;
    }
    // The frame carries the number − 1, so coil 0 is refused before any frame is built.
    if (coil && w.reg == 0) {
        mainLog(what + QStringLiteral(" not sent: coil number 0"));
        return;
    }
    const TModBusPr& d = run_.devices[size_t(w.device - 1)].Pr;
    const uint8_t unit = uint8_t(d.UnitAddress & 0xFF);
    const QByteArray req =
        coil ? spCoilWrite(unit, w.reg, w.value) : spRegisterWrite(unit, w.reg, uint16_t(w.value & 0xFFFF));
    const QByteArray reply = exchange(d, run_.devicePaths[size_t(w.device - 1)], req);
    const SpReply c = spCheckReply(req, reply);
    // Once stop has fired, the empty reply comes from the stop, so nothing is logged.
    if (c != SpReply::Good && !stop_.fired())
        mainLog(what + (c == SpReply::None        ? QStringLiteral(" not confirmed: no answer")
                        : c == SpReply::Exception ? QStringLiteral(" refused by the device")
                                                  : QStringLiteral(" not confirmed: bad answer")));
}

void TModBusThread::devicePass() {
    for (size_t k = 0; k < run_.devices.size(); ++k) {
        const SimplePollerDevice& dev = run_.devices[k];
        const TModBusPr& d = dev.Pr;
        SimpleDeviceResult r;
        r.device = int(k) + 1;
        r.name = dev.Name;
        r.coilStart = d.CoilStart;
        r.inputStart = d.DiStart;
        r.registerStart = d.HrStart;
        // Busy holds the shared busy flag true for one block and clears it on every exit,
        // exceptions included.
        struct Busy {
            std::atomic<bool>& b;
            explicit Busy(std::atomic<bool>& x) : b(x) { b = true; }
            ~Busy() { b = false; }
        };
        // Blocks go in the order inputs, registers, coils. Pause is checked before each block and
        // stop after each.
        if (!shared_->pause && d.DiOn) {
            Busy busy(shared_->busy);
            readBlock(dev, 2, r);
        }
        if (stop_.fired()) return;
        if (!shared_->pause && d.HrOn) {
            Busy busy(shared_->busy);
            performWrite(false);
            readBlock(dev, 3, r);
        }
        if (stop_.fired()) return;
        if (!shared_->pause && d.CoilOn) {
            Busy busy(shared_->busy);
            performWrite(true);
            readBlock(dev, 1, r);
        }
        if (stop_.fired()) return;
        if (!shared_->pause && (r.coilsRead || r.inputsRead || r.registersRead)) {
            Busy busy(shared_->busy);
            if (publishDevice) {
                // r is copied into the hand-over, and a failed hand-over ends the pass.
                if (!handOver([p = publishDevice, r] { p(r); })) return;
            }
            step();
        }
        if (stop_.fired()) return;
    }
}

QStringList TModBusThread::readMeter(const Tce6850Pr& m, const QString& path, const QStringList& parameters) {
    QStringList lines;
    // On failure, every parameter gets its failure lines and INT_ERR is set to 1.
    auto failAll = [&] {
        for (const QString& p : parameters)
            lines << meterFailureLines(p);
        lines << QStringLiteral("INT_ERR=1");
        return lines;
    };
    const int speed = m.Speed.trimmed().toInt();
    // Meters are always driven at 7 data bits, even parity and 1 stop bit, at the configured
    // speed.
    const SerialLineSettings ls{speed, 7, 1, u'E'};
    QString error;
    bool ready = false;
    // Open and apply get two attempts, with a close in between, and the last error is reported
    // once.
    for (int attempt = 0; attempt < 2 && !ready && !stop_.fired(); ++attempt) {
        ready = line_.open(path, &error) && line_.apply(ls, &error);
        if (!ready) line_.close();
    }
    if (!ready) {
        tellOnce(QStringLiteral("serial poller: meter %1, port %2: %3").arg(m.Name, m.Port, error));
        return failAll();
    }
    struct Closer {
        SerialLine& l;
        ~Closer() { l.close(); }
    } closer{line_};
    bool ok = false;
    const int timeout = m.Timeout.trimmed().toInt(&ok);
    // The meter's Timeout is slept before the sign-on: text that is not a number means 1 ms, and a
    // negative value means 0. A stop returns no lines at all.
    if (!sleepMs(ok ? std::max(timeout, 0) : 1)) return {};
    // Every write and read of a meter uses the same fixed time-outs, whatever the message.
    auto timeouts = [](const QByteArray& out) {
        SerialTimeouts t;
        t.readTotalMs = 500;
        t.writeConstMs = 150;
        t.writePerByteMs = 150;
        Q_UNUSED(out);
        return t;
    };
    line_.discardInput();
    const QByteArray signOn = meterSignOn(m.Address);
    if (!line_.write(signOn, timeouts(signOn), stop_)) return failAll();
    // The identification and option replies are read but their content is not used.
    line_.read(meterIdentComplete, timeouts(signOn), stop_);
    const QByteArray option = meterOptionSelect();
    if (!line_.write(option, timeouts(option), stop_)) return failAll();
    line_.read(meterBlockComplete, timeouts(option), stop_);
    bool anyFailed = false;
    for (const QString& p : parameters) {
        if (stop_.fired()) return {};
        const QByteArray cmd = meterReadCommand(p, run_.bccSum);
        QStringList got;
        if (line_.write(cmd, timeouts(cmd), stop_)) {
            const QByteArray reply = line_.read(meterBlockComplete, timeouts(cmd), stop_);
            meterParseReply(reply, run_.bccSum, &got);
        }
        // A parameter whose write failed, or whose reply parsed to nothing, gets failure lines and
        // sets INT_ERR to 1.
        if (got.isEmpty()) {
            anyFailed = true;
            got = meterFailureLines(p);
        }
        lines << got;
        step();
    }
    lines << (anyFailed ? QStringLiteral("INT_ERR=1") : QStringLiteral("INT_ERR=0"));
    return lines;
}

void TModBusThread::meterPass() {
    for (size_t k = 0; k < run_.meters.size(); ++k) {
        const Tce6850Pr& m = run_.meters[k];
        QStringList parameters;
        // A meter's parameters are the request pairs that name it, in request-list order.
        for (const auto& [meter, parameter] : run_.requests)
            if (meter == m.Name) parameters << parameter;
        // A meter no variable asks anything of is left alone.
        if (parameters.isEmpty()) continue;
        MeterResult r;
        r.meter = m.Name;
        r.lines = readMeter(m, run_.meterPaths[k], parameters);
        // A meter read cut short by stop is not published.
        if (stop_.fired()) return;
        if (publishMeter && !handOver([p = publishMeter, r] { p(r); })) return;
    }
}

void TModBusThread::run() {
    while (!stop_.fired()) {
        // An exception ends only the current pass; it is logged, and the loop goes on to the next
        // pass.
        try {
            devicePass();
            if (stop_.fired()) break;
            // The 1 ms sleep between the two passes is also a stop point.
            if (!sleepMs(1)) break;
            if (!shared_->pause && !run_.requests.empty()) meterPass();
        } catch (const std::exception& e) {
            mainLog(QStringLiteral("serial poller: pass ended: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            mainLog(QStringLiteral("serial poller: pass ended by an unknown error"));
        }
        step();
    }
    // The line is closed once the loop ends, whichever pass was interrupted.
    line_.close();
}

} // namespace kordan
