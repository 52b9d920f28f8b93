#include "commands.h"

#include <cstdio>

int cmdRun(const QStringList&) {
    std::fputs("kordan run: not available yet\n", stderr);
    return 2;
}
