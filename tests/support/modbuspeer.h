#pragma once
// libmodbus as the independent master of the slave tests. libmodbus blocks, so
// its calls run on a helper thread while the test's thread keeps the Qt event
// loop (and with it the slave) going.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <future>
#include <modbus.h>
#include <stdexcept>

namespace kordan::test {

// Runs fn on a helper thread and serves Qt events until it returns (at most
// timeoutMs); its result is returned.
template <class F> auto whilePeer(F fn, int timeoutMs = 5000) {
    auto fut = std::async(std::launch::async, std::move(fn));
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    if (fut.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        throw std::runtime_error("libmodbus peer did not finish");
    return fut.get();
}

// A libmodbus TCP master connected to 127.0.0.1:port, unit `slave`.
struct TcpMaster {
    modbus_t* ctx = nullptr;
    TcpMaster(int port, int slave) {
        ctx = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(ctx, slave);
        modbus_set_response_timeout(ctx, 2, 0);
    }
    ~TcpMaster() {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    bool connect() {
        return whilePeer([this] { return modbus_connect(ctx) == 0; });
    }
};

} // namespace kordan::test
