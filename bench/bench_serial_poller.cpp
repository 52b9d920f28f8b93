// The serial poller on socat pty pairs, printing the figures it is held to:
// - Exchange/kordan: one simple-device exchange, open to close (no settle
//   pause), reading 10 holding registers from a libmodbus RTU server run in a
//   child process; Exchange/libmodbus: modbus_connect, the same read and
//   modbus_close on that line, in turns, each on a rested line; the ratio of
//   their medians is printed, and both back to back as well.
// - Pass: CPU of one pass over 8 devices x 3 blocks, with the publication of
//   every device to 8 x 30 bound variables.
// - MeterParameter: one meter read with one parameter from the meter
//   simulator answering at once (sign-on, option select, read, close).
// - GatewayWrapUnwrap: a 256-byte frame wrapped in a GSM gateway packet and
//   the answer taken out of its packet, as the Modbus master does for every
//   request through a gateway modem.
#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/simplepollercodec.h"
#include "acquisition/simplepollerservice.h"
#include "benchsupport.h"
#include "host/workstation.h"
#include "support/metersim.h"
#include "support/modbusserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <modbus.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kordan;

namespace {

struct Figures {
    double exchangeKordanUs = 0, exchangeLibUs = 0, backToBackUs = 0, libBackToBackUs = 0;
    double passCpuMs = 0;
    double meterMs = 0;
    double gatewayPerS = 0;
    void print() const {
        if (exchangeLibUs > 0)
            std::printf(
                "one exchange open to close on a rested line, medians kordan / libmodbus: %.1f us / %.1f us "
                "= %.2f (goal <= 1.10)\n",
                exchangeKordanUs, exchangeLibUs, exchangeKordanUs / exchangeLibUs);
        if (backToBackUs > 0)
            // libmodbus sends at once; we keep the silence a device needs to
            // see a new frame, 2005 us at 19200 baud.
            std::printf("  back to back: kordan %.1f us, with the 3.5-character silence before each; "
                        "libmodbus %.1f us\n",
                        backToBackUs, libBackToBackUs);
        if (passCpuMs > 0)
            std::printf("CPU per pass of 8 devices x 3 blocks, published: %.3f ms (goal <= 2 ms)\n",
                        passCpuMs);
        if (meterMs > 0)
            std::printf("one meter parameter, simulator answering at once: %.2f ms (goal <= 20 ms)\n",
                        meterMs);
        if (gatewayPerS > 0)
            std::printf("gateway wrap + unwrap of a 256-byte frame: %.2f M/s (goal >= 1 M/s)\n",
                        gatewayPerS / 1e6);
    }
} g;

QString g_deviceLine, g_meterLine;

double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A socat pty pair; the pid, or -1.
pid_t startSocat(const QString& a, const QString& b) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const QByteArray sa = ("pty,raw,echo=0,link=" + a).toLocal8Bit();
        const QByteArray sb = ("pty,raw,echo=0,link=" + b).toLocal8Bit();
        ::execlp("socat", "socat", sa.constData(), sb.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int k = 0; k < 300 && !(QFile::exists(a) && QFile::exists(b)); ++k)
        ::usleep(10000);
    return QFile::exists(a) && QFile::exists(b) ? pid : -1;
}

// libmodbus answering unit 1 on `device`, in a child process so its CPU is not counted here.
pid_t startServer(const QString& device) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::ModbusServerPeer server(device.toStdString(), 19200, 'N', 1);
        server.with([](modbus_mapping_t* m) {
            for (int k = 0; k < 125; ++k)
                m->tab_registers[k] = uint16_t(1000 + k);
            return 0;
        });
        for (;;)
            ::pause();
    }
    ::usleep(200000);
    return pid;
}

TModBusPr devicePr() {
    TModBusPr d;
    d.Port = g_deviceLine;
    d.BaudRate = 19200;
    d.Parity = QStringLiteral("N");
    d.UnitAddress = 1;
    d.DiCount = d.CoilCount = 10;
    d.HrCount = 10;
    return d;
}

// In a pass the line rests for the pause after opening, longer than the
// 3.5 characters of silence a request needs. The comparison therefore starts
// every exchange, ours and libmodbus's in turn, on a line that has rested that
// long (not timed), and takes the median of each: taking turns lets both see
// the same load on the machine. Back to back, our exchanges wait out the
// silence themselves; libmodbus sends at once.
constexpr qint64 kSilenceNs = 38500000000LL / 19200;

struct LibmodbusLine {
    modbus_t* ctx = modbus_new_rtu(g_deviceLine.toLocal8Bit().constData(), 19200, 'N', 8, 1);
    LibmodbusLine() { modbus_set_slave(ctx, 1); }
    ~LibmodbusLine() { modbus_free(ctx); }
    bool exchange() {
        uint16_t regs[10];
        const bool ok = modbus_connect(ctx) == 0 && modbus_read_registers(ctx, 0, 10, regs) == 10;
        modbus_close(ctx);
        return ok;
    }
};

struct KordanLine {
    SimplePollerRun run = [] {
        SimplePollerRun r;
        r.openPauseMs = 0;
        return r;
    }();
    TModBusThread t{run, std::make_shared<SimplePollerShared>(), nullptr};
    const TModBusPr d = devicePr();
    const QByteArray request = spReadRequest(1, 0x03, 1, 10);
    bool exchange() { return t.exchange(d, g_deviceLine, request).size() == 25; }
};

void Exchange_rested(benchmark::State& state) {
    KordanLine ours;
    LibmodbusLine lib;
    std::vector<double> oursUs, libUs;
    QElapsedTimer since, clock;
    since.start();
    auto timed = [&](auto& line, std::vector<double>& into) {
        while (since.nsecsElapsed() < kSilenceNs + 100000)
            ::usleep(200);
        clock.start();
        const bool ok = line.exchange();
        into.push_back(double(clock.nsecsElapsed()) / 1000.0);
        since.restart();
        return ok;
    };
    for (auto _ : state) {
        if (!timed(ours, oursUs) || !timed(lib, libUs)) state.SkipWithError("no reply");
    }
    g.exchangeKordanUs = bench::percentile(oursUs, 0.5);
    g.exchangeLibUs = bench::percentile(libUs, 0.5);
    state.counters["kordan_us"] = g.exchangeKordanUs;
    state.counters["libmodbus_us"] = g.exchangeLibUs;
}

template <class Line> void Exchange_backToBack(benchmark::State& state) {
    Line line;
    for (auto _ : state)
        if (!line.exchange()) state.SkipWithError("no reply");
}

void Pass(benchmark::State& state) {
    Workstation ws;
    SimplePollerService service(ws);
    SimplePollerRun run;
    run.openPauseMs = 0;
    for (int k = 1; k <= 8; ++k) {
        SimplePollerDevice d{QStringLiteral("D%1").arg(k), devicePr()};
        run.devices.push_back(d);
        run.devicePaths.push_back(g_deviceLine);
        for (int r = 1; r <= 10; ++r)
            for (const char* topic : {"0", "1", "4"}) {
                Tx2 v;
                v.Perem = QStringLiteral("D%1_%2_%3").arg(k).arg(topic).arg(r);
                v.slot = Slot_SimpleModbus;
                v.AppName = d.Name;
                v.TopicName = QString::fromLatin1(topic);
                v.ItemName = QString::number(r);
                ws.vars().append(v);
            }
    }
    TModBusThread t(run, std::make_shared<SimplePollerShared>(), nullptr);
    t.publishDevice = [&](const SimpleDeviceResult& r) { service.publishDevice(r); };
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        t.devicePass();
        cpu += threadCpuMs() - c0;
    }
    g.passCpuMs = cpu / double(state.iterations());
    state.counters["cpu_ms"] = g.passCpuMs;
}

void MeterParameter(benchmark::State& state) {
    const int fd =
        ::open(QString(g_meterLine).replace("MA", "MB").toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    test::MeterSimulator sim(fd, "42");
    sim.set("VOLT", {"230.1"});
    SimplePollerRun run;
    TModBusThread t(run, std::make_shared<SimplePollerShared>(), nullptr);
    t.dialogueWait = [](int) { return true; };
    const Tce6850Pr m{"M", g_meterLine, "9600", "42", "0"};
    for (auto _ : state) {
        const QStringList lines = t.readMeter(m, g_meterLine, {QStringLiteral("VOLT")});
        if (lines.value(0) != u"VOLT1=230.1") state.SkipWithError("meter read failed");
    }
    ::close(fd);
}

void GatewayWrapUnwrap(benchmark::State& state) {
    QByteArray frame(256, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i * 7 + 3);
    uint16_t number = 0;
    for (auto _ : state) {
        number = gwNextNumber(number);
        const QByteArray packet = gwWrap(number, 1, frame);
        const GwUnwrapped u = gwUnwrap(packet, number);
        benchmark::DoNotOptimize(u.payload.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frame.size());
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double us = r.GetAdjustedRealTime(); // time unit set to microseconds
            if (r.benchmark_name() == "Exchange/kordan/back_to_back/real_time") g.backToBackUs = us;
            if (r.benchmark_name() == "Exchange/libmodbus/back_to_back/real_time") g.libBackToBackUs = us;
            if (r.benchmark_name() == "MeterParameter/real_time") g.meterMs = us / 1000.0;
            if (r.benchmark_name() == "GatewayWrapUnwrap/real_time" && us > 0) g.gatewayPerS = 1e6 / us;
        }
    }
};

} // namespace

BENCHMARK(Exchange_rested)->Name("Exchange/rested")->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(Exchange_backToBack<KordanLine>)
    ->Name("Exchange/kordan/back_to_back")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(Exchange_backToBack<LibmodbusLine>)
    ->Name("Exchange/libmodbus/back_to_back")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(Pass)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(MeterParameter)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GatewayWrapUnwrap)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    QTemporaryDir dir;
    g_deviceLine = dir.filePath("DA");
    g_meterLine = dir.filePath("MA");
    const pid_t devSocat = startSocat(g_deviceLine, dir.filePath("DB"));
    const pid_t meterSocat = startSocat(g_meterLine, dir.filePath("MB"));
    const pid_t server = devSocat > 0 ? startServer(dir.filePath("DB")) : -1;
    if (devSocat <= 0 || meterSocat <= 0 || server <= 0) {
        std::fputs("cannot start socat or the libmodbus server\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g.print();
    for (pid_t p : {server, meterSocat, devSocat}) {
        ::kill(p, SIGTERM);
        ::waitpid(p, nullptr, 0);
    }
    benchmark::Shutdown();
    return 0;
}
