/*
 * Runs one Modbus request PDU against the slave images and appends the reply PDU to a buffer.
 * process checks the function, size, quantity and address range, and answers any failure with an
 * exception pair. Reads are encoded from the images. Writes update the images and queue a
 * SlaveWrite for each variable the address index lists there, with the value as text in that
 * variable's register format. The caller applies the writes afterwards.
 */
#include "slaves/modbusrequest.h"

#include "common/numbers.h"

#include <algorithm>
#include <bit>

namespace kordan {

namespace {

// A big-endian 16-bit word at offset at, the byte order Modbus uses.
int word(const char* b, int at) {
    return int(uint8_t(b[at])) << 8 | int(uint8_t(b[at + 1]));
}

QString singleText(uint32_t bits) {
    // The 32 bits are reinterpreted as an IEEE single float, not converted as an integer.
    return floatToStr(double(std::bit_cast<float>(bits)));
}

void appendException(QByteArray* out, uint8_t function, uint8_t code) {
    const char r[2] = {char(function | 0x80), char(code)};
    out->append(r, 2);
}

} // namespace

QByteArray modbusException(uint8_t function, uint8_t code) {
    QByteArray r;
    appendException(&r, function, code);
    return r;
}

QByteArray ModbusRequestProcessor::process(const QByteArray& pdu, std::vector<SlaveWrite>* writes) {
    QByteArray r;
    process(pdu.constData(), pdu.size(), writes, &r);
    return r;
}

void ModbusRequestProcessor::process(const char* pdu, qsizetype size, std::vector<SlaveWrite>* writes,
                                     QByteArray* out) {
    // An empty PDU gets no answer at all, not even an exception.
    if (size <= 0) return;
    const uint8_t f = uint8_t(pdu[0]);
    const bool known = (f >= 1 && f <= 6) || f == 16;
    if (!known) return appendException(out, f, ModbusException::IllegalFunction);
    // Every known function starts with an address and a count or value.
    if (size < 5 || (f != 16 && size != 5)) return appendException(out, f, ModbusException::IllegalValue);
    const int a = word(pdu, 1);
    const int n = word(pdu, 3);
    switch (f) {
    case 1:
    case 2:
        if (n == 0 || n > kMaxReadBits) return appendException(out, f, ModbusException::IllegalValue);
        // The range a to a+n-1 must lie inside the images. Both values are at most 65535, so the
        // int sum cannot overflow.
        if (a + n > SlaveImages::kSize) return appendException(out, f, ModbusException::IllegalAddress);
        return readBits(f, a, n, out);
    case 3:
    case 4:
        if (n == 0 || n > kMaxReadRegisters) return appendException(out, f, ModbusException::IllegalValue);
        if (a + n > SlaveImages::kSize) return appendException(out, f, ModbusException::IllegalAddress);
        return readRegisters(f, a, n, out);
    case 5:
        // Only 0xFF00 (on) and 0x0000 (off) are valid coil values.
        if (n != 0xFF00 && n != 0) return appendException(out, f, ModbusException::IllegalValue);
        writeCoil(a, n, writes);
        out->append(pdu, size); // the answer repeats the request
        return;
    case 6:
        writeRegister(a, n, writes);
        out->append(pdu, size);
        return;
    case 16: {
        if (size < 6) return appendException(out, f, ModbusException::IllegalValue);
        const int count = uint8_t(pdu[5]);
        // The byte count must match the quantity, and the PDU must end right after the data.
        // Writing 3 registers needs count 6 and a 12-byte PDU.
        if (n == 0 || n > kMaxWriteRegisters || count != 2 * n || size != 6 + count)
            return appendException(out, f, ModbusException::IllegalValue);
        if (a + n > SlaveImages::kSize) return appendException(out, f, ModbusException::IllegalAddress);
        writeRegisters(pdu, a, n, writes);
        out->append(pdu, 5); // function, address, count
        return;
    }
    default:
        return appendException(out, f, ModbusException::IllegalFunction);
    }
}

void ModbusRequestProcessor::readBits(uint8_t f, int a, int n, QByteArray* out) {
    const qsizetype at = out->size();
    // One bit per item, rounded up to whole bytes, so 10 coils take 2 bytes.
    const int bytes = (n + 7) / 8;
    out->resize(at + 2 + bytes);
    char* r = out->data() + at;
    // The bytes are zeroed first because the loop only ever sets bits.
    std::fill(r, r + 2 + bytes, char(0));
    r[0] = char(f);
    r[1] = char(bytes);
    for (int i = 0; i < n; ++i) {
        const uint8_t bit = f == 1 ? images_.coil(a + i) : images_.discrete(a + i);
        // Item i goes to byte i / 8, bit i % 8, least significant first. Coil a+9 is therefore bit
        // 1 of the second byte.
        if (bit) r[2 + i / 8] = char(uint8_t(r[2 + i / 8]) | (1 << (i % 8)));
    }
}

void ModbusRequestProcessor::readRegisters(uint8_t f, int a, int n, QByteArray* out) {
    const qsizetype at = out->size();
    out->resize(at + 2 + 2 * n);
    char* r = out->data() + at;
    r[0] = char(f);
    r[1] = char(2 * n);
    for (int i = 0; i < n; ++i) {
        const uint16_t w = images_.served(a + i);
        r[2 + 2 * i] = char(w >> 8);
        r[3 + 2 * i] = char(w & 0xFF);
    }
}

void ModbusRequestProcessor::writeCoil(int a, int value, std::vector<SlaveWrite>* writes) {
    // The text comes from the stored coil, so every variable at this address gets the same value.
    images_.setCoil(a, value == 0xFF00 ? 1 : 0);
    const QString text = boolToText(images_.coil(a) != 0);
    // Indices above the table size are skipped. Without writes, only the image changes.
    for (int i : index_.coilVariables(a))
        if (writes && i <= vars_.PeremCount())
            writes->push_back({SlaveWrite::Write, i, vars_.perem(i).Perem, text});
}

void ModbusRequestProcessor::writeRegister(int a, int value, std::vector<SlaveWrite>* writes) {
    images_.setReg(a, value);
    for (int i : index_.registerVariables(a)) {
        // The index is built at run start; a variable deleted since is skipped.
        if (!writes) break;
        if (i > vars_.PeremCount()) continue;
        const Tx2& v = vars_.perem(i);
        // Format 0 is unsigned and format 1 signed (0xFFFF gives -1), both delivered as source
        // values. Format 4 subtracts 32768 (0 gives -32768) and is written. Any other format
        // produces nothing from a single register.
        switch (v.Reg_Format) {
        case 0:
            writes->push_back({SlaveWrite::Deliver, i, v.Perem, QString::number(value)});
            break;
        case 1:
            writes->push_back({SlaveWrite::Deliver, i, v.Perem, QString::number(int16_t(uint16_t(value)))});
            break;
        case 4:
            writes->push_back({SlaveWrite::Write, i, v.Perem, QString::number(value - 32768)});
            break;
        default:
            break;
        }
    }
}

void ModbusRequestProcessor::writeRegisters(const char* pdu, int a, int n, std::vector<SlaveWrite>* writes) {
    // All registers go into the images before any variable is reported, because a 32-bit value at
    // x reads its high word from x + 1.
    for (int i = 0; i < n; ++i)
        images_.setReg(a + i, word(pdu, 6 + 2 * i));
    for (int i = 0; i < n; ++i)
        registerWrite(i, a + i, writes);
}

void ModbusRequestProcessor::registerWrite(int i, int x, std::vector<SlaveWrite>* writes) {
    if (!writes) return;
    const uint16_t lo = images_.served(x);
    const uint16_t hi = images_.served(x + 1);
    for (int k : index_.registerVariables(x)) {
        if (k > vars_.PeremCount()) continue;
        const Tx2& v = vars_.perem(k);
        QString text;
        switch (v.Reg_Format) {
        case 0:
            text = QString::number(lo);
            break;
        case 1:
            text = QString::number(int16_t(lo));
            break;
        case 4:
            text = QString::number(int(lo) - 32768);
            break;
        case 2:
        case 3:
        case 5:
        case 6: {
            // A 32-bit value starts at an even offset of the request.
            if (i % 2 != 0) continue;
            // Low word at x, high word at x + 1. With lo 0x0001 and hi 0x0002, format 2 reports
            // 131073. With lo 0x1234 and hi 0x5678, format 6 uses the bits 0x34127856.
            const uint32_t bits = uint32_t(hi) << 16 | lo;
            if (v.Reg_Format == 2)
                text = QString::number(bits);
            else if (v.Reg_Format == 3)
                text = QString::number(int32_t(bits));
            else if (v.Reg_Format == 5)
                text = singleText(bits);
            else
                // Bytes A, B, C, D: low and high byte of x, then of x + 1.
                text = singleText(uint32_t(lo & 0xFF) << 24 | uint32_t(lo >> 8) << 16 |
                                  uint32_t(hi & 0xFF) << 8 | uint32_t(hi >> 8));
            break;
        }
        default:
            // A format without a case reports nothing, because continue skips the push below.
            continue;
        }
        writes->push_back({SlaveWrite::Write, k, v.Perem, text});
    }
}

} // namespace kordan
