/*
 * Connects the serial poller thread to the workstation. start copies the project's devices and
 * meters into a run description, builds the meter request list, warns about ports the Modbus
 * master also uses, and launches TModBusThread. The thread's results come back through
 * publishDevice and publishMeter on the main thread, which write them into the variable table and
 * into the drawn elements of open schemes. Writes posted from the main thread wait in the shared
 * queues until the thread drains them between reads. stop ends the thread and waits for it, then
 * logs any writes left before clearing the queues.
 */
#include "acquisition/simplepollerservice.h"

#include "acquisition/meter62056.h"
#include "common/inifile.h"
#include "common/numbers.h"
#include "common/serialportname.h"
#include "engine/engine.h"
#include "model/schemes/scheme.h"
#include "model/variabletable.h"

#include <QDir>
#include <algorithm>

namespace kordan {

namespace {

const QString kService = QStringLiteral("serial poller");

// Only these four spellings count as the link-state name; any other casing is an ordinary name.
bool isCommfile(const QString& name) {
    return name == u"Commfile" || name == u"CommFile" || name == u"commFile" || name == u"commfile";
}

// Value k (1-based within the block) of a decoded block; −1 when the block
// does not hold it.
int valueAt(const std::vector<int>& block, int k) {
    // Example: for a block of 3 values, k 3 gives block[2], while k 0 or 4 gives −1. So an address
    // below the block start or past its end reads as missing.
    return k >= 1 && k <= int(block.size()) ? block[size_t(k - 1)] : -1;
}

} // namespace

SimplePollerService::SimplePollerService(Engine& ws)
    : ws_(ws), shared_(std::make_shared<SimplePollerShared>()) {
    // Registers this service as the workstation's poller and ties start and stop to run sequence
    // steps under one service name; the destructor undoes both.
    ws_.services().poller = this;
    ws_.runSequence().attach(StartStep::StartSimplePoller, kService, [this] { start(); });
    ws_.runSequence().attach(StopStep::StopThreads, kService, [this] { stop(); });
}

SimplePollerService::~SimplePollerService() {
    stop();
    ws_.runSequence().detach(kService);
    // Clears the pointer only while it still names this service, so a poller registered later
    // stays in place.
    if (ws_.services().poller == this) ws_.services().poller = nullptr;
}

void SimplePollerService::log(const QString& line) const {
    ws_.log(line);
}

std::vector<std::pair<QString, QString>> SimplePollerService::buildRequests(const VariableTable& vars,
                                                                            QStringList* refused) {
    std::vector<std::pair<QString, QString>> out;
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        const Tx2& v = vars.perem(i);
        // Only kind-12 meter variables produce requests, and INT_ERR and STR_ERR are left out of
        // the list.
        if (v.slot != Slot_CE6850 || v.ItemName == u"INT_ERR" || v.ItemName == u"STR_ERR") continue;
        std::pair<QString, QString> p{v.TopicName, meterParameterOf(v.ItemName)};
        // The duplicate check comes before the limit check. A repeat of an accepted pair is
        // dropped quietly and never counted as refused, and each refused pair is named once.
        if (std::find(out.begin(), out.end(), p) != out.end()) continue;
        if (int(out.size()) >= SimplePollerRun::kMaxRequests) {
            if (refused && !refused->contains(p.first + u'/' + p.second))
                *refused << p.first + u'/' + p.second;
            continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

void SimplePollerService::start() {
    // Stopping first makes start a restart: the old thread is gone before the shared state is
    // reset.
    stop();
    const SimplePollerConfig& cfg = ws_.project().Poller;
    const QString folder = ws_.settings().programFolder;
    SimplePollerRun run;
    for (const SimplePollerDevice& d : cfg.Devices) {
        // Devices past kMaxDevices are dropped with one log line, and meters past kMaxMeters
        // likewise below. Paths are pushed alongside, so devicePaths[k] belongs to devices[k].
        if (int(run.devices.size()) == SimplePollerRun::kMaxDevices) {
            log(QStringLiteral("serial poller: %1 devices, only the first %2 are polled")
                    .arg(cfg.Devices.size())
                    .arg(SimplePollerRun::kMaxDevices));
            break;
        }
        run.devices.push_back(d);
        run.devicePaths.push_back(serialDevicePath(d.Pr.Port, folder));
    }
    for (const Tce6850Pr& m : cfg.Meters) {
        if (int(run.meters.size()) == SimplePollerConfig::kMaxMeters) {
            log(QStringLiteral("serial poller: %1 meters, only the first %2 are read")
                    .arg(cfg.Meters.size())
                    .arg(SimplePollerConfig::kMaxMeters));
            break;
        }
        run.meters.push_back(m);
        run.meterPaths.push_back(serialDevicePath(m.Port, folder));
    }
    QStringList refused;
    run.requests = buildRequests(ws_.vars(), &refused);
    if (!refused.isEmpty())
        log(QStringLiteral("serial poller: the meter request list holds %1 pairs; not read: %2")
                .arg(SimplePollerRun::kMaxRequests)
                .arg(refused.join(QStringLiteral(", "))));
    // load.ini is read from the program folder, or from the current directory when no folder is
    // set. BccSum is on only for the text 1 after trimming.
    const IniFile ini(
        QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(QStringLiteral("load.ini")));
    run.bccSum = ini.readString(u"Meters", u"BccSum").trimmed() == u"1";
    run.openPauseMs = openPauseMs_;

    // The Modbus master keeps its ports open: frames of both would mix.
    QStringList masterPorts;
    for (const TModBus_dev& d : ws_.project().ModbusMaster.Devices)
        if (d.Protocol == 0) masterPorts << serialDevicePath(d.Port, folder);
    QStringList shared;
    std::vector<QString> paths = run.devicePaths;
    paths.insert(paths.end(), run.meterPaths.begin(), run.meterPaths.end());
    for (const QString& p : paths)
        if (masterPorts.contains(p) && !shared.contains(p)) shared << p;
    for (const QString& p : shared)
        log(QStringLiteral("serial poller: port %1 is also polled by the Modbus master; their frames may mix")
                .arg(p));

    // The shared state is reset before the new thread exists, so it starts unpaused, with a zero
    // step count and no leftover writes.
    shared_->pause = false;
    shared_->busy = false;
    shared_->steps = 0;
    shared_->coils.clear();
    shared_->registers.clear();
    // run_ keeps a copy that findDevice and requests use while the thread works on its own moved
    // copy.
    run_ = run;
    // With nothing to poll, no thread is started, so running() stays false and postWrite refuses
    // writes.
    if (run.devices.empty() && run.requests.empty()) return;
    thread_ = std::make_unique<TModBusThread>(std::move(run), shared_, this);
    thread_->publishDevice = [this](const SimpleDeviceResult& r) { publishDevice(r); };
    thread_->publishMeter = [this](const MeterResult& r) { publishMeter(r); };
    thread_->log = [this](const QString& l) { log(l); };
    // When wait_ is empty, the thread sleeps on its stop signal instead.
    thread_->dialogueWait = wait_;
    thread_->start(QThread::LowPriority);
    log(QStringLiteral("serial poller: %1 device(s), %2 meter request(s)")
            .arg(run_.devices.size())
            .arg(run_.requests.size()));
}

void SimplePollerService::stop() {
    if (!thread_) return;
    // requestStop wakes sleeps and blocking reads, and wait blocks until run has returned. After
    // that, reset cannot race the thread.
    thread_->requestStop();
    thread_->wait();
    thread_.reset();
    shared_->busy = false;
    // Counted before the queues are cleared, so the log says how many posted writes never went
    // out.
    const size_t lost = waitingWrites();
    if (lost > 0) log(QStringLiteral("serial poller: stopped with %1 write(s) not sent").arg(lost));
    shared_->coils.clear();
    shared_->registers.clear();
}

int SimplePollerService::findDevice(const QString& name) const {
    // While the thread runs, device numbers must match its copy; otherwise the project's list is
    // used, capped the same way. The search runs from the end, so of two devices with the same
    // name the later wins; 0 means not found.
    const std::vector<SimplePollerDevice>& devices = thread_ ? run_.devices : ws_.project().Poller.Devices;
    const int n = std::min<int>(int(devices.size()), SimplePollerRun::kMaxDevices);
    for (int k = n; k >= 1; --k)
        if (devices[size_t(k - 1)].Name == name) return k;
    return 0;
}

void SimplePollerService::postWrite(bool coil, int device, int reg, int value) {
    const QString what = QStringLiteral("serial poller: %1 %2 := %3 of device %4")
                             .arg(coil ? QStringLiteral("coil") : QStringLiteral("register"))
                             .arg(reg)
                             .arg(value)
                             .arg(device);
    if (!thread_) {
        log(what + QStringLiteral(" not sent: the poller is not running"));
        return;
    }
    // A register holds 16 bits: −32768..65535 covers the signed and the
    // unsigned reading; anything else would go out cut to another value.
    if (!coil && (value < -32768 || value > 65535)) {
        log(what + QStringLiteral(" not sent: outside -32768..65535"));
        return;
    }
    // A write to a device and register already waiting replaces that value in place, and only a
    // new pair can find the queue full. The device number itself is checked by the thread, not
    // here.
    if ((coil ? shared_->coils : shared_->registers).post({device, reg, value}) ==
        SimpleWriteQueue::Posted::Full)
        log(what + QStringLiteral(" not sent: %1 writes wait already").arg(SimpleWriteQueue::kMaxWaiting));
}

void SimplePollerService::publishDevice(const SimpleDeviceResult& r) {
    // While paused, no result is applied, neither to variables nor to elements.
    if (shared_->pause) return;
    long long steps = shared_->steps.load();
    // Once the count is above 25,000,000, the shared counter and the WD value both restart from 0.
    if (steps > 25000000) {
        shared_->steps = 0;
        steps = 0;
    }
    VariableTable& vars = ws_.vars();
    const QString link = r.linkError ? QStringLiteral("1") : QStringLiteral("0");
    static const QString unknown = QStringLiteral("???");
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        Tx2& v = vars.perem(i);
        if (v.Perem == u"WD") {
            v.Value = QString::number(steps);
            continue;
        }
        if (isCommfile(v.Perem) && v.AppName == r.name) {
            v.Value = link;
            continue;
        }
        if (v.slot != Slot_SimpleModbus || v.AppName != r.name || v.TopicName.isEmpty()) continue;
        // ItemName holds the Modbus address, and the first character of TopicName picks the block:
        // 0 coils, 1 inputs, 4 holding registers. An address that does not parse, or is 0, is
        // skipped.
        const int e = strToIntDef(v.ItemName, 0);
        if (e == 0) continue;
        const QChar kind = v.TopicName[0];
        QString text;
        if (kind == u'0' && r.coilsRead) {
            // Example: coilStart 10 and address 12 give k 3, the third coil of the block.
            const int x = valueAt(r.coils, e - r.coilStart + 1);
            text = r.coilsBad || x < 0 ? unknown : QString::number(x);
        } else if (kind == u'1' && r.inputsRead) {
            const int x = valueAt(r.inputs, e - r.inputStart + 1);
            text = r.inputsBad || x < 0 ? unknown : QString::number(x);
        } else if (kind == u'4' && r.registersRead) {
            const int x = valueAt(r.registers, e - r.registerStart + 1);
            text = r.registersBad || x < 0 ? unknown : QString::number(x);
        } else {
            continue; // another kind, or a block this device does not read
        }
        // A register with a conversion formula counts as changed on every pass. Without a formula,
        // a register is compared with the value stored after its last application, and bits are
        // compared with the current text.
        const bool changed =
            kind == u'4' ? (text != vars.oldValue(i) || !v.Conv_Formula.isEmpty()) : text != v.Value;
        v.Value = text;
        if (!changed) continue;
        // oldValue is read back from the table after ApplyPolledValue, so it holds whatever that
        // call left in Value.
        ws_.ApplyPolledValue(i);
        vars.oldValue(i) = vars.perem(i).Value;
    }

    DisplayService* display = ws_.services().display;
    for (Scheme* s : ws_.project().openSchemes.windowList()) {
        for (size_t k = 0; k < s->elements.size(); ++k) {
            DrawnElement& e = s->elements[k];
            if (!e.used) continue;
            const int old = e.state;
            if (isCommfile(e.name)) {
                e.state = r.linkError ? 1 : 0;
            } else if (e.sourceType == 11 && e.server == r.name && !e.topic.isEmpty()) {
                // Elements of source type 11 bound to this device follow the same address and
                // block rules as the variables.
                const int m = strToIntDef(e.item.trimmed(), 0);
                if (m == 0) continue;
                const QChar kind = e.topic[0];
                int x = -1;
                bool bad;
                if (kind == u'0' && r.coilsRead) {
                    x = valueAt(r.coils, m - r.coilStart + 1);
                    bad = r.coilsBad;
                } else if (kind == u'1' && r.inputsRead) {
                    x = valueAt(r.inputs, m - r.inputStart + 1);
                    bad = r.inputsBad;
                } else if (kind == u'4' && r.registersRead) {
                    x = valueAt(r.registers, m - r.registerStart + 1);
                    bad = r.registersBad;
                } else {
                    continue;
                }
                // Only a good 0 or 1 moves the state. Any other register value keeps the old state
                // without marking the element bad. Every branch that reaches here has set bad.
                if (!bad && (x == 0 || x == 1)) e.state = x;
                e.bad = r.linkError || bad || x < 0;
            } else {
                continue;
            }
            // Listeners hear only of state changes; a change of bad alone is not reported.
            if (e.state == old) continue;
            if (elementChanged) elementChanged(*s, int(k), old, e.state);
            if (display) display->elementWritten(*s, int(k), old);
        }
    }
}

void SimplePollerService::publishMeter(const MeterResult& r) {
    VariableTable& vars = ws_.vars();
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        Tx2& v = vars.perem(i);
        // Every variable of this meter with an item name is matched, including INT_ERR, which
        // takes the status line that readMeter appends.
        if (v.slot != Slot_CE6850 || v.TopicName != r.meter || v.ItemName.isEmpty()) continue;
        const QString key = v.ItemName + u'=';
        for (const QString& line : r.lines) {
            if (!line.startsWith(key)) continue;
            // Only the first line with the key counts, and an empty value leaves the old one
            // standing.
            const QString value = line.mid(key.size());
            // Values keep their "." (the processing cycle and the files read it).
            if (!value.isEmpty()) v.Value = value;
            break;
        }
    }
}

} // namespace kordan
