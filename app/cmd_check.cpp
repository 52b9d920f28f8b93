#include "commands.h"

#include <cstdio>

int cmdCheck(const QStringList&) {
    std::fputs("kordan check: not available yet\n", stderr);
    return 2;
}
