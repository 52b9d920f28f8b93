// The project's history: value history records, the event journal and the
// interval archive, as files on disk.
#include "archive_fixture.h"
#include "archives/appendpool.h"
#include "archives/historyread.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace kordan::test {
namespace {

// h() is the archive set's history writer. The tests call flush() before reading files, because
// writes are pooled until then.
class History : public ArchiveFixture {
protected:
    HistoryFiles& h() { return archives->history(); }
};

// Each WriteHistory appends one 24-byte record to history/<year>/<month>/<day>/<name>.dtx for the
// current day, so two calls give 48 bytes.
TEST_F(History, RecordIsTheWindowsDateTheValueAndTheValidityByte) {
    h().WriteHistory(QStringLiteral("P1"), 1, 2.5);
    h().WriteHistory(QStringLiteral("P1"), 0, -1);
    flush();
    const QByteArray b = bytes(project("history/2024/05/06/P1.dtx"));
    EXPECT_EQ(b.toHex(' '),
              QByteArray("75 c4 be 83 49 2d e6 40 00 00 00 00 00 00 04 40 01 00 00 00 00 00 00 00 "
                         "75 c4 be 83 49 2d e6 40 00 00 00 00 00 00 f0 bf 00 00 00 00 00 00 00 00"));
}

// The day folder follows each record's own time. Records 200 ms apart across New Year land in two
// files of 24 bytes each, and the reader shows the second at 00:00:00.
TEST_F(History, FirstRecordAfterMidnightStartsTheNewDaysFolder) {
    clock->set(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 900)));
    h().WriteHistory(QStringLiteral("P1"), 1, 1);
    clock->set(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 100)));
    h().WriteHistory(QStringLiteral("P1"), 1, 2);
    flush();
    EXPECT_EQ(bytes(project("history/2024/12/31/P1.dtx")).size(), 24);
    EXPECT_EQ(bytes(project("history/2025/01/01/P1.dtx")).size(), 24);
    const auto day = readHistoryDay(project("history/2025/01/01/P1.dtx"), QDate(2025, 1, 1));
    ASSERT_TRUE(day && day->size() == 1);
    EXPECT_EQ(historyTable(*day)[0].time, "00:00:00");
    EXPECT_EQ(historyTable(*day)[0].value, "2");
}

// A 30-byte file is one 24-byte record plus 6 stray bytes. The writer cuts the 6 before appending,
// so the reader finds two whole records. The first, at 45418.25, reads back as 06:00:00.
TEST_F(History, TornRecordIsCutBeforeTheNextOne) {
    // A crash left one record and 6 bytes of the next.
    QByteArray torn(30, '\0');
    const double when = 45418.25, value = 7;
    std::memcpy(torn.data(), &when, 8);
    std::memcpy(torn.data() + 8, &value, 8);
    torn[16] = 1;
    writeBytes(project("history/2024/05/06/P1.dtx"), torn);
    h().WriteHistory(QStringLiteral("P1"), 1, 2.5);
    flush();
    const auto day = readHistoryDay(project("history/2024/05/06/P1.dtx"), QDate(2024, 5, 6));
    ASSERT_TRUE(day);
    const auto rows = historyTable(*day);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time + " " + rows[0].value, "06:00:00 7");
    EXPECT_EQ(rows[1].time + " " + rows[1].value, "07:08:09 2.5");
    EXPECT_EQ(log.filter("torn record of 6 bytes cut off").size(), 1);
}

// A name with a slash, a backslash or ".." is refused before any folder is made. Each of the four
// names gets its own log line.
TEST_F(History, NamesThatLeaveTheFolderWriteNothingAndAreLogged) {
    for (const char* name : {"../P1", "a/b", "a\\b", ".."})
        h().WriteHistory(QString::fromUtf8(name), 1, 1);
    flush();
    EXPECT_FALSE(QFileInfo::exists(project("history")));
    EXPECT_FALSE(QFileInfo::exists(project("P1.dtx")));
    EXPECT_EQ(log.filter("name would leave its folder").size(), 4);
}

// A plain file named "history" blocks creation of the folder, so all three writes fail. Only the
// first failure is logged, but the failure total counts all three.
TEST_F(History, UnwritableFolderIsLoggedOnceThenCounted) {
    writeBytes(project("history"), "a file where the folder should be");
    for (int i = 0; i < 3; ++i) {
        h().WriteHistory(QStringLiteral("P1"), 1, i);
        flush();
    }
    EXPECT_EQ(log.filter("archive write failed: ").size(), 1);
    EXPECT_EQ(archives->files().failures().total(), 3);
}

// Each journal line is the time, the object name, the variable name and an event text. "1" and
// "-1" give "Включение " and "False" gives "Отключение ", while "2" adds nothing. A given text is
// used as written, and a free event (index 0) has only the time and its text. text() shows each
// line end as "|".
TEST_F(History, JournalLinesOfVariableAndFreeEvents) {
    const int q = addVar(QStringLiteral("Q1"), QString(), QStringLiteral("Выключатель"));
    ws.vars().perem(q).Obj_Rus_Name = QStringLiteral("ПС-1");
    const int p = addVar(QStringLiteral("P2"));
    ws.vars().perem(p).Obj_Rus_Name = QStringLiteral("ПС-2");
    h().writeJournal(q, QString(), false, QStringLiteral("1"));
    h().writeJournal(q, QString(), false, QStringLiteral("False"));
    h().writeJournal(q, QString(), false, QStringLiteral("2"));
    h().writeJournal(q, QStringLiteral("Команда Включить"), false, QString());
    h().writeJournal(p, QString(), false, QStringLiteral("-1"));
    h().writeJournal(0, QStringLiteral("Авария насоса"), true, QString());
    flush();
    EXPECT_EQ(text(project("history/2024/05/06/reg.txt")),
              "07:08:09 ПС-1 Выключатель Включение |07:08:09 ПС-1 Выключатель Отключение |"
              "07:08:09 ПС-1 Выключатель|07:08:09 ПС-1 Выключатель Команда Включить|"
              "07:08:09 ПС-2 P2 Включение |07:08:09 Авария насоса|");
}

// The old last line has no line end, so one is added before the new line and the two lines do not
// run together.
TEST_F(History, JournalLineAfterATornLineStartsOnALineOfItsOwn) {
    writeBytes(project("history/2024/05/06/reg.txt"), "07:00:00 \xCE\xE1\xF0\xFB\xE2"); // cut off in a crash
    h().writeJournal(0, QStringLiteral("Следующее"), true, QString());
    flush();
    EXPECT_EQ(bytes(project("history/2024/05/06/reg.txt")),
              QByteArray("07:00:00 \xCE\xE1\xF0\xFB\xE2\r\n"
                         "07:08:09 \xD1\xEB\xE5\xE4\xF3\xFE\xF9\xE5\xE5\r\n"));
}

// With Arch_Izmen and Arch_Ghurnal set, ProcessChange writes one history record and one journal
// line. U1 has no object name, so the line has two spaces after the time.
TEST_F(History, PropagationRecordsArchivedVariables) {
    const int i = addVar(QStringLiteral("U1"), QStringLiteral("0"));
    ws.vars().perem(i).Arch_Izmen = 1;
    ws.vars().perem(i).Arch_Ghurnal = 1;
    ws.vars().perem(i).Value = QStringLiteral("1");
    ws.ProcessChange(QStringLiteral("U1"), i, QStringLiteral("1"), QStringLiteral("0"), QString());
    flush();
    EXPECT_EQ(bytes(project("history/2024/05/06/U1.dtx")).size(), 24);
    EXPECT_EQ(text(project("history/2024/05/06/reg.txt")), "07:08:09  U1 Включение |");
}

// --- the interval archive

struct Tick {
    int h, m, s, ms;
};

// A and B are marked Arch_Interval and C is not, so archive lines hold A and B only. The header
// names A by its third addVar argument, "Ток".
class IntervalArchive : public History {
protected:
    void SetUp() override {
        History::SetUp();
        const int a = addVar(QStringLiteral("A"), QStringLiteral("1.5"), QStringLiteral("Ток"));
        const int b = addVar(QStringLiteral("B"), QStringLiteral("7"));
        addVar(QStringLiteral("C"), QStringLiteral("9"));
        ws.vars().perem(a).Arch_Interval = 1;
        ws.vars().perem(b).Arch_Interval = 1;
    }
    // run sets the unit (0 seconds and 1 minutes, per the test names) and the step, feeds each
    // tick on 2024-05-06 and returns archiv.txt.
    QString run(int unit, int n, const std::vector<Tick>& ticks) {
        ws.project().Archive.IntervalUnit = unit;
        ws.project().Archive.IntervalValue = n;
        for (const Tick& t : ticks)
            h().intervalTick(QDateTime(QDate(2024, 5, 6), QTime(t.h, t.m, t.s, t.ms)));
        flush();
        return text(project("history/2024/05/06/archiv.txt"));
    }
};

TEST_F(IntervalArchive, TenSecondsWriteEachMatchingSecondOnceAlsoWhenATickSkippedIt) {
    std::vector<Tick> ticks;
    for (int s = 58; s <= 92; ++s)
        if (s != 70) ticks.push_back({10, s / 60, s % 60, s == 71 ? 20 : 950});
    // The missed 10:01:10 slot is written once at the next tick, stamped 10:01:11. Slots 10:01:20
    // and 10:01:30 are written once each even though every tick is at .950.
    EXPECT_EQ(run(0, 10, ticks),
              "\"Ток\",\"B\",|10:01:00;1.5;7;|10:01:11;1.5;7;|10:01:20;1.5;7;|10:01:30;1.5;7;|");
}

// 200 one-second ticks run from 10:08:50 (s = 0, (0 + 50) / 60 = 0) to 10:12:09 (s = 199, 249 / 60
// = 4). The only ten-minute boundary in that span is 10:10:00, so one line is written.
TEST_F(IntervalArchive, TenMinutesWriteOneLinePerMatchingMinute) {
    std::vector<Tick> ticks;
    for (int s = 0; s < 200; ++s)
        ticks.push_back({10, 8 + (s + 50) / 60 % 60, (s + 50) % 60, 400});
    EXPECT_EQ(run(1, 10, ticks), "\"Ток\",\"B\",|10:10:00;1.5;7;|");
}

// Neither 10:00:05 nor 11:00:05 is due, and the slots skipped during the hour-long gap are not
// written. Only 11:00:10 gives a line.
TEST_F(IntervalArchive, FirstTickOrATickAfterAGapWritesOnlyADueSlot) {
    EXPECT_EQ(run(0, 10, {{10, 0, 5, 0}, {11, 0, 5, 0}, {11, 0, 10, 0}}), "\"Ток\",\"B\",|11:00:10;1.5;7;|");
}

// --- reading a day back

TEST(HistoryRead, ReaderSkipsNaNTimesOutsideTheDayAndATornTail) {
    // add builds 24-byte records laid out as the writer's. Five records and a 4-byte torn tail are
    // written; the NaN value and the records dated outside 2024-05-06 are dropped, leaving the
    // values 1 and 5.
    QTemporaryDir d;
    const QString path = d.filePath("x.dtx");
    QByteArray b;
    auto add = [&b](double when, double value) {
        char r[24] = {};
        std::memcpy(r, &when, 8);
        std::memcpy(r + 8, &value, 8);
        r[16] = 1;
        b.append(r, 24);
    };
    add(45418.5, 1);
    add(45418.6, std::nan(""));
    add(45419.2, 3); // the next day
    add(45417.9, 4); // the day before
    add(45418.75, 5);
    b.append("torn", 4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
    f.close();
    qsizetype inFile = 0;
    const auto day = readHistoryDay(path, QDate(2024, 5, 6), &inFile);
    ASSERT_TRUE(day);
    // inFile counts whole records in the file, 5, including those dropped and excluding the torn
    // tail.
    EXPECT_EQ(inFile, 5);
    std::vector<double> values;
    for (const auto& r : *day)
        values.push_back(r.value);
    EXPECT_EQ(values, (std::vector<double>{1, 5}));
    // A missing file gives an empty result instead of an empty day.
    EXPECT_FALSE(readHistoryDay(d.filePath("none.dtx"), QDate(2024, 5, 6)));
}

TEST(HistoryRead, ChartThinsToAbout6000PointsAndKeepsTheWindow) {
    // records(n) spreads n records evenly over day 45418 at interval midpoints, with value i.
    auto records = [](int n) {
        std::vector<HistoryRecord> r;
        for (int i = 0; i < n; ++i)
            r.push_back({45418.0 + (i + 0.5) / n, double(i), true});
        return r;
    };
    const QDateTime later(QDate(2024, 5, 7), QTime(12, 0));
    const auto r12000 = records(12000);
    // 12000 records thin to 6000 by keeping every second one, so the first point kept is the
    // record with value 1.
    EXPECT_EQ(historySeries(r12000, 12000, QDate(2024, 5, 6), 0, later).size(), 6000u);
    EXPECT_EQ(historySeries(r12000, 12000, QDate(2024, 5, 6), 0, later)[0].y(), 1.0); // position 2
    const auto r5999 = records(5999);
    EXPECT_EQ(historySeries(r5999, 5999, QDate(2024, 5, 6), 0, later).size(), 5999u);
    // One hour of a past day is its last hour; of today the hour before now.
    EXPECT_EQ(historySeries(r5999, 5999, QDate(2024, 5, 6), 3600000, later).size(), 250u);
    const QDateTime noon(QDate(2024, 5, 6), QTime(12, 0));
    const auto hour = historySeries(r5999, 5999, QDate(2024, 5, 6), 3600000, noon);
    // At noon of the same day the window starts at 11:00. (i + 0.5) / 5999 ≥ 11 / 24 first holds
    // at i = 2750, and every record up to i = 5998 is kept, which is 3249 points.
    EXPECT_EQ(hour.size(), 3249u); // from 11:00 on, also what lies after now
    EXPECT_EQ(hour.front().y(), 2750.0);
}

// A disk that fills up mid-record: the file keeps its whole records only, so
// the next record lands on its own boundary.
TEST(AppendPoolFailures, AShortWriteIsCutBackToTheLastWholeRecord) {
    // After 48 bytes the file size limit is lowered to 78, so only 30 of the next 72 bytes fit.
    // SIGXFSZ is ignored so the write returns short instead of ending the process. The pool cuts
    // the file back to 48, the last 24-byte boundary, and logs it. The 'c' record added after the
    // limits are restored is written when the pool goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.dtx"));
    QStringList lines;
    FailureLog failures([&](const QString& l) { lines << l; });
    {
        AppendPool pool(failures);
        pool.append(path, AppendPool::Kind::Records24, QByteArray(48, 'a'));
        pool.flush();
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 78;
        setrlimit(RLIMIT_FSIZE, &small);
        pool.append(path, AppendPool::Kind::Records24, QByteArray(72, 'b'));
        pool.flush();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        pool.append(path, AppendPool::Kind::Records24, QByteArray(24, 'c'));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(48, 'a') + QByteArray(24, 'c'));
    EXPECT_EQ(lines, QStringList{QStringLiteral("archive write failed: ") + path +
                                 QStringLiteral(": short write (30 of 72 bytes), cut back")});
}

TEST(AppendPoolFailures, RepeatsAreCountedAndSummedUpOnceAMinute) {
    QStringList lines;
    qint64 now = 1000;
    // The second argument injects the clock in milliseconds. The first failure of each path is
    // logged, while the repeat for a.dtx within the minute and the one at 61000 are only counted.
    // Once 60 s have passed, one summary line reports those 2, and total() counts all 4.
    FailureLog failures([&](const QString& l) { lines << l; }, [&] { return now; });
    failures.failed(QStringLiteral("/h/a.dtx"), QStringLiteral("No space left on device"));
    failures.failed(QStringLiteral("/h/b.dtx"), QStringLiteral("No space left on device"));
    failures.failed(QStringLiteral("/h/a.dtx"), QStringLiteral("No space left on device"));
    now = 61000;
    failures.failed(QStringLiteral("/h/a.dtx"), QStringLiteral("No space left on device"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("archive write failed: /h/a.dtx: No space left on device"),
                                  QStringLiteral("archive write failed: /h/b.dtx: No space left on device"),
                                  QStringLiteral("archive write failed 2 more times in the last minute")}));
    EXPECT_EQ(failures.total(), 4);
}

} // namespace
} // namespace kordan::test
