#include "commands.h"

#include <cstdio>

int cmdEval(const QStringList&) {
    std::fputs("kordan eval: not available yet\n", stderr);
    return 2;
}
