// Any bytes from a master: the RTU and TCP framers and the request processor
// must neither crash nor read or write outside the images.
#include "common/modbusframes.h"
#include "slaves/modbusrequest.h"

#include <cstddef>
#include <cstdint>

using namespace kordan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The images, variables and index are static and persist across inputs, so writes from earlier
    // inputs stay in the images. The eight variables alternate Slave_Type 0 and 4, sit at
    // addresses 0, 3 and so on up to 21, and use formats 0 to 6.
    static SlaveImages images;
    static VariableTable vars = [] {
        VariableTable t;
        for (int i = 0; i < 8; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("V%1").arg(i);
            v.Slave_Type = i % 2 ? 4 : 0;
            v.Slave_Addr = i * 3;
            v.Reg_Format = i % 7;
            t.append(v);
        }
        return t;
    }();
    static SlaveAddressIndex index = [] {
        SlaveAddressIndex x;
        x.build(vars);
        return x;
    }();
    ModbusRequestProcessor proc(images, vars, index);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<SlaveWrite> writes;

    RtuFramer rtu(1);
    rtu.append(bytes);
    while (auto frame = rtu.next())
        proc.process(frame->mid(1, frame->size() - 3), &writes);

    MbapFramer tcp;
    tcp.append(bytes);
    MbapRequest req;
    QString why;
    while (tcp.next(&req, &why) == MbapFramer::Result::Request)
        proc.process(req.pdu, &writes);

    // The raw bytes also go to the processor as a single PDU with no framing.
    proc.process(bytes, &writes);
    return 0;
}
