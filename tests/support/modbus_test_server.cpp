// modbus_test_server PORT: the libmodbus server of the tests as a program, on
// 127.0.0.1:PORT, for trying a project by hand. Holding register 1 counts up
// once a second; the others keep what masters write.
#include "support/modbusserver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: modbus_test_server PORT\n", stderr);
        return 2;
    }
    kordan::test::ModbusServerPeer server(std::atoi(argv[1]));
    std::printf("listening on 127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        server.with([](modbus_mapping_t* m) { return ++m->tab_registers[0]; });
    }
}
