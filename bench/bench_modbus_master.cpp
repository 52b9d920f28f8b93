// The Modbus master against a libmodbus TCP server on 127.0.0.1 (in a child
// process, so its CPU is not counted here), reading 125 holding registers:
// - GroupPoll/kordan: the thread's group read (request, reply, checks,
//   decoding) in a loop; GroupPoll/libmodbus: modbus_read_registers on the
//   same server. The ratio of their polls per second is printed at the end.
// - Delivered/kordan: the running master, polls applied to 125 bound
//   variables with steady values; CPU of both threads per 1000 registers.
//   ClientCpu/libmodbus: libmodbus's client CPU for the same reads.
// - TenDevices: polls per second of one serial thread with 10 devices x 5
//   groups (socat pty pair, libmodbus RTU server).
#include "acquisition/modbusmasterservice.h"
#include "host/workstation.h"
#include "support/modbusserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <modbus.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kordan;

namespace {

// 125 registers matches the server's filled range 0..124, every polled group's size, and the
// per-register CPU arithmetic below.
constexpr int kRegs = 125;
// startServer fills this through a pipe before any benchmark runs. If it stays 0, main exits
// before benchmarking.
int g_port = 0;
// Each benchmark and the reporter store their figures here, and main prints them after all runs
// have finished.
double g_ratioKordan = 0, g_ratioLib = 0, g_cpuKordan = 0, g_cpuKordan5 = 0, g_cpuLib = 0;

// The clock covers every thread of this process, which is why the server lives in a forked child
// and stays out of the figure.
double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are both converted to milliseconds. For example, 1 s and 500 000 ns
    // give 1000.5.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The server process: registers 0..124 hold 1000..1124 and never change.
pid_t startServer() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    // The fork happens before main creates QCoreApplication or any thread, so the child starts
    // with a single thread.
    if (pid == 0) {
        ::close(fds[0]);
        test::ModbusServerPeer server;
        server.with([](modbus_mapping_t* m) {
            for (int k = 0; k < kRegs; ++k)
                m->tab_registers[k] = uint16_t(1000 + k);
            return 0;
        });
        const int port = server.port();
        // The parent checks the size of what it reads, so a short write here shows up as g_port 0.
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &port, sizeof port);
        // The child never returns into the benchmark code. It waits for signals until main sends
        // SIGTERM.
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    // A short or failed read leaves g_port at 0, which main treats as a failed start.
    if (::read(fds[0], &g_port, sizeof g_port) != sizeof g_port) g_port = 0;
    ::close(fds[0]);
    return pid;
}

// Each device built here polls one group named R of kRegs holding registers as UInt16, from the
// child server on g_port.
TModBus_dev tcpDevice(int number) {
    TModBus_dev d;
    d.Name = QStringLiteral("D%1").arg(number);
    d.DeviceNumber = number;
    d.Protocol = 1;
    d.IpAddress = QStringLiteral("127.0.0.1");
    d.TcpPort = g_port;
    d.Groups.push_back({QStringLiteral("R"), 1, kRegs, MbReg_HoldingRegs, 0, 0, MbFmt_UInt16});
    return d;
}

void GroupPoll_kordan(benchmark::State& state) {
    ModbusThreadSettings s;
    s.protocol = 1;
    s.host = QStringLiteral("127.0.0.1");
    s.tcpPort = g_port;
    s.timeout = 1000;
    const TModBus_dev d = tcpDevice(1);
    QObject context;
    // The result and message callbacks do nothing, so only readGroup's own request, reply, checks
    // and decoding are timed.
    TOpros_device t(
        s, {d}, std::make_shared<ModbusMasterShared>(), &context, [](const ModbusGroupResult&) {},
        [](const QString&) {}, nullptr);
    // The line is opened once, outside the timed loop, so connecting is not counted in polls per
    // second.
    t.openLine();
    for (auto _ : state) {
        const ModbusGroupResult r = t.readGroup(d, 0);
        // values[124] must equal 1000 + 124, which checks that the last register was decoded and
        // not only that the reply arrived.
        if (r.bad || r.values[124] != 1124) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    // With one item per iteration, items_per_second equals polls per second, which RatioReporter
    // reads for the printed ratio.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GroupPoll_kordan)->Name("GroupPoll/kordan")->MinTime(2.0)->UseRealTime();

void GroupPoll_libmodbus(benchmark::State& state) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", g_port);
    modbus_connect(ctx);
    uint16_t regs[kRegs];
    for (auto _ : state) {
        // libmodbus returns the number of registers read, so anything other than 125, including
        // -1, ends the run.
        if (modbus_read_registers(ctx, 0, kRegs, regs) != kRegs) {
            state.SkipWithError("libmodbus read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    modbus_close(ctx);
    modbus_free(ctx);
}
BENCHMARK(GroupPoll_libmodbus)->Name("GroupPoll/libmodbus")->MinTime(2.0)->UseRealTime();

// Serves events until `done` holds, waking every 20 ms to look.
template <class P> void serveUntil(P done, int limitMs) {
    // The loop ends either when done() holds or when limitMs runs out; the caller is not told
    // which.
    QEventLoop loop;
    QTimer look;
    QTimer limit;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // done() is checked every 20 ms, so the wait can run up to about 20 ms past the moment the
    // condition became true.
    look.start(20);
    limit.start(limitMs);
    loop.exec();
}

// groups: how many groups of the same 125 registers the device polls in one
// cycle (the thread's 1 ms pause comes once per cycle).
void Delivered_kordan(benchmark::State& state) {
    // 2000 polls of 125 registers give 250 000 registers per measurement.
    constexpr int kPolls = 2000;
    const int groups = int(state.range(0));
    Workstation ws;
    ModbusMasterService master(ws);
    TModBus_dev d = tcpDevice(1);
    // With groups set to 5, groups R1..R4 are added and read the same 125 registers again in each
    // cycle.
    for (int g = 1; g < groups; ++g)
        d.Groups.push_back({QStringLiteral("R%1").arg(g), 1, kRegs, MbReg_HoldingRegs, 0, 0, MbFmt_UInt16});
    ws.project().ModbusMaster.Devices = {d};
    for (const TREG_MB& g : d.Groups)
        for (int k = 1; k <= kRegs; ++k) {
            Tx2 v;
            v.Perem = QStringLiteral("V%1_%2").arg(g.Name).arg(k);
            v.slot = Slot_ModbusMaster;
            v.AppName = QStringLiteral("D1");
            // The topic is the group name plus 400000 + k. For example, group R register 1 gives
            // R_400001, and R1 register 125 gives R1_400125.
            v.TopicName = g.Name + QStringLiteral("_%1").arg(400000 + k);
            ws.vars().append(v);
        }
    master.BindModbusVariables();
    master.StartModbusPolling();
    // The first polls store the values; from then on they are steady.
    serveUntil([&] { return master.stats(1).answers >= 10; }, 10000);
    for (auto _ : state) {
        const int from = master.stats(1).answers;
        const double cpu0 = processCpuMs();
        serveUntil([&] { return master.stats(1).answers >= from + kPolls; }, 60000);
        const double cpu = processCpuMs() - cpu0;
        const int polls = master.stats(1).answers - from;
        // For example, 500 ms of CPU over 2000 polls gives 500 / 250 000 × 1000 = 2 ms per 1000
        // registers.
        state.counters["cpu_ms_per_1000_regs"] = cpu / (double(polls) * kRegs) * 1000.0;
        if (groups == 1) g_cpuKordan = cpu / (double(polls) * kRegs) * 1000.0;
        if (groups == 5) g_cpuKordan5 = cpu / (double(polls) * kRegs) * 1000.0;
        // Variable kRegs is the 125th appended, the first group's last register, so it must read
        // 1124.
        if (ws.vars().perem(kRegs).Value != u"1124") state.SkipWithError("values not delivered");
    }
    master.StopModbusPolling();
}
BENCHMARK(Delivered_kordan)
    ->Name("Delivered/kordan/groups")
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The server is in the child process, so the process CPU measured here is the libmodbus client's
// alone.
void ClientCpu_libmodbus(benchmark::State& state) {
    constexpr int kPolls = 2000;
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", g_port);
    modbus_connect(ctx);
    uint16_t regs[kRegs];
    for (auto _ : state) {
        const double cpu0 = processCpuMs();
        for (int k = 0; k < kPolls; ++k)
            modbus_read_registers(ctx, 0, kRegs, regs);
        const double cpu = processCpuMs() - cpu0;
        state.counters["cpu_ms_per_1000_regs"] = cpu / (double(kPolls) * kRegs) * 1000.0;
        g_cpuLib = cpu / (double(kPolls) * kRegs) * 1000.0;
    }
    modbus_close(ctx);
    modbus_free(ctx);
}
BENCHMARK(ClientCpu_libmodbus)
    ->Name("ClientCpu/libmodbus")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void TenDevices(benchmark::State& state) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("A")), b = dir.filePath(QStringLiteral("B"));
    QProcess socat;
    socat.setProcessChannelMode(QProcess::MergedChannels);
    // socat links pty A, used by the master, to pty B, used by the RTU server. "-d -d" makes it
    // log the line awaited below.
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0,link=") + a,
                 QStringLiteral("pty,raw,echo=0,link=") + b});
    QByteArray out;
    // Each wait allows 3 s for more output. If socat never logs the line, the loop ends when a
    // wait times out.
    while (!out.contains("starting data transfer loop") && socat.waitForReadyRead(3000))
        out += socat.readAll();
    {
        // The server, workstation and master live in this block, so all of them are destroyed
        // before socat is killed and the ptys vanish.
        test::ModbusServerPeer server(b.toStdString(), 115200, 'N', 1);
        Workstation ws;
        ModbusMasterService master(ws);
        for (int n = 1; n <= 10; ++n) {
            TModBus_dev d;
            d.Name = QStringLiteral("D%1").arg(n);
            d.Port = a;
            d.BaudRate = 115200;
            for (int g = 0; g < 5; ++g)
                d.Groups.push_back(
                    {QStringLiteral("G%1").arg(g), 1 + 20 * g, 10, MbReg_HoldingRegs, 0, 0, 0});
            ws.project().ModbusMaster.Devices.push_back(d);
        }
        master.BindModbusVariables();
        master.StartModbusPolling();
        auto polls = [&] {
            int sum = 0;
            for (int n = 1; n <= 10; ++n)
                sum += master.stats(n).answers;
            return sum;
        };
        // Warm-up lasts until 50 answers in total across all devices, or 10 s.
        serveUntil([&] { return polls() >= 50; }, 10000);
        for (auto _ : state) {
            const int from = polls();
            const auto t0 = std::chrono::steady_clock::now();
            // The predicate never holds, so this always serves events for the full 2000 ms.
            serveUntil([] { return false; }, 2000);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Answers are summed over devices 1..10, so this is the rate for the whole line, not
            // for one device.
            state.counters["polls_per_s"] = double(polls() - from) / s;
            state.counters["threads"] = master.threadCount();
        }
        master.StopModbusPolling();
    }
    socat.kill();
    socat.waitForFinished(3000);
}
BENCHMARK(TenDevices)
    ->Name("ThreadOf10Devicesx5Groups/kordan")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Only runs that report items_per_second, the two GroupPoll benchmarks, are
            // considered.
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.benchmark_name();
            // find(...) == 0 is a prefix match, so suffixes that the library appends to run names
            // still match.
            if (name.find("GroupPoll/kordan") == 0) g_ratioKordan = it->second.value;
            if (name.find("GroupPoll/libmodbus") == 0) g_ratioLib = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    // The server is forked before QCoreApplication and the benchmark library start any threads.
    const pid_t server = startServer();
    if (server <= 0 || g_port == 0) {
        std::fputs("cannot start the libmodbus server\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is printed only when the libmodbus run produced a rate, so it never divides by
    // zero.
    if (g_ratioLib > 0)
        std::printf("group polls per second, kordan / libmodbus: %.0f / %.0f = %.2f\n", g_ratioKordan,
                    g_ratioLib, g_ratioKordan / g_ratioLib);
    if (g_cpuKordan > 0)
        std::printf(
            "CPU per 1000 registers polled and delivered (both threads): %.3f ms with one group a cycle, "
            "%.3f ms with five; libmodbus client: %.3f ms\n",
            g_cpuKordan, g_cpuKordan5, g_cpuLib);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    benchmark::Shutdown();
    return 0;
}
