// gsm_modem_sim MODEM DEVICE SERVER [plain]: the modem simulator of the tests
// as a program, for trying a project by hand. MODEM is the pty end the
// project's port is paired with; in a call the simulator hands frames to
// DEVICE, whose pair's other end SERVER is served by libmodbus (RTU 9600 8N1,
// unit 1; holding register 1 counts up once a second). Without "plain" it is
// the gateway "Меркурий 228", with it a transparent modem. Make the pairs with
//   socat -d -d pty,raw,echo=0,link=/tmp/com3 pty,raw,echo=0,link=/tmp/modem &
//   socat -d -d pty,raw,echo=0,link=/tmp/dev pty,raw,echo=0,link=/tmp/srv &
#include "support/modbusserver.h"
#include "support/modemsim.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "plain") != 0)) {
        std::fputs("usage: gsm_modem_sim MODEM DEVICE SERVER [plain]\n", stderr);
        return 2;
    }
    try {
        kordan::test::ModbusServerPeer server(argv[3], 9600, 'N', 1);
        kordan::test::ModemSimulator modem(argv[1], argc == 4, argv[2]);
        std::printf("modem on %s, device %s, server on %s\n", argv[1], argv[2], argv[3]);
        std::fflush(stdout);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            server.with([](modbus_mapping_t* m) { return ++m->tab_registers[0]; });
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gsm_modem_sim: %s\n", e.what());
        return 1;
    }
}
