#pragma once
// Answers one Modbus request over the slave images; the same for RTU and TCP.
// A request comes in as its PDU (function code and data, no address, no CRC,
// no header) and the answer goes out the same way. Reads and writes stay
// inside the images; a request that cannot be served gets the standard
// exception (function | 0x80, code). Writes to variables are not made here:
// they are returned, in order, for the caller to apply to the engine.
#include "engine/slaveimages.h"
#include "model/variabletable.h"
#include "slaves/modbusslavemap.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace kordan {

// A value a master wrote, on its way to a variable.
struct SlaveWrite {
    enum Path {
        Deliver, // as a value from the variable's source (DeliverSourceValue)
        Write    // as a write (WriteValue), which also goes on to the source
    };
    Path path = Write;
    int index = 0;
    QString name;
    QString text;
    bool operator==(const SlaveWrite&) const = default;
};

namespace ModbusException {
constexpr uint8_t IllegalFunction = 1;
constexpr uint8_t IllegalAddress = 2;
constexpr uint8_t IllegalValue = 3;
} // namespace ModbusException

class ModbusRequestProcessor {
public:
    static constexpr int kMaxReadBits = 2000;
    static constexpr int kMaxReadRegisters = 125;
    static constexpr int kMaxWriteRegisters = 123;

    ModbusRequestProcessor(SlaveImages& images, const VariableTable& vars, const SlaveAddressIndex& index)
        : images_(images), vars_(vars), index_(index) {}

    // The answer's PDU; *writes receives the variable writes the request makes.
    QByteArray process(const QByteArray& pdu, std::vector<SlaveWrite>* writes);
    // The same, appending the answer's PDU to *out (nothing for an empty
    // request) so a server can build its replies in one reused buffer.
    void process(const char* pdu, qsizetype size, std::vector<SlaveWrite>* writes, QByteArray* out);

private:
    void readBits(uint8_t f, int a, int n, QByteArray* out);
    void readRegisters(uint8_t f, int a, int n, QByteArray* out);
    void writeCoil(int a, int value, std::vector<SlaveWrite>* writes);
    void writeRegister(int a, int value, std::vector<SlaveWrite>* writes);
    void writeRegisters(const char* pdu, int a, int n, std::vector<SlaveWrite>* writes);
    void registerWrite(int i, int x, std::vector<SlaveWrite>* writes);

    SlaveImages& images_;
    const VariableTable& vars_;
    const SlaveAddressIndex& index_;
};

QByteArray modbusException(uint8_t function, uint8_t code);

} // namespace kordan
