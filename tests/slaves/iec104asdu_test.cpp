// Information objects of the IEC 60870-5-104 station: elements, time tags,
// the type table and reading received ASDUs.
#include "slaves/iec104asdu.h"
#include "slaves/iec104messages.h"
#include "slaves/iec104signals.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::iec104;

namespace {

// Drops the spaces before decoding, so test vectors can be written as readable byte groups: "2D
// 01" becomes the two bytes 0x2D 0x01.
QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}
// Renders bytes as uppercase hex separated by spaces, the same form as the expected strings, so a
// mismatch shows byte by byte.
QString text(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

// Each expected ASDU is laid out as: type, object count, a two-byte cause, a two-byte common
// address, a three-byte object address low byte first, then the element. Address 100 is 64 00 00
// and 300 is 2C 01 00.
TEST(Iec104Asdu, ObjectsEncodeAsTheStandardLaysThemOut) {
    AsduBuilder b;
    b.begin(M_SP_NA_1, CauseInterrogated, 1);
    // The state goes in the low bit and the quality bits stay as given: singlePoint(1, 0) is 01,
    // and the quality 0x80 on its own gives 80.
    char e = char(singlePoint(1, 0));
    b.addObject(100, &e, 1);
    EXPECT_EQ(text(b.bytes()), "01 01 14 00 01 00 64 00 00 01");
    // begin starts a new ASDU, so the second result holds only the second object and nothing from
    // the first.
    b.begin(M_SP_NA_1, CauseInterrogated, 1);
    e = char(singlePoint(0, 0x80));
    b.addObject(100, &e, 1);
    EXPECT_EQ(text(b.bytes()), "01 01 14 00 01 00 64 00 00 80");

    b.begin(M_ME_NC_1, CauseInterrogated, 1);
    char m[5];
    // 1.5f is 0x3FC00000, written low byte first as 00 00 C0 3F, then the quality byte 00: five
    // bytes in all.
    measuredValue(1.5f, 0, m);
    b.addObject(300, m, 5);
    EXPECT_EQ(text(b.bytes()), "0D 01 14 00 01 00 2C 01 00 00 00 C0 3F 00");

    // Milliseconds within the minute are 12*1000+345 = 12345 = 0x3039, written as 39 30. Then come
    // minute 45 = 2D, hour 13 = 0D, day 17 = 11, month 05 and year 24 = 18.
    EXPECT_EQ(text(timeTag(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 12, 345)))), "39 30 2D 0D 11 05 18");
    // Only the low two bits take the state: 0xF3 with bits 0 and 1 cleared is 0xF0, and adding
    // state 2 gives 0xF2.
    EXPECT_EQ(doublePoint(2, 0xF3), 0xF2);
}

TEST(Iec104Asdu, TypeTableTextsAndSizes) {
    EXPECT_EQ(typeText(1), "(M_SP_NA) Одноэлементная информация ТС");
    EXPECT_EQ(typeText(36), "(M_ME_TF) Значение измеряемой величины, короткий формат с плавающей запятой с "
                            "меткой времени 7 байт");
    EXPECT_EQ(typeText(100), "(C_IC_NA) Команда опроса");
    // Type 0 has its own error text, while an id missing from the table gets the "Нет
    // идентификатора типа=N" form checked on the next line.
    EXPECT_EQ(typeText(0), "(M_EMPTY) ERROR: идентификатор типа=0 не используется!");
    EXPECT_EQ(typeText(99), "Нет идентификатора типа=99");
    // find returns null for an unknown id. For type 31 it reports a one-byte element followed by a
    // seven-byte time tag.
    const TypeIdent* t = TypeTable::instance().find(31);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->elementSize, 1);
    EXPECT_EQ(t->timeSize, 7);
    // However many types are listed, the table never exceeds its fixed slot count.
    EXPECT_LE(TypeTable::instance().size(), TypeTable::kSlots);
    EXPECT_EQ(causeText(3), "спорадическая передача");
    EXPECT_EQ(causeText(25), "опрос группы 5");
    EXPECT_EQ(causeText(40), "запрос счетчиков группы 3");
    // Cause 43 falls in a reserved gap and reads "резерв", while its neighbour 47 has its own
    // name.
    EXPECT_EQ(causeText(47), "неизвестный адрес объекта информации");
    EXPECT_EQ(causeText(43), "резерв");
}

TEST(Iec104Asdu, ReceivedAsduIsReadOnlyAsFarAsItGoes) {
    AsduView v;
    QString why;
    // Type 45, cause 6, common address 1, object address C8 00 00 = 200, element 81.
    ASSERT_EQ(parseAsdu(hex("2D 01 06 00 01 00 C8 00 00 81"), &v, &why), ParseResult::Ok);
    EXPECT_EQ(v.type, 45);
    EXPECT_EQ(v.cause, 6);
    EXPECT_EQ(v.commonAddress, 1);
    EXPECT_EQ(v.objectAddress, 200u);
    EXPECT_EQ(text(v.element), "81");

    // The same ASDU without its element byte is rejected rather than read past its end.
    EXPECT_EQ(parseAsdu(hex("2D 01 06 00 01 00 C8 00 00"), &v, &why), ParseResult::TooShort);
    // Type 36 needs a five-byte element plus a seven-byte time tag. Only two time bytes are
    // present, so the time-tag length is checked too.
    EXPECT_EQ(parseAsdu(hex("24 01 03 00 01 00 C8 00 00 00 00 C0 3F 00 39 30"), &v, &why),
              ParseResult::TooShort);
    EXPECT_EQ(parseAsdu(hex("64 01"), &v, &why), ParseResult::TooShort);
    // An unknown type is reported separately from a short ASDU, and why gets the same text that
    // typeText gives for it.
    EXPECT_EQ(parseAsdu(hex("63 01 06 00 01 00 00 00 00 14"), &v, &why), ParseResult::UnknownType);
    EXPECT_EQ(why, "Нет идентификатора типа=99");
}

TEST(Iec104Signals, TableRefusesUnnamedDuplicateAndExcessRows) {
    ModbusSlaveConfig map;
    // B repeats A's address 100 and is logged with both names. The blank name " " is logged. C,
    // with 0 in the third field, is dropped without a log line, so only A and M remain.
    map.DiscreteInputs = {{"A", {}, 100, 0, 200, 0, 1},
                          {"B", {}, 100, 0, 0, 0, 2},
                          {"C", {}, 0, 0, 0, 0, 1},
                          {" ", {}, 101, 0, 0, 0, 1}};
    map.Registers = {{"M", {}, 300, 0, 0, 5, 1}};
    QStringList log;
    Iec104SignalTable table;
    table.BuildSignalTable(map, 1, [&](const QString& l) { log << l; });
    // The object address is printed as six hex digits: 100 appears as 000064.
    EXPECT_EQ(log, (QStringList{"Повтор адреса. имя1=B имя2=A AsduAddress=0001 ObjAddress=000064",
                                "Не задано имя тега"}));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.FindSignal(1, 300)->name, "M");
    // A's fifth field, 200, makes it reachable as a command at 200. Its signal address, 100, is
    // not a command address.
    EXPECT_EQ(table.findCommand(1, 200)->name, "A");
    EXPECT_EQ(table.findCommand(1, 100), nullptr);

    map.DiscreteInputs.clear();
    map.Registers.clear();
    // 15003 rows against a cap of 15000: the extra rows are left out, and a single line gives both
    // counts.
    for (int i = 1; i <= 15003; ++i)
        map.Registers.push_back({QString("R%1").arg(i), {}, i, 0, 0, 5, 1});
    log.clear();
    table.BuildSignalTable(map, 1, [&](const QString& l) { log << l; });
    EXPECT_EQ(table.size(), 15000);
    EXPECT_EQ(
        log,
        QStringList{"Превышен предел таблицы сигналов МЭК-104: 15000 из 15003, остальные не обслуживаются"});
}

TEST(Iec104Signals, ChangedFlagFollowsValueAndQuality) {
    ModbusSlaveConfig map;
    // The last field, 1 or 2, makes a point single or double, which later shows as type 30 or 31.
    map.DiscreteInputs = {{"A", {}, 100, 0, 0, 0, 1}, {"D", {}, 101, 0, 0, 0, 2}};
    Iec104SignalTable table;
    table.BuildSignalTable(map, 1, {});
    IecSignal* a = table.FindSignal(1, 100);
    IecSignal* d = table.FindSignal(1, 101);
    const QDateTime t(QDate(2024, 5, 17), QTime(13, 45));
    // SetPointValue returns true when the value or the quality differs from what is held.
    EXPECT_TRUE(table.SetPointValue(a, 0, 0, 1, t)); // a first value always counts
    EXPECT_FALSE(table.SetPointValue(a, 0, 0, 1, t));
    // A change of quality alone, to 0x80, still counts as a change.
    EXPECT_TRUE(table.SetPointValue(a, 0, 0x80, 1, t));
    EXPECT_TRUE(table.SetPointValue(d, 2, 0, 2, t));
    // Changed signals come back in table order, each one once, then null.
    EXPECT_EQ(table.NextChangedSignal(), a);
    EXPECT_EQ(table.NextChangedSignal(), d);
    EXPECT_EQ(table.NextChangedSignal(), nullptr);
    EXPECT_EQ(a->type, 30);
    EXPECT_EQ(d->type, 31);
    EXPECT_EQ(Iec104SignalTable::valueText(*a), "откл");
    // The trailing space is part of the text for a double point that is on.
    EXPECT_EQ(Iec104SignalTable::valueText(*d), "вкл ");
}

TEST(Iec104Messages, ErrorsAreKeptTraceOnlyWhenEnabledAndOverflowIsMarked) {
    Iec104MessageStore store;
    // Levels other than 0 are kept only when their bit is set in the mask. Level 0 is always kept.
    store.add(5, "trace");
    EXPECT_TRUE(store.lines().isEmpty());
    store.setMask(1u << 5);
    store.add(5, "trace");
    // 1 trace line plus 1100 errors go past the 1000-line limit. The last line becomes the
    // overflow marker, so the kept lines are the trace and errors 0 to 997.
    for (int i = 0; i < 1100; ++i)
        store.add(0, QString("error %1").arg(i));
    ASSERT_EQ(store.lines().size(), 1000);
    // Stored lines have a prefix before the given text, so only their endings are compared.
    EXPECT_TRUE(store.lines()[0].endsWith(" trace"));
    EXPECT_TRUE(store.lines()[998].endsWith(" error 997"));
    EXPECT_TRUE(store.lines()[999].endsWith(" *** ERROR: ПЕРЕПОЛНЕНИЕ TMessBuff!!!"));
}

} // namespace
