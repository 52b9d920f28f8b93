#include "commands.h"

#include <cstdio>

int cmdResave(const QStringList&) {
    std::fputs("kordan resave: not available yet\n", stderr);
    return 2;
}
