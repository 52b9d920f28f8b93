// The Modbus TCP slave under load: 10000 mapped registers in mixed formats,
// 10 libmodbus clients on their own threads, each reading 100 registers
// (function 03) in a loop for a fixed time. In the same run a plain
// libmodbus server (one thread, select over the accepted sockets) serves the
// same values to the same load.
// Prints the requests per second of both, their ratio and kordan's p50/p99
// latency on loopback.
#include "host/workstation.h"
#include "slaves/modbusslaveservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <modbus.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kordan;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRegisters = 10000;
constexpr int kClients = 10;
constexpr int kCount = 100;
// Each client thread reads for this fixed 2 s, so the request counts depend on speed, not on a
// fixed number of requests.
constexpr auto kLoad = std::chrono::milliseconds(2000);

// Port 0 lets the OS pick a free port. The listener closes when s goes out of scope, leaving the
// number for later use.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Load is used both per client and for the total. latencyUs holds microseconds and is sorted only
// in the total.
struct Load {
    long requests = 0;
    long failures = 0;
    std::vector<double> latencyUs;
    double seconds = 0;
};

// Runs the clients against port; `serve` keeps the server side going on this
// thread until every client is done (kordan needs its event loop here).
Load runClients(int port, int span, const std::function<void(std::atomic<int>& done)>& serve) {
    // Each client thread increments done when it finishes; serve returns once it sees all
    // kClients.
    std::atomic<int> done{0};
    std::vector<Load> loads(kClients);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int k = 0; k < kClients; ++k)
        threads.emplace_back([&, k] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            modbus_set_slave(ctx, 1);
            Load& l = loads[size_t(k)];
            if (modbus_connect(ctx) == 0) {
                uint16_t regs[kCount];
                const auto end = Clock::now() + kLoad;
                // Each client starts at a different offset. The modulo by span - kCount keeps addr
                // + 100 within span. For example, with span 15714 and k 1, i is 7919, and 7919 ×
                // 211 mod 15614 is 211.
                long i = k * 7919;
                while (Clock::now() < end) {
                    const int addr = int((i++ * 211) % (span - kCount));
                    const auto t0 = Clock::now();
                    // Only a full 100-register reply counts as a request; latency is recorded only
                    // for these.
                    if (modbus_read_registers(ctx, addr, kCount, regs) == kCount) {
                        ++l.requests;
                        l.latencyUs.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    } else {
                        ++l.failures;
                    }
                }
            } else {
                // A failed connect counts as one failure, and that client then sends nothing.
                ++l.failures;
            }
            modbus_close(ctx);
            modbus_free(ctx);
            // done is incremented after the context is freed, so serve stops only when every
            // client has closed its socket.
            ++done;
        });
    // serve runs on the calling thread while the clients run, since kordan's slave needs this
    // thread's event loop.
    serve(done);
    for (auto& t : threads)
        t.join();
    Load total;
    // The elapsed time runs from before the threads start until after they join, so start-up and
    // teardown fall into requests per second.
    total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (Load& l : loads) {
        total.requests += l.requests;
        total.failures += l.failures;
        total.latencyUs.insert(total.latencyUs.end(), l.latencyUs.begin(), l.latencyUs.end());
    }
    std::sort(total.latencyUs.begin(), total.latencyUs.end());
    return total;
}

// The index is floor(p × n), capped at the last element. For example, n 1000 and p 0.99 give
// element 990; an empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

struct Slave {
    Workstation ws;
    ModbusSlaveService service{ws};
    int span = 0;

    Slave() {
        ModbusSlaveConfig& cfg = ws.project().Slave;
        cfg.Address = 1;
        cfg.TcpOn = true;
        cfg.TcpPort = freePort();
        int addr = 0;
        for (int i = 1; i <= kRegisters; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("REG_%1").arg(i);
            v.slot = Slot_Constant;
            ws.vars().append(std::move(v));
            const int format = i % 7;
            cfg.Registers.push_back({QStringLiteral("REG_%1").arg(i), {}, addr, 0, 0, format, 1});
            // Formats 2, 3, 5 and 6 take two registers. For i = 1..7 the addresses are 0, 1, 3, 5,
            // 6, 8 and 10, so seven variables span 11 registers and 10000 variables span 15714.
            addr += (format == 2 || format == 3 || format == 5 || format == 6) ? 2 : 1;
        }
        // span is the first unused register address, the upper bound for the clients' reads.
        span = addr;
        ws.startRunMode();
        for (int i = 1; i <= kRegisters; ++i)
            ws.DeliverSourceValue(i, QStringLiteral("REG_%1").arg(i), QString::number(i * 1.25 - 3000));
    }
};

// The slave is a function-local static built on first use, so both benchmarks share it, and
// libmodbus serves the very values kordan does.
Slave& slave() {
    static Slave s;
    return s;
}

void report(benchmark::State& state, const Load& l) {
    state.counters["requests_per_second"] = double(l.requests) / l.seconds;
    state.counters["failures"] = double(l.failures);
    state.counters["p50_us"] = percentile(l.latencyUs, 0.50);
    state.counters["p99_us"] = percentile(l.latencyUs, 0.99);
}

void BM_Kordan(benchmark::State& state) {
    Slave& s = slave();
    for (auto _ : state) {
        // The serve callback runs a Qt event loop on this thread. That loop serves kordan's slave
        // and checks every 5 ms whether all clients are done.
        const Load l = runClients(s.ws.project().Slave.TcpPort, s.span, [](std::atomic<int>& done) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (done == kClients) loop.quit();
            });
            poll.start(5);
            loop.exec();
        });
        report(state, l);
    }
}

void BM_Libmodbus(benchmark::State& state) {
    Slave& s = slave();
    // The mapping holds all 65536 holding registers, copied from what kordan's slave image serves,
    // so both servers answer with the same data.
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 65536, 0);
    for (int a = 0; a < 65536; ++a)
        map->tab_registers[a] = s.ws.slaveImages().served(a);
    const int port = freePort();
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<bool> ready{false};
        std::thread server([&] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            const int listener = modbus_tcp_listen(ctx, kClients);
            // ready is set only after the listen call, so the clients below never connect before
            // the socket is listening.
            ready = true;
            fd_set all;
            FD_ZERO(&all);
            FD_SET(listener, &all);
            int maxFd = listener;
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (!stop) {
                fd_set rd = all;
                // The 100 ms select timeout lets the loop notice stop within about that long even
                // when no socket is active.
                timeval tv{0, 100000};
                if (select(maxFd + 1, &rd, nullptr, nullptr, &tv) <= 0) continue;
                for (int fd = 0; fd <= maxFd; ++fd) {
                    if (!FD_ISSET(fd, &rd)) continue;
                    if (fd == listener) {
                        sockaddr_in addr{};
                        socklen_t len = sizeof addr;
                        const int c = accept(listener, reinterpret_cast<sockaddr*>(&addr), &len);
                        if (c >= 0) {
                            FD_SET(c, &all);
                            maxFd = std::max(maxFd, c);
                        }
                        continue;
                    }
                    // One libmodbus context serves every accepted socket by switching to each
                    // ready descriptor in turn, which keeps the server single-threaded.
                    modbus_set_socket(ctx, fd);
                    const int rc = modbus_receive(ctx, query);
                    if (rc > 0) {
                        modbus_reply(ctx, query, rc, map);
                    } else if (rc == -1) {
                        close(fd);
                        FD_CLR(fd, &all);
                    }
                }
            }
            close(listener);
            modbus_free(ctx);
        });
        while (!ready)
            std::this_thread::yield();
        const Load l = runClients(port, s.span, [](std::atomic<int>& done) {
            // libmodbus runs on its own thread, so this thread only sleeps until all clients are
            // done.
            while (done < kClients)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        // stop is set only after runClients has joined every client, so no request is cut off.
        stop = true;
        server.join();
        report(state, l);
    }
    modbus_mapping_free(map);
}

BENCHMARK(BM_Kordan)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmodbus)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kordan::bench::CounterCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The values are looked up by the full run names that Iterations(1) and UseRealTime() give
    // these two benchmarks.
    auto& k = reporter.values["BM_Kordan/iterations:1/real_time"];
    auto& m = reporter.values["BM_Libmodbus/iterations:1/real_time"];
    const double kr = k["requests_per_second"], mr = m["requests_per_second"];
    std::printf("\n%d registers, %d clients reading %d registers (function 03):\n", kRegisters, kClients,
                kCount);
    std::printf("kordan:    %.0f requests/s, p50 %.0f us, p99 %.0f us, failures %.0f\n", kr, k["p50_us"],
                k["p99_us"], k["failures"]);
    std::printf("libmodbus: %.0f requests/s, p50 %.0f us, p99 %.0f us, failures %.0f\n", mr, m["p50_us"],
                m["p99_us"], m["failures"]);
    std::printf("ratio kordan/libmodbus: %.2fx (goal >= 1.0x); kordan p99 %.2f ms (goal < 2 ms)\n",
                mr > 0 ? kr / mr : 0.0, k["p99_us"] / 1000.0);
    benchmark::Shutdown();
    return 0;
}
