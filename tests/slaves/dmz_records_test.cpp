// The records of the DMZ link as the master writes them and the slave reads
// them, chunk by chunk.
#include "common/cp1251.h"
#include "slaves/dmzrecords.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Feeds the chunks in order; returns "name=value" per record and "skip N" per skip.
QStringList readChunks(DmzRecordReader& r, const std::vector<QByteArray>& chunks) {
    QStringList out;
    DmzRecordReader::Sink sink;
    sink.record = [&](const QString& n, const QString& v) { out << n + "|" + v; };
    sink.skipped = [&](DmzRecordReader::Skip what, qsizetype bytes) {
        out << QStringLiteral("skip %1 %2")
                   .arg(what == DmzRecordReader::Skip::EmptyRecord ? "empty" : "large")
                   .arg(bytes);
    };
    for (const QByteArray& c : chunks)
        r.feed(c, sink);
    return out;
}

} // namespace

TEST(DmzRecords, ChunksGiveTheirRecords) {
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
        QStringList records;
        qsizetype pending;
    } cases[] = {
        {"two stray characters first", {"xx<A=1><B=2.5>"}, {"A|1", "B|2.5"}, 0},
        {"no \"=\": the whole text is name and value", {"<Tag>"}, {"Tag|Tag"}, 0},
        {"empty value", {"<A=>"}, {"A|"}, 0},
        {"value with \"=\" and \"<\"", {"<A=x=1<2>"}, {"A|x=1<2"}, 0},
        {"split over two reads, applied once whole", {"<A=1><B=2", ".5><C=3>"}, {"A|1", "B|2.5", "C|3"}, 0},
        {"split at the very start", {"<", "A=7>"}, {"A|7"}, 0},
        {"fragment waits", {"<A=1><B=2"}, {"A|1"}, 4},
        {"noise between records", {"<A=1>junk<B=2>tail>"}, {"A|1", "B|2"}, 0},
        {"no name", {"<><=5><A=1>"}, {"skip empty 2", "skip empty 4", "A|1"}, 0},
        {"text without any record", {"hello>world"}, {}, 0},
    };
    for (const Case& c : cases) {
        DmzRecordReader r;
        EXPECT_EQ(readChunks(r, c.chunks), c.records) << c.what;
        EXPECT_EQ(r.pending(), c.pending) << c.what;
    }
}

TEST(DmzRecords, OversizeFragmentIsDroppedWithItsRest) {
    DmzRecordReader r;
    const QByteArray big = "<A=1><Big=" + QByteArray(70000, 'x');
    // The rest of the dropped record holds what looks like a record: it is
    // part of the dropped one and must not be applied.
    EXPECT_EQ(readChunks(r, {big, "yy<C=9>", "<B=2>"}), (QStringList{"A|1", "skip large 70005", "B|2"}));
    EXPECT_EQ(r.pending(), 0);
    // Up to the bound it waits.
    DmzRecordReader ok;
    const QByteArray atBound = "<N=" + QByteArray(DmzRecordReader::kMaxFragment - 3, '5');
    EXPECT_EQ(readChunks(ok, {atBound}), QStringList{});
    EXPECT_EQ(ok.pending(), DmzRecordReader::kMaxFragment);
    EXPECT_EQ(readChunks(ok, {">"}).size(), 1);
}

TEST(DmzRecords, WriterRefusesWhatWouldSpillAndUsesCp1251) {
    struct Case {
        QString name, value;
        bool ok;
        QByteArray bytes;
    } cases[] = {
        {"A", "1", true, "<A=1>"},  {"A", "a<b", true, "<A=a<b>"},
        {"A", "", true, "<A=>"},    {"Ток", "5", true, "<\xD2\xEE\xEA=5>"},
        {"A=B", "1", false, ""},    {"A>", "1", false, ""},
        {"A", "x><B=1", false, ""}, {"", "1", false, ""},
    };
    for (const Case& c : cases) {
        QByteArray out = "<Z=0>";
        EXPECT_EQ(appendDmzRecord(out, c.name, c.value), c.ok) << c.name.toStdString();
        EXPECT_EQ(out, "<Z=0>" + c.bytes) << c.name.toStdString();
    }
    // What the writer makes, the reader reads back.
    QByteArray msg;
    appendDmzRecord(msg, u"Ток", u"a<b");
    appendDmzRecord(msg, u"B", u"");
    DmzRecordReader r;
    EXPECT_EQ(readChunks(r, {msg}), (QStringList{"Ток|a<b", "B|"}));
}
