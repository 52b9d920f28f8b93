/*
 * Holds the coil, discrete and register images and encodes a value into registers by slave map
 * format. The whole-number formats round ties to even, then keep 32 or 16 bits, format 2 keeping
 * the magnitude. Formats 5 and 6 store a float's words low first, or high first with bytes
 * swapped.
 */
#include "engine/slaveimages.h"

#include "common/numbers.h"

#include <bit>
#include <cmath>

namespace kordan {

namespace {

// Rounded (ties to even) and held in 64 bits so the 32-bit formats can take
// the words of values beyond the 16-bit range; values that cannot be held
// saturate instead of being undefined.
int64_t roundedValue(double n) {
    if (!std::isfinite(n)) return 0;
    const double r = roundHalfEven(n);
    // Bounding at 2^62 keeps the cast to int64_t defined and leaves room for the +32768 of format
    // 4.
    constexpr int64_t kLimit = int64_t(1) << 62;
    if (r >= double(kLimit)) return kLimit;
    if (r <= -double(kLimit)) return -kLimit;
    return static_cast<int64_t>(r);
}

uint16_t swapBytes(uint16_t w) {
    return uint16_t((w >> 8) | (w << 8));
}

} // namespace

SlaveImages::SlaveImages() {
    clear();
}

void SlaveImages::clear() {
    coils_.assign(kSize, 0);
    discretes_.assign(kSize, 0);
    registers_.assign(kSize, 0);
}

bool SlaveImages::isOnText(const QString& text) {
    if (text == u"True") return true;
    // A text that does not convert counts as 0, so it is off.
    const double v = strToFloatDef(text, 0);
    return v == 1 || v == -1;
}

void SlaveImages::writeRegisterValue(int a, int format, double n) {
    switch (format) {
    case 0:
    case 1:
        setReg(a, int32_t(uint32_t(uint64_t(roundedValue(n)))));
        break;
    case 2: {
        const int64_t r = roundedValue(n);
        // Only the magnitude is stored: -5 writes 5 in the low word and 0 in the high word.
        const uint64_t u = r < 0 ? uint64_t(0) - uint64_t(r) : uint64_t(r);
        setReg(a, int32_t(u & 0xFFFF));
        setReg(a + 1, int32_t((u >> 16) & 0xFFFF));
        break;
    }
    case 3: {
        const uint32_t u = uint32_t(uint64_t(roundedValue(n)));
        setReg(a, int32_t(u & 0xFFFF));
        setReg(a + 1, int32_t(u >> 16));
        break;
    }
    case 4:
        // Example: -32768 becomes 0 and 0 becomes 32768 in the served 16 bits.
        setReg(a, int32_t(uint32_t(uint64_t(roundedValue(n) + 32768))));
        break;
    case 5:
    case 6: {
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(n));
        const uint16_t low = uint16_t(bits & 0xFFFF), high = uint16_t(bits >> 16);
        if (format == 5) {
            setReg(a, low);
            setReg(a + 1, high);
        } else {
            setReg(a, swapBytes(high));
            setReg(a + 1, swapBytes(low));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace kordan
