#pragma once
// The images the slave protocols serve: coils and discrete inputs (one byte,
// 0 or 1, per address) and registers (a 32-bit cell per address of which the
// low 16 bits are served). Value propagation writes them; the Modbus slave and
// the IEC 60870-5-104 station read them. They live for the whole program, so
// a new run starts with what the last one left (0 before the first write).
#include <QString>
#include <cstdint>
#include <vector>

namespace kordan {

class SlaveImages {
public:
    static constexpr int kSize = 65536; // addresses 0..65535

    SlaveImages();

    uint8_t coil(int addr) const { return inRange(addr) ? coils_[size_t(addr)] : 0; }
    uint8_t discrete(int addr) const { return inRange(addr) ? discretes_[size_t(addr)] : 0; }
    int32_t reg(int addr) const { return inRange(addr) ? registers_[size_t(addr)] : 0; }
    // The 16 bits a master reads.
    uint16_t served(int addr) const { return uint16_t(uint32_t(reg(addr)) & 0xFFFF); }

    // Writes outside 0..65535 are dropped: an address comes from a map row
    // and a bad one must not touch memory outside the image.
    void setCoil(int addr, uint8_t v) {
        if (inRange(addr)) coils_[size_t(addr)] = v;
    }
    void setDiscrete(int addr, uint8_t v) {
        if (inRange(addr)) discretes_[size_t(addr)] = v;
    }
    void setReg(int addr, int32_t v) {
        if (inRange(addr)) registers_[size_t(addr)] = v;
    }

    // Writes a value into the register image at addr (and addr+1 for the
    // 32-bit formats) in one of the data formats 0..6 of the slave map.
    // Unknown formats write nothing.
    void writeRegisterValue(int addr, int format, double n);

    // The bit rule of coils and discrete inputs: 1 for "True" or a text that
    // converts to exactly 1 or -1.
    static bool isOnText(const QString& text);

    void clear();

private:
    static bool inRange(int addr) { return addr >= 0 && addr < kSize; }
    std::vector<uint8_t> coils_;
    std::vector<uint8_t> discretes_;
    std::vector<int32_t> registers_;
};

} // namespace kordan
