// Requests answered over the slave images: bit packing, the exception table,
// and which writes reach which variables by which path.
#include "slaves/modbusrequest.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Removes spaces so request and answer PDUs can be written grouped by byte.
QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}

// proc is declared after images, vars and index, so those members are constructed before it is
// given them.
struct Processor : ::testing::Test {
    SlaveImages images;
    VariableTable vars;
    ModbusSlaveConfig map;
    SlaveAddressIndex index;
    ModbusRequestProcessor proc{images, vars, index};
    // Records reported by the last run: the path taken, the variable's number, its name and the
    // value as text.
    std::vector<SlaveWrite> writes;

    // Appends a variable with only its name set; variables are numbered from 1 in the order
    // appended, the number SlaveWrite records carry.
    void var(const QString& name) {
        Tx2 v;
        v.Perem = name;
        vars.append(v);
    }
    void reg(const QString& name, int addr, int format) {
        var(name);
        // The row holds the name, the register address and the format; the SlaveMap test below
        // shows applySlaveMap copying a row's format to Reg_Format and its last field to IEC_Type.
        map.Registers.push_back({name, {}, addr, 0, 0, format, 1});
    }
    void coil(const QString& name, int addr) {
        var(name);
        map.Coils.push_back({name, {}, addr, 0, 0, 0, 1});
    }
    // index.build reads the variables, so applySlaveMap must write their slave fields first or the
    // index would see unmapped variables.
    void mapIt() {
        applySlaveMap(vars, map);
        index.build(vars);
    }
    // The PDU has no address, CRC or MBAP header; writes is cleared so each check sees only this
    // request's records.
    QByteArray run(const char* pdu) {
        writes.clear();
        return proc.process(hex(pdu), &writes);
    }
};

} // namespace

TEST_F(Processor, ReadsPackBitsLeastSignificantFirst) {
    for (int a : {0, 2, 7, 8})
        images.setCoil(a, 1);
    // The last discrete input, 65535, can still be read with a count of one.
    images.setDiscrete(65535, 1);
    // Coils 0, 2 and 7 set bits 0, 2 and 7 of the first byte: 1 + 4 + 128 = 0x85; coil 8 is bit 0
    // of a second byte, so nine coils answer with byte count 02 and data 85 01.
    EXPECT_EQ(run("01 00 00 00 08"), hex("01 01 85"));
    EXPECT_EQ(run("01 00 00 00 09"), hex("01 02 85 01"));
    EXPECT_EQ(run("02 FF FF 00 01"), hex("02 01 01"));
    images.setReg(10, 0x1234);
    images.setReg(11, 0x7FFFABCD); // only the low 16 bits are served
    // Holding and input register reads serve the same image: both return register 10 as 12 34.
    EXPECT_EQ(run("03 00 0A 00 02"), hex("03 04 12 34 AB CD"));
    EXPECT_EQ(run("04 00 0A 00 01"), hex("04 02 12 34"));
}

TEST_F(Processor, ExceptionTable) {
    struct Case {
        const char* request;
        const char* answer;
    };
    // Code 01 answers an unknown function, 02 a range past address 65535, 03 a bad count or
    // malformed data; the answer's function is the request's plus 0x80, so 10 becomes 90.
    const Case cases[] = {
        {"07", "87 01"},                            // unknown function
        {"2B 0E 01 00", "AB 01"},                   // unknown function
        {"01 00 00 00 00", "81 03"},                // no bits
        {"01 00 00 07 D1", "81 03"},                // 2001 bits
        {"02 FF FF 00 02", "82 02"},                // past the last address
        {"03 00 00 00 7E", "83 03"},                // 126 registers
        {"04 FF 90 00 7D", "84 02"},                // 65424 + 125 > 65536
        {"03 00 00", "83 03"},                      // cut short
        {"05 00 01 12 34", "85 03"},                // coil value neither FF00 nor 0
        {"10 00 00 00 02 03 00 01 00", "90 03"},    // byte count is not 2N
        {"10 00 00 00 02 04 00 01 00", "90 03"},    // data shorter than its count
        {"10 00 00 00 00 00", "90 03"},             // no registers
        {"10 FF FF 00 02 04 00 01 00 02", "90 02"}, // past the last address
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.request), hex(c.answer)) << c.request;
    // run clears writes, so this sees only the last case; the register check shows that the
    // rejected write at FFFF left register 65535 untouched.
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(images.reg(65535), 0);
}

TEST_F(Processor, CoilWriteGoesThroughWriteValue) {
    // Both variables on coil 3 get a record, numbered 1 and 2 in the order appended.
    coil("K", 3);
    coil("K2", 3);
    mapIt();
    // FF 00 sets the coil, is echoed back, and both variables get a Write with "True".
    EXPECT_EQ(run("05 00 03 FF 00"), hex("05 00 03 FF 00"));
    EXPECT_EQ(images.coil(3), 1);
    EXPECT_EQ(writes, (std::vector<SlaveWrite>{{SlaveWrite::Write, 1, "K", "True"},
                                               {SlaveWrite::Write, 2, "K2", "True"}}));
    // A value that is no coil state leaves the coil and its variables alone.
    EXPECT_EQ(run("05 00 03 12 34"), hex("85 03"));
    EXPECT_EQ(images.coil(3), 1);
    EXPECT_TRUE(writes.empty());
    // 00 00 clears the coil and both variables get "False".
    EXPECT_EQ(run("05 00 03 00 00"), hex("05 00 03 00 00"));
    EXPECT_EQ(writes, (std::vector<SlaveWrite>{{SlaveWrite::Write, 1, "K", "False"},
                                               {SlaveWrite::Write, 2, "K2", "False"}}));
}

TEST_F(Processor, SingleRegisterWriteByFormat) {
    reg("U16", 16, 0);
    reg("I16", 16, 1);
    reg("O16", 16, 4);
    reg("F", 16, 5);
    mapIt();
    // FFFE by format: unsigned 65534, signed -2, format 4 as 65534 − 32768 = 32766; formats 0 and
    // 1 go by Deliver, format 4 by Write, and the 32-bit format 5 gets nothing from one register.
    EXPECT_EQ(run("06 00 10 FF FE"), hex("06 00 10 FF FE"));
    EXPECT_EQ(images.served(16), 0xFFFE);
    EXPECT_EQ(writes, (std::vector<SlaveWrite>{{SlaveWrite::Deliver, 1, "U16", "65534"},
                                               {SlaveWrite::Deliver, 2, "I16", "-2"},
                                               {SlaveWrite::Write, 3, "O16", "32766"}}));
}

TEST_F(Processor, MultipleRegisterWriteTakes32BitValuesAtEvenOffsets) {
    reg("Real", 100, 5);    // 100.0 as low word 0000, high word 42C8
    reg("Low", 101, 0);     // the high word seen as a 16-bit value
    reg("Odd", 101, 5);     // a 32-bit value at an odd offset of the request: nothing
    reg("Swapped", 102, 6); // bytes A B C D = 42 C8 00 00 stored as C8 42, 00 00
    reg("U32", 104, 2);
    reg("I32", 106, 3);
    reg("Signed", 108, 1);
    reg("Offset", 109, 4);
    mapIt();
    // Byte count 0x14 = 20 covers registers 100..109. By offset from 100: U32 at 4 takes 1170 0001
    // low word first, 0x00011170 = 70000; I32 at 6 takes EE90 FFFE, 0xFFFEEE90 = -70000; Signed
    // takes FFFF as -1; Offset takes 0 − 32768.
    EXPECT_EQ(run("10 00 64 00 0A 14 00 00 42 C8 C8 42 00 00 11 70 00 01 EE 90 FF FE FF FF 00 00"),
              hex("10 00 64 00 0A"));
    EXPECT_EQ(images.served(101), 0x42C8);
    // Odd, variable 3, sits at offset 1, so no record carries number 3.
    EXPECT_EQ(writes, (std::vector<SlaveWrite>{{SlaveWrite::Write, 1, "Real", "100"},
                                               {SlaveWrite::Write, 2, "Low", "17096"},
                                               {SlaveWrite::Write, 4, "Swapped", "100"},
                                               {SlaveWrite::Write, 5, "U32", "70000"},
                                               {SlaveWrite::Write, 6, "I32", "-70000"},
                                               {SlaveWrite::Write, 7, "Signed", "-1"},
                                               {SlaveWrite::Write, 8, "Offset", "-32768"}}));
}

TEST(SlaveMap, LastRowWinsAndTwoTagPairs) {
    VariableTable vars;
    for (const char* n : {"Inv", "A", "Main", "Plain"}) {
        Tx2 v;
        v.Perem = n;
        v.Slave_Type = 4; // left over from an earlier run
        vars.append(v);
    }
    ModbusSlaveConfig map;
    map.Coils.push_back({"A", {}, 5, 0, 0, 0, 1});
    // A is mapped as coil 5 and as register 7; the register row wins, which is why
    // coilVariables(5) is empty below.
    map.Registers.push_back({"A", {}, 7, 0, 0, 3, 1});
    // Main's row names Inv as its pair; applySlaveMap stores Main's number 3 in the row's
    // MainIndex and in Inv's Pair_Index, and marks Inv as the inverse.
    map.DiscreteInputs.push_back({"Main", "Inv", 20, 0, 0, 0, 3});
    map.DiscreteInputs.push_back({"Plain", {}, 21, 0, 0, 0, 9}); // invalid type counts as 1
    applySlaveMap(vars, map);

    const Tx2& inv = vars.perem(1);
    const Tx2& a = vars.perem(2);
    const Tx2& main = vars.perem(3);
    const Tx2& plain = vars.perem(4);
    EXPECT_EQ(a.Slave_Type, 4);
    EXPECT_EQ(a.Slave_Addr, 7);
    EXPECT_EQ(a.Reg_Format, 3);
    EXPECT_EQ(main.Slave_Type, 1);
    EXPECT_EQ(main.Slave_Addr, 20);
    EXPECT_EQ(main.Inverse, 0);
    EXPECT_EQ(main.IEC_Type, 3);
    // The main variable gets Pair_Wait {1, 0} and its inverse partner {0, 1}.
    EXPECT_EQ(main.Pair_Wait, (std::array<uint8_t, 2>{1, 0}));
    EXPECT_EQ(map.DiscreteInputs[0].MainIndex, 3);
    EXPECT_EQ(inv.Slave_Type, 1);
    EXPECT_EQ(inv.Inverse, 1);
    EXPECT_EQ(inv.Pair_Index, 3);
    EXPECT_EQ(inv.Pair_Wait, (std::array<uint8_t, 2>{0, 1}));
    EXPECT_EQ(plain.IEC_Type, 1);
    // A row without a pair name leaves Pair_Index at 0.
    EXPECT_EQ(plain.Pair_Index, 0);

    SlaveAddressIndex index;
    index.build(vars);
    EXPECT_TRUE(index.coilVariables(5).empty());
    // registerVariables gives the numbers of the variables on a register, here A's number 2.
    EXPECT_EQ(index.registerVariables(7), std::vector<int>{2});
}
