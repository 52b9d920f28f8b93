/*
 * Tests reading and writing the project file against a hand-written fixture. openProject fills a
 * Project and returns a ProjectReadReport that says whether the file opened, where reading stopped
 * and from which section the file ran out; saveProject writes the project back. Most tests build
 * variants of the fixture by cutting it at a line, replacing one line or splicing in lines, then
 * check the report and which fields were kept, corrected or left at their defaults. Later tests
 * cover scheme naming on save, line breaks in texts, table limits, a save that fails part way, DDE
 * sources, and the check and resave tools run as processes.
 */
#include "common/cp1251.h"
#include "model/projectfile.h"
#include "model/schemes/schemefile.h"
#include "model/unservedsources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace kordan;

namespace {

// Every line number used in the tests below (14, 17, 35, 49, 95, 148, 161, 279, 280, 300 and
// others) refers to this fixture's layout, so editing the fixture means updating those numbers.
const QString kFull = QStringLiteral(KORDAN_SOURCE_DIR "/tests/core/data/full.kpr");

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives empty bytes, so a byte comparison against it fails instead of
    // aborting the test.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& b) {
    QFile f(path);
    // ASSERT in a void helper only returns from the helper; the calling test carries on with the
    // file unwritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// The fixture as a list of lines (cp1251 bytes without line ends).
QList<QByteArray> fullLines() {
    // Assumes every line ends in CRLF. Splitting on LF leaves an empty last piece, which is
    // dropped here, and a CR at the end of each line, which is chopped below.
    QList<QByteArray> l = readBytes(kFull).split('\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    for (QByteArray& s : l)
        s.chop(1); // CR
    return l;
}

QByteArray joinLines(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Fixture with line n (1-based) replaced.
QByteArray fullWithLine(int n, const QString& text) {
    QList<QByteArray> l = fullLines();
    // n is 1-based: fullWithLine(148, "300") replaces list element 147. The text is converted to
    // cp1251, as the file stores it.
    l[n - 1] = toCp1251(text);
    return joinLines(l);
}

class ProjectFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString tmp(const QString& name) const { return dir.filePath(name); }
    // Each variant is written to a real file and opened through the same path as a project on
    // disk; calls with the same name overwrite that file.
    ProjectReadReport openBytes(Project& p, const QByteArray& bytes, const QString& name = "t.kpr") {
        writeBytes(tmp(name), bytes);
        return openProject(p, tmp(name));
    }
};

} // namespace

// Every section of a hand-written project: values as the layout places them,
// and the bytes written back identical to the file.
TEST_F(ProjectFileTest, FullProjectReadsEveryValueAndWritesSameBytes) {
    Project p;
    const ProjectReadReport rep = openProject(p, kFull);
    ASSERT_TRUE(rep.opened) << rep.error.toStdString();
    // The stop line is streamed on failure so a layout change shows exactly where reading broke.
    EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString() << " line " << rep.stopLine;
    // Zero means the file reached its last section, with nothing filled in from defaults.
    EXPECT_EQ(rep.missingFromSection, 0);
    EXPECT_EQ(p.fileName, kFull);

    EXPECT_EQ(p.schemes, QStringList({"Подстанция.shm", "feeder2.shm"}));
    ASSERT_EQ(p.Timers.size(), 2u);
    EXPECT_EQ(p.Timers[0].Name, "Gl_Timer1");
    EXPECT_EQ(p.Timers[0].Interval, 5000);
    EXPECT_EQ(p.Timers[0].Script, "\"Значение(Ток_A) = 5\",Звук");
    EXPECT_EQ(p.Timers[1].Interval, 0);
    EXPECT_EQ(p.StartupScript, "\"Запуск := 1\",Готово");
    EXPECT_EQ(p.Archive.FileName, "arch_day");
    EXPECT_EQ(p.Archive.List, QStringList({"Ток_A", "Напряжение B", "P3"}));
    EXPECT_EQ(p.Archive.Interval, 15000);

    ASSERT_EQ(p.Poller.Devices.size(), 2u);
    const SimplePollerDevice& d1 = p.Poller.Devices[0];
    EXPECT_EQ(d1.Name, "Ячейка 1");
    EXPECT_EQ(d1.Pr.Port, "\\\\.\\COM3");
    EXPECT_EQ(d1.Pr.Parity, "E");
    EXPECT_EQ(d1.Pr.BaudRate, 9600);
    EXPECT_EQ(d1.Pr.StopBits, 1);
    EXPECT_EQ(d1.Pr.UnitAddress, 17);
    EXPECT_EQ(d1.Pr.DiCount, 120);
    EXPECT_EQ(d1.Pr.HrStart, 10);
    EXPECT_EQ(d1.Pr.CoilCount, 64);
    // switches are written third, first, second
    EXPECT_TRUE(d1.Pr.CoilOn);
    EXPECT_FALSE(d1.Pr.DiOn);
    EXPECT_TRUE(d1.Pr.HrOn);
    EXPECT_EQ(d1.Pr.Timeout, 250);
    EXPECT_FALSE(p.Poller.Devices[1].Pr.CoilOn);
    EXPECT_TRUE(p.Poller.Devices[1].Pr.DiOn);
    ASSERT_EQ(p.Poller.Meters.size(), 1u);
    EXPECT_EQ(p.Poller.Meters[0].Name, "ЦЭ6850 №1");
    EXPECT_EQ(p.Poller.Meters[0].Address, "009123456");

    ASSERT_EQ(p.vars.PeremCount(), 3);
    const Tx2& v1 = p.vars.perem(1);
    EXPECT_EQ(v1.Left, -5);
    EXPECT_EQ(v1.Right, 180);
    EXPECT_EQ(v1.Top, 40);
    EXPECT_EQ(v1.Bottom, 58);
    EXPECT_EQ(v1.Out_Kind, 11);
    EXPECT_EQ(v1.Position, 3);
    EXPECT_EQ(v1.Node_Begin, 5);
    EXPECT_EQ(v1.Node_End, 9);
    EXPECT_EQ(v1.Reserved_Ints, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_DOUBLE_EQ(v1.Reserved_Reals[0], 12.5);
    EXPECT_DOUBLE_EQ(v1.Reserved_Reals[1], -0.035);
    EXPECT_EQ(v1.Value, "12.5");
    EXPECT_EQ(v1.Visible, 1);
    EXPECT_EQ(v1.Font.Color, 255);
    EXPECT_EQ(v1.Font.Size, 10);
    EXPECT_EQ(v1.Font.Name, "Arial Cyr");
    EXPECT_EQ(v1.Font.Style, 0);
    EXPECT_EQ(v1.Line_No, 7);
    EXPECT_EQ(v1.slot, Slot_File);
    EXPECT_EQ(v1.Path, "C:\\data\\values.txt");
    EXPECT_EQ(v1.Perem, "Ток_A");
    EXPECT_EQ(v1.Reserved_Texts, (std::array<QString, 3>{"r1", "", "резерв"}));
    EXPECT_EQ(v1.Script, "\"Если Ток_A > 100 то\",Тревога");
    EXPECT_EQ(v1.Rus_name, "Ток фазы А");
    EXPECT_EQ(v1.Obj_Rus_Name, "ТП-1");
    EXPECT_EQ(v1.Obj_Eng_Name, "TP1");
    EXPECT_EQ(v1.Reg_Name, "Журнал1");
    EXPECT_EQ(v1.Diskr, 1);
    EXPECT_EQ(v1.Arch_Ghurnal, 1);
    EXPECT_EQ(v1.Arch_Izmen, 0);
    EXPECT_EQ(v1.Arch_Interval, 1);
    const Tx2& v2 = p.vars.perem(2);
    EXPECT_EQ(v2.slot, Slot_OPC);
    EXPECT_EQ(v2.AppName, "OPC1");
    EXPECT_EQ(v2.TopicName, "Channel1.Device1.Tag1");
    EXPECT_EQ(v2.ItemName, "x*2");
    EXPECT_EQ(v2.Path, "SCADA-PC");
    EXPECT_EQ(v2.Reserved_Ints2, (std::array<int32_t, 2>{5, -6}));
    const Tx2& v3 = p.vars.perem(3);
    EXPECT_EQ(v3.Perem, "Мощность");
    EXPECT_EQ(v3.Font.Style, 5);
    // The largest int32 and -1e300 check that extreme values survive both the read and the exact
    // write-back at the end.
    EXPECT_EQ(v3.Reserved_Ints[5], 2147483647);
    EXPECT_DOUBLE_EQ(v3.Reserved_Reals[0], -1e300);

    EXPECT_EQ(p.Switching.StateCounters, (std::array<int32_t, 2>{3, 7}));
    EXPECT_EQ(p.ExcelInterval, 60000);
    EXPECT_EQ(p.Switching.LogFileName, "C:\\logs\\switch.txt");
    ASSERT_EQ(p.TrendChannels.size(), 2u);
    EXPECT_EQ(p.TrendChannels[1].Name, "Мощность");
    EXPECT_EQ(p.TrendChannels[0].Shown, 1);
    EXPECT_DOUBLE_EQ(p.TrendChannels[1].LastValue, -2000);

    ASSERT_EQ(p.OpcServers.size(), 1u);
    EXPECT_EQ(p.OpcServers[0].ObjectName, "OPC1");
    EXPECT_EQ(p.OpcServers[0].ComputerName, "SCADA-PC");
    EXPECT_EQ(p.OpcServers[0].UpdateRate, 1000);
    EXPECT_EQ(p.OpcServers[0].ProgID, "Kepware.KEPServerEX.V6");

    ASSERT_EQ(p.Alarms.size(), 2u);
    const TAlarm_Type& a1 = p.Alarms[0];
    EXPECT_EQ(a1.Name, "Перегрузка");
    EXPECT_EQ(a1.Message, "Ток выше нормы");
    EXPECT_EQ(a1.Condition, "Ток_A>100");
    EXPECT_EQ(a1.Priority, 5);
    EXPECT_EQ(a1.WaveFile, "Sounds\\alarm.wav");
    EXPECT_EQ(a1.BackColor, 255);
    EXPECT_EQ(a1.FontColor, 16777215);
    EXPECT_EQ(a1.UseStyle, 1);
    EXPECT_EQ(a1.ClearMessage, "Ток в норме");
    EXPECT_EQ(a1.Journal, 1);
    EXPECT_EQ(p.Alarms[1].Reserved, 7);
    EXPECT_EQ(p.Alarms[1].Journal, 0);

    const ModbusSlaveConfig& sl = p.Slave;
    EXPECT_EQ(sl.Port, "COM2");
    EXPECT_EQ(sl.Baud, "19200");
    EXPECT_EQ(sl.Parity, "Even");
    EXPECT_EQ(sl.Address, 17);
    EXPECT_TRUE(sl.SlaveSwitch);
    EXPECT_FALSE(sl.RtuOn);
    EXPECT_TRUE(sl.TcpOn);
    EXPECT_EQ(sl.TcpPort, 502);
    ASSERT_EQ(sl.Coils.size(), 1u);
    ASSERT_EQ(sl.DiscreteInputs.size(), 2u);
    ASSERT_EQ(sl.Registers.size(), 2u);
    EXPECT_EQ(sl.DiscreteInputs[1].VarName, "Мощность");
    EXPECT_EQ(sl.DiscreteInputs[1].Address, 11);
    EXPECT_EQ(sl.DiscreteInputs[0].CommandAddress, 2001);
    EXPECT_EQ(sl.DiscreteInputs[0].InfoType, 3);
    EXPECT_EQ(sl.DiscreteInputs[0].InverseName, "Мощность");
    EXPECT_EQ(sl.Registers[1].Address, 102);
    EXPECT_EQ(sl.Registers[1].Format, 6);
    EXPECT_TRUE(sl.AllowedOnly);
    ASSERT_EQ(sl.AllowedAddresses.size(), 2u);
    EXPECT_EQ(sl.AllowedAddresses[0].Comment, "АРМ диспетчера");

    ASSERT_EQ(p.Navigation.size(), 2u);
    EXPECT_EQ(p.Navigation[0].EnteredName, "ТП-1");
    EXPECT_EQ(p.Navigation[0].SchemeName, "Подстанция");
    EXPECT_EQ(p.ProcessingInterval, 2000);
    EXPECT_EQ(p.Users.EditPasswordHash, "5f933566e6a228758725650790720349");
    EXPECT_TRUE(p.Iec104.On);
    EXPECT_EQ(p.Iec104.Port, 2404);
    ASSERT_EQ(p.Users.Users.size(), 2u);
    EXPECT_EQ(p.Users.Users[0].FullName, "Иванов И.И.");
    EXPECT_EQ(p.Users.Users[0].Position, "Диспетчер");
    EXPECT_EQ(p.Users.Users[1].Reserved, 3);
    EXPECT_TRUE(p.AlarmWindow.ShowAtStart);
    EXPECT_EQ(p.AlarmWindow.Width, 640);
    EXPECT_EQ(p.AlarmWindow.Top, 40);
    EXPECT_TRUE(p.Users.ControlRequiresOperator);
    EXPECT_TRUE(p.Dmz.On);
    EXPECT_EQ(p.Dmz.Port, 30001);
    EXPECT_EQ(p.Dmz.SlaveIp, "192.168.1.20");

    const ModbusMasterConfig& mm = p.ModbusMaster;
    ASSERT_EQ(mm.Devices.size(), 2u);
    const TModBus_dev& m1 = mm.Devices[0];
    EXPECT_EQ(m1.Name, "Счетчик_1");
    EXPECT_EQ(m1.Port, "\\\\.\\COM5");
    EXPECT_EQ(m1.Parity, "E");
    EXPECT_EQ(m1.UnitAddress, 3);
    EXPECT_EQ(m1.RegisterTotal, 130);
    ASSERT_EQ(m1.Groups.size(), 2u);
    EXPECT_EQ(m1.Groups[0].Name, "REG1");
    EXPECT_EQ(m1.Groups[0].RegType, 4);
    EXPECT_EQ(m1.Groups[0].Format, 5);
    EXPECT_EQ(m1.Groups[1].Count, 120);
    EXPECT_EQ(m1.Phone.Number, "+79001234567");
    EXPECT_EQ(m1.TcpPort, 502);
    const TModBus_dev& m2 = mm.Devices[1];
    EXPECT_EQ(m2.Legacy1, 1);
    EXPECT_EQ(m2.Legacy2, 2);
    EXPECT_EQ(m2.BaudRate, 115200);
    EXPECT_EQ(m2.TrueValue, 65280);
    EXPECT_EQ(m2.Protocol, 1);
    EXPECT_EQ(m2.IpAddress, "10.0.0.7");
    EXPECT_EQ(m2.DeviceType, 1);
    EXPECT_EQ(m2.ChannelArrays[1], "Массив2");
    EXPECT_EQ(mm.ResponseTimeout, 1500);
    EXPECT_EQ(mm.Retries, 3);

    ASSERT_EQ(p.GsmModems.size(), 1u);
    const TGSMmodem& g = p.GsmModems[0];
    EXPECT_EQ(g.Port, "\\\\.\\COM5");
    EXPECT_EQ(g.GatewayPort, 2);
    EXPECT_EQ(g.Phone, "+79007654321");
    EXPECT_TRUE(g.DisconnectAfterPoll);
    EXPECT_EQ(g.DialAttempts, 3);
    EXPECT_EQ(g.AttemptInterval, 30);
    EXPECT_EQ(g.GatewaySpeed, 6);
    EXPECT_FALSE(g.ExchangeType);
    EXPECT_EQ(g.PacketSkipTimeout, 600);
    EXPECT_EQ(g.PacketEndPause, 4);
    EXPECT_EQ(g.CollectionInterval, 15);
    EXPECT_EQ(g.InitString, "71,0,1");
    EXPECT_EQ(g.ResponseTimeout, 400);
    EXPECT_TRUE(g.CallSeveral);

    EXPECT_TRUE(p.TempFilesForDb);
    EXPECT_TRUE(p.Web.On);
    EXPECT_EQ(p.Web.Port, 8080);
    EXPECT_EQ(p.Archive.IntervalUnit, 1);
    EXPECT_EQ(p.Archive.IntervalValue, 15);
    EXPECT_EQ(p.Iec104.W, 10);
    EXPECT_EQ(p.Iec104.K, 20);
    EXPECT_EQ(p.Archive.TimeFormat, "hh:nn:ss.zzz");
    EXPECT_EQ(p.Archive.Reserved, "резерв");
    EXPECT_TRUE(p.HideToTray);
    EXPECT_TRUE(p.Iec104.SinglePointsWithoutTime);

    ASSERT_EQ(p.vars.ArrayCount(), 2);
    EXPECT_EQ(p.vars.array(1).Arr_Caption, "Суточный график");
    EXPECT_EQ(p.vars.array(1).Arr_Length, 96);
    EXPECT_EQ(p.vars.array(2).Arr_Length, 20000);
    ASSERT_EQ(p.Reports.size(), 1u);
    const T_reports& r = p.Reports[0];
    EXPECT_EQ(r.Name, "Отчет_смены");
    EXPECT_EQ(r.ColCount, 2);
    EXPECT_EQ(r.RowCount, 3);
    EXPECT_EQ(r.Template, "shablon.xlt");
    EXPECT_EQ(r.Cells[1][1], "time");
    EXPECT_EQ(r.Cells[1][3], "P2");
    EXPECT_EQ(r.Cells[2][2], "Мощность");

    // Byte equality covers the formatting, order and cp1251 encoding of every field in one check;
    // any change to how one value is written makes it fail.
    ASSERT_TRUE(saveProject(p, tmp("out.kpr")));
    EXPECT_EQ(readBytes(tmp("out.kpr")), readBytes(kFull));
}

// An older file ends early: the missing sections read as zeros and empty
// texts, with the corrections that apply to zeros.
TEST_F(ProjectFileTest, OlderFileEndingAtSectionBoundaries) {
    const QList<QByteArray> all = fullLines();
    // Each firstMissingLine is where a section begins in the fixture, so cutting just before it
    // leaves a file that ends exactly at a section boundary; {1, 1} is an empty file.
    struct Case {
        int firstMissingLine; // first line of the first missing section
        int section;
    } cases[] = {{1, 1}, {138, 15}, {148, 18}, {270, 29}, {316, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Project p;
        const ProjectReadReport rep = openBytes(p, joinLines(all.mid(0, c.firstMissingLine - 1)));
        ASSERT_TRUE(rep.opened);
        EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString();
        EXPECT_EQ(rep.missingFromSection, c.section);
        // The three variables are in section 7, so the file cut at section 1 has none and every
        // later cut keeps all three.
        EXPECT_EQ(p.vars.PeremCount(), c.section > 7 ? 3 : 0);
        if (c.section == 15) {
            EXPECT_EQ(p.Slave.Registers.size(), 2u);
            EXPECT_EQ(p.vars.perem(1).Rus_name, "");
            EXPECT_EQ(p.Slave.TcpPort, 0);
        }
        if (c.section <= 18) {
            EXPECT_EQ(p.ProcessingInterval, 1000); // 0 is below 500
            EXPECT_EQ(p.Navigation.size(), c.section == 18 ? 2u : 0u);
        }
        if (c.section <= 29) {
            EXPECT_FALSE(p.TempFilesForDb);
            EXPECT_EQ(p.Web.Port, 0);
            // W and K read as zero are corrected to 8 and 12, the same values ReadCorrections
            // checks.
            EXPECT_EQ(p.Iec104.W, 8);
            EXPECT_EQ(p.Iec104.K, 12);
            EXPECT_EQ(p.vars.ArrayCount(), 0);
            EXPECT_EQ(p.Archive.TimeFormat, "");
        }
        if (c.section == 29) {
            EXPECT_EQ(p.ModbusMaster.Retries, 3);
            ASSERT_EQ(p.Alarms.size(), 2u);
            EXPECT_EQ(p.Alarms[0].ClearMessage, "");
            EXPECT_EQ(p.Slave.DiscreteInputs[0].InfoType, 0);
        }
        if (c.section == 39) {
            EXPECT_EQ(p.Reports.size(), 1u);
            ASSERT_EQ(p.ModbusMaster.Devices.size(), 2u);
            EXPECT_EQ(p.ModbusMaster.Devices[1].DeviceType, 0);
            EXPECT_EQ(p.ModbusMaster.Devices[1].ChannelArrays[0], "");
        }
    }
}

// Reading stops at a malformed value and keeps what was read before it.
TEST_F(ProjectFileTest, MalformedValueStopsReadingAndKeepsWhatWasRead) {
    {
        Project p; // the processing interval
        const ProjectReadReport rep = openBytes(p, fullWithLine(148, "2x00"));
        ASSERT_TRUE(rep.opened);
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_EQ(rep.stopLine, 148);
        EXPECT_EQ(rep.stopSectionNumber, 18);
        EXPECT_EQ(rep.stopSection, projectSectionName(18));
        EXPECT_TRUE(rep.error.contains("2x00"));
        EXPECT_EQ(p.vars.PeremCount(), 3);
        EXPECT_EQ(p.vars.perem(3).Rus_name, "Активная мощность");
        EXPECT_EQ(p.Navigation.size(), 2u);
        EXPECT_EQ(p.Users.EditPasswordHash, "");
        EXPECT_TRUE(p.Users.Users.empty());
        // The rejected value leaves the interval at 1000, the same value a zero is corrected to.
        EXPECT_EQ(p.ProcessingInterval, 1000);
    }
    {
        Project p; // a real of the second variable's first line
        const ProjectReadReport rep =
            openBytes(p, fullWithLine(49, "0  0  0  0  0 0 0 0 0 0 0 0 0 0  0.0E+0000  1,5  0.0"));
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_EQ(rep.stopLine, 49);
        EXPECT_EQ(rep.stopSectionNumber, 7);
        EXPECT_EQ(p.vars.PeremCount(), 1);
        EXPECT_EQ(p.vars.perem(1).Perem, "Ток_A");
        EXPECT_EQ(p.Poller.Devices.size(), 2u);
        EXPECT_TRUE(p.Alarms.empty());
    }
}

// Values the file does not keep as they stand.
TEST_F(ProjectFileTest, ReadCorrections) {
    // Each case replaces one fixture line and checks the corrected value. Intervals below 500
    // become 1000 and 500 is kept. W of 0 becomes 8; K of 1 becomes 12 while 2 is kept. Visible 2
    // becomes 0. "Com3:" and "Com9:" become device paths, while "COM3:" and "Com10:" stay as they
    // are. A non-numeric archive interval becomes 10000, and an array length of 40000 becomes
    // 20000.
    struct Case {
        int line;
        const char* text;
        std::function<void(const Project&)> check;
    } cases[] = {
        {148, "300", [](const Project& p) { EXPECT_EQ(p.ProcessingInterval, 1000); }},
        {148, "500", [](const Project& p) { EXPECT_EQ(p.ProcessingInterval, 500); }},
        {148, "499", [](const Project& p) { EXPECT_EQ(p.ProcessingInterval, 1000); }},
        {279, "0", [](const Project& p) { EXPECT_EQ(p.Iec104.W, 8); }},
        {280, "1", [](const Project& p) { EXPECT_EQ(p.Iec104.K, 12); }},
        {280, "2", [](const Project& p) { EXPECT_EQ(p.Iec104.K, 2); }},
        {35, "2", [](const Project& p) { EXPECT_EQ(p.vars.perem(1).Visible, 0); }},
        {17, "Com3:", [](const Project& p) { EXPECT_EQ(p.Poller.Devices[0].Pr.Port, "\\\\.\\COM3"); }},
        {17, "Com9:", [](const Project& p) { EXPECT_EQ(p.Poller.Devices[0].Pr.Port, "\\\\.\\COM9"); }},
        {17, "COM3:", [](const Project& p) { EXPECT_EQ(p.Poller.Devices[0].Pr.Port, "COM3:"); }},
        {17, "Com10:", [](const Project& p) { EXPECT_EQ(p.Poller.Devices[0].Pr.Port, "Com10:"); }},
        {14, "abc", [](const Project& p) { EXPECT_EQ(p.Archive.Interval, 10000); }},
        {300, "40000", [](const Project& p) { EXPECT_EQ(p.vars.array(1).Arr_Length, 20000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at line " + std::to_string(c.line));
        Project p;
        const ProjectReadReport rep = openBytes(p, fullWithLine(c.line, QString::fromUtf8(c.text)));
        // Reading goes on for every correction, even "abc" for the archive interval, unlike the
        // malformed interval in the test above.
        EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString();
        c.check(p);
    }
}

// Blanks and line ends before a number are skipped; a number ends at a blank.
TEST_F(ProjectFileTest, NumbersSkipBlanksAndLineEnds) {
    QList<QByteArray> l = fullLines();
    l[116 + 7 - 1] = "1 2 2"; // the three slave map counts on one line
    // Removing the two following count lines moves every later line up by two, which is why the
    // interval is replaced at 148 - 2.
    l.removeAt(116 + 8 - 1);
    l.removeAt(116 + 8 - 1);
    l[148 - 2 - 1] = "   2000   trailing words"; // processing interval, two lines earlier now
    Project p;
    const ProjectReadReport rep = openBytes(p, joinLines(l));
    EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString() << " line " << rep.stopLine;
    EXPECT_EQ(p.Slave.Registers.size(), 2u);
    EXPECT_EQ(p.ProcessingInterval, 2000);
    // Reports and the last device's arrays sit near the end of the file, so reading them correctly
    // shows that nothing after the edit went out of step.
    EXPECT_EQ(p.Reports.size(), 1u);
    EXPECT_EQ(p.ModbusMaster.Devices[1].ChannelArrays[0], "Arr1");
}

// Unnamed schemes are named after the project and their window position;
// ".kpr" is added to a name without it.
TEST_F(ProjectFileTest, SaveNamesSchemesAndAddsExtension) {
    Project p;
    // A full Windows path keeps only its file name, and named entries keep their names; the two
    // empty ones get generated names.
    p.schemes = {"", "Главная.shm", "", "C:\\Проекты\\other.shm"};
    EXPECT_EQ(schemeNamesForSave(p, "/data/station.kpr"),
              QStringList({"station3.shm", "Главная.shm", "station1.shm", "other.shm"}));
    // Saving under "station" writes station.kpr, and no file named plain "station" is created.
    ASSERT_TRUE(saveProject(p, tmp("station")));
    EXPECT_FALSE(QFile::exists(tmp("station")));
    Project q;
    const ProjectReadReport rep = openProject(q, tmp("station.kpr"));
    ASSERT_TRUE(rep.opened);
    EXPECT_EQ(q.schemes, QStringList({"station3.shm", "Главная.shm", "station1.shm", "other.shm"}));
    EXPECT_EQ(projectSavePath("a.kpr"), "a.kpr");
    // The extension check is case-sensitive, so "a.KPR" gets ".kpr" appended.
    EXPECT_EQ(projectSavePath("a.KPR"), "a.KPR.kpr");
}

// Run mode puts "1" and the file name in front of the recording list; a save
// leaves them out.
TEST_F(ProjectFileTest, SaveDropsRunModeHeadOfArchiveList) {
    Project p;
    // A list that starts with "1" loses its first two entries on save.
    p.Archive.List = {"1", "arch_day", "Ток_A", "P2"};
    ASSERT_TRUE(saveProject(p, tmp("a.kpr")));
    Project q;
    openProject(q, tmp("a.kpr"));
    EXPECT_EQ(q.Archive.List, QStringList({"Ток_A", "P2"}));
    // A "1" that is not first is an ordinary entry and is saved.
    p.Archive.List = {"Ток_A", "1"};
    ASSERT_TRUE(saveProject(p, tmp("a.kpr")));
    openProject(q, tmp("a.kpr"));
    EXPECT_EQ(q.Archive.List, QStringList({"Ток_A", "1"}));
}

// A line break inside a text would put the rest of the file out of step.
TEST_F(ProjectFileTest, LineBreaksInTextsAreWrittenAsBlanks) {
    Project p;
    openProject(p, kFull);
    // CRLF, a lone LF and a lone CR each become one blank, e.g. "a\r\nb" becomes "a b", not two
    // blanks.
    p.vars.perem(1).Value = "строка 1\r\nстрока 2\nстрока 3";
    p.vars.perem(2).Perem = "P\r2";
    p.Alarms[0].Message = "две\nстроки";
    p.vars.perem(3).Script = "\"a\r\nb\",c";
    ASSERT_TRUE(saveProject(p, tmp("b.kpr")));
    Project q;
    const ProjectReadReport rep = openProject(q, tmp("b.kpr"));
    EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString();
    EXPECT_EQ(rep.missingFromSection, 0);
    EXPECT_EQ(q.vars.perem(1).Value, "строка 1 строка 2 строка 3");
    EXPECT_EQ(q.vars.perem(2).Perem, "P 2");
    EXPECT_EQ(q.Alarms[0].Message, "две строки");
    EXPECT_EQ(q.vars.perem(3).Script, "\"a b\",c");
    // These sections come at the end of the file, so reading them shows that no text spilled onto
    // extra lines.
    EXPECT_EQ(q.Reports.size(), 1u);
    EXPECT_EQ(q.ModbusMaster.Devices[1].ChannelArrays[0], "Arr1");
}

// Opening replaces the project: the variable table is not doubled, and
// nothing of the previous project stays behind.
TEST_F(ProjectFileTest, OpeningTwiceReplacesEverything) {
    Project p;
    openProject(p, kFull);
    openProject(p, kFull);
    // Reopening clears the tables first: 3 variables and 2 arrays are the fixture's own counts,
    // not 6 and 4.
    EXPECT_EQ(p.vars.PeremCount(), 3);
    EXPECT_EQ(p.vars.ArrayCount(), 2);
    EXPECT_EQ(p.Alarms.size(), 2u);
    // A file holding only "0" ends after section 1, so section 2 is reported as the first missing
    // one and every table comes out empty.
    writeBytes(tmp("empty.kpr"), "0\r\n");
    const ProjectReadReport rep = openProject(p, tmp("empty.kpr"));
    EXPECT_EQ(rep.missingFromSection, 2);
    EXPECT_EQ(p.vars.PeremCount(), 0);
    EXPECT_TRUE(p.Alarms.empty());
    EXPECT_TRUE(p.Timers.empty());
    EXPECT_EQ(p.fileName, tmp("empty.kpr"));
}

TEST_F(ProjectFileTest, MissingFileIsNotOpened) {
    Project p;
    openProject(p, kFull);
    // A file that cannot be opened leaves the Project as it was, unlike a file that opens and then
    // stops early.
    const ProjectReadReport rep = openProject(p, tmp("none.kpr"));
    EXPECT_FALSE(rep.opened);
    EXPECT_FALSE(rep.error.isEmpty());
    EXPECT_EQ(p.vars.PeremCount(), 3); // the loaded project stays
}

// The table limits end the reading with an error naming the limit; what fits stays.
TEST_F(ProjectFileTest, TableLimitsStopReading) {
    {
        QByteArray b = "0\r\n0\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n12601\r\n";
        for (int i = 0; i < 12601; ++i)
            b += "0  0  0  0  0 0 0 0 0 0 0 0 0 0  0.00000000000000E+0000  0.00000000000000E+0000  "
                 "0.00000000000000E+0000\r\n1\r\n0\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n0  0  1\r\n\r\nV" +
                 QByteArray::number(i + 1) + "\r\n\r\n\r\n\r\n\r\n";
        Project p;
        const ProjectReadReport rep = openBytes(p, b);
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_TRUE(rep.error.contains("12600")) << rep.error.toStdString();
        EXPECT_EQ(rep.stopSectionNumber, 7);
        // The limit is 12600, so reading stops on the first line of variable 12601, at 10 + 12600
        // * 16 = 201610, and keeps every variable before it.
        EXPECT_EQ(rep.stopLine, 10 + 12600 * 16);
        EXPECT_EQ(p.vars.PeremCount(), 12600);
        EXPECT_EQ(p.vars.perem(12600).Perem, "V12600");
    }
    {
        QList<QByteArray> l = fullLines();
        // Each array entry is three lines: name, a blank line and the length.
        QList<QByteArray> arrays = {"101"};
        for (int i = 1; i <= 101; ++i)
            arrays += {"A" + QByteArray::number(i), "", "10"};
        l = l.mid(0, 296) + arrays + l.mid(303);
        Project p;
        const ProjectReadReport rep = openBytes(p, joinLines(l));
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_TRUE(rep.error.contains("100")) << rep.error.toStdString();
        // The limit is 100, so reading stops at the first line of array 101, 297 + 1 + 100 * 3 =
        // 598, and the reports after it are never reached.
        EXPECT_EQ(rep.stopLine, 297 + 1 + 100 * 3);
        EXPECT_EQ(p.vars.ArrayCount(), 100);
        EXPECT_TRUE(p.Reports.empty());
    }
    {
        Project p; // more users than the table holds
        // 71 is one above the limit of 70 named in the error.
        const ProjectReadReport rep = openBytes(p, fullWithLine(161, "71"));
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_TRUE(rep.error.contains("70"));
        EXPECT_EQ(rep.stopSectionNumber, 20);
    }
    {
        Project p; // a count far beyond the file is damage, not a reason to allocate
        // Two billion entries could never fit in the file, so reading stops in section 13 without
        // reserving memory for them, and the alarms stay empty.
        const ProjectReadReport rep = openBytes(p, fullWithLine(95, "2000000000"));
        EXPECT_TRUE(rep.stoppedEarly);
        EXPECT_EQ(rep.stopSectionNumber, 13);
        EXPECT_TRUE(p.Alarms.empty());
    }
}

// A save that cannot be completed leaves the previous file as it was.
TEST_F(ProjectFileTest, FailedSaveKeepsOldFile) {
    Project p;
    openProject(p, kFull);
    const QString target = tmp("keep.kpr");
    ASSERT_TRUE(saveProject(p, target));
    const QByteArray before = readBytes(target);
    // 2000 extra variables make sure the new file outgrows the 4096-byte limit set below, so the
    // write fails part way through.
    for (int i = 0; i < 2000; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("Переменная_%1").arg(i);
        p.vars.append(v);
    }
    // A file size limit stands in for a full disk.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = saveProject(p, target, &error);
    // The limit and the handler are restored right after the save, before any check, so later
    // tests do not write under the 4096-byte cap.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    // The earlier file is byte-for-byte intact after the failed save.
    EXPECT_EQ(readBytes(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"keep.kpr"})); // no temporary left

    // A missing folder is also reported as a failure with a message.
    EXPECT_FALSE(saveProject(p, tmp("no/such/folder/x.kpr"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// DDE is a Windows service: what a project binds to it is named, never silently left empty.
TEST_F(ProjectFileTest, DdeVariablesAndElementsAreNamedAsNotServed) {
    Project p;
    // Both variables carry the same service, topic and item, but only the DDE-slot one is listed.
    for (auto [name, slot] : {std::pair{"U_dde", Slot_DDE}, std::pair{"U_opc", Slot_OPC}}) {
        Tx2 v;
        v.Perem = QString::fromUtf8(name);
        v.slot = slot;
        v.AppName = "Excel";
        v.TopicName = QString::fromUtf8("Лист1");
        v.ItemName = "R1C1";
        p.vars.append(v);
    }
    auto s = std::make_unique<Scheme>();
    s->name = QString::fromUtf8("ТП-1");
    struct Element {
        const char* name;
        bool used;
        int kind, subtype, sourceType;
    };
    // Only a used discrete input fed by a DDE item (source type 2) asks for DDE.
    for (const Element& e : {Element{"QF1", true, 4, 1, 2}, Element{"QF2", false, 4, 1, 2},
                             Element{"QF3", true, 4, 2, 2}, Element{"QF4", true, 4, 1, 14}}) {
        DrawnElement d;
        d.name = e.name;
        d.used = e.used;
        d.kind = e.kind;
        d.subtype = e.subtype;
        d.sourceType = e.sourceType;
        s->elements.push_back(d);
    }
    // Once added, the scheme is reached through p.openSchemes at index 0, as the checks below do.
    addProjectScheme(p, std::move(s));
    // QF2 is unused, QF3 has subtype 2 and QF4 has source type 14, so only QF1 is named, together
    // with its scheme's name.
    EXPECT_EQ(ddeSources(p), (QStringList{QString::fromUtf8("variable U_dde (service Excel, topic Лист1, item R1C1)"),
                                          QString::fromUtf8("element QF1 on scheme ТП-1")}));
    // With the variable made a constant and QF1's source set to 0, nothing is left to report, so
    // the list comes back empty.
    p.vars.perem(1).slot = Slot_Constant;
    p.openSchemes.scheme(0).elements[0].sourceType = 0;
    EXPECT_EQ(ddeSources(p), QStringList());
}

// The command-line tools, run as processes.
TEST_F(ProjectFileTest, CheckAndResaveCommands) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    // argc and argv are locals that live as long as app, since both end with the test.
    QCoreApplication app(argc, argv);
    auto run = [](const QStringList& args, QString* out = nullptr) {
        QProcess pr;
        pr.start(QStringLiteral(KORDAN_BINARY), args);
        // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning void
        // and this lambda returns the exit code.
        EXPECT_TRUE(pr.waitForFinished(30000));
        if (out) *out = QString::fromUtf8(pr.readAllStandardOutput());
        return pr.exitCode();
    };
    QString out;
    // Each expected line matches the fixture, e.g. "register groups: 3" is two groups on the first
    // Modbus device plus one on the second.
    EXPECT_EQ(run({"check", kFull}, &out), 0);
    for (const char* s :
         {"Schemes: 2", "Variables: 3", "kind 2 (file): 1", "kind 14 (OPC): 1", "Script timers: 2",
          "Alarms: 2", "Users: 2", "Navigation entries: 2", "OPC server entries: 1", "Modbus devices: 2, register groups: 3",
          "GSM modems: 1", "Slave map rows: 5", "Reports: 1", "Value arrays: 2"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(s))) << s << "\n" << out.toStdString();
    // A complete file with no DDE use prints neither a stop notice nor a DDE section.
    EXPECT_FALSE(out.contains("stopped"));
    EXPECT_FALSE(out.contains("DDE"));

    Project dde;
    Tx2 v;
    v.Perem = "Level";
    v.slot = Slot_DDE;
    v.AppName = "Plc";
    v.TopicName = "T";
    v.ItemName = "I";
    dde.vars.append(v);
    ASSERT_TRUE(saveProject(dde, tmp("dde.kpr")));
    EXPECT_EQ(run({"check", tmp("dde.kpr")}, &out), 0);
    // Listing DDE sources does not change the exit status: a file read whole still exits 0.
    EXPECT_TRUE(out.contains("Not served on this platform (no DDE): 1\n  variable Level (service Plc, topic T, item I)\n"))
        << out.toStdString();

    writeBytes(tmp("bad.kpr"), fullWithLine(148, "2x00"));
    // What was read is shown, and the exit status says the file was not read whole.
    EXPECT_EQ(run({"check", tmp("bad.kpr")}, &out), 1);
    EXPECT_TRUE(out.contains("Reading stopped at line 148, section 18")) << out.toStdString();
    EXPECT_EQ(run({"check", tmp("missing.kpr")}), 1);
    writeBytes(tmp("text.kpr"), "just some text\r\n");
    // A missing file and plain text that is not a project both exit 1.
    EXPECT_EQ(run({"check", tmp("text.kpr")}), 1);

    // Without its scheme files the project is not whole: nothing is saved.
    EXPECT_EQ(run({"resave", kFull, tmp("copy.kpr")}), 1);
    EXPECT_FALSE(QFile::exists(tmp("copy.kpr")));
    // With its two (empty) schemes beside it, as in a project folder.
    for (const char* name : {"Подстанция.shm", "feeder2.shm"}) {
        Scheme empty;
        ASSERT_TRUE(writeSchemeFile(empty, tmp(QString::fromUtf8(name))).ok);
    }
    ASSERT_TRUE(QFile::copy(kFull, tmp("full.kpr")));
    // Both scheme files are now beside the copied project, so it is whole and the copy comes out
    // byte-identical to the fixture.
    EXPECT_EQ(run({"resave", tmp("full.kpr"), tmp("copy.kpr")}), 0);
    EXPECT_EQ(readBytes(tmp("copy.kpr")), readBytes(kFull));
    // A target without an extension gets ".kpr", as saveProject does.
    EXPECT_EQ(run({"resave", tmp("full.kpr"), tmp("copy2")}), 0);
    EXPECT_EQ(readBytes(tmp("copy2.kpr")), readBytes(kFull));
    // A damaged file is not saved over unless asked for.
    EXPECT_EQ(run({"resave", tmp("bad.kpr"), tmp("partial.kpr")}), 1);
    EXPECT_FALSE(QFile::exists(tmp("partial.kpr")));
    // With --force the tool writes what was read before the malformed line and exits 0.
    EXPECT_EQ(run({"resave", "--force", tmp("bad.kpr"), tmp("partial.kpr")}), 0);
    EXPECT_TRUE(QFile::exists(tmp("partial.kpr")));
}

// Reals keep 15 significant digits; a saved project opens and saves to the same bytes.
TEST_F(ProjectFileTest, SavedProjectReopensToSameBytes) {
    Project p;
    Tx2 v;
    v.Perem = "Напряжение \"B\"";
    v.Script = "\"a, b\",\"c \"\"d\"\"\"";
    // 1/3 needs all 15 significant digits, and the quoted name and the script with its comma and
    // doubled quotes test the quoting on both write and read.
    v.Reserved_Reals = {0.1, 1.0 / 3.0, -1e-300};
    p.vars.append(v);
    TrendChannel c;
    c.Name = "канал";
    c.LastValue = -123456.789;
    p.TrendChannels.push_back(c);
    p.Archive.List = {"Ток A", "", "x,y"};
    ASSERT_TRUE(saveProject(p, tmp("r1.kpr")));
    Project q;
    const ProjectReadReport rep = openProject(q, tmp("r1.kpr"));
    EXPECT_FALSE(rep.stoppedEarly) << rep.error.toStdString();
    EXPECT_EQ(rep.missingFromSection, 0);
    EXPECT_DOUBLE_EQ(q.vars.perem(1).Reserved_Reals[0], 0.1);
    // 1/3 is compared within 1e-15 because 15 significant digits do not hold it exactly, while 0.1
    // and -1e-300 come back equal.
    EXPECT_NEAR(q.vars.perem(1).Reserved_Reals[1], 1.0 / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(q.vars.perem(1).Reserved_Reals[2], -1e-300);
    EXPECT_DOUBLE_EQ(q.TrendChannels[0].LastValue, -123456.789);
    EXPECT_EQ(q.vars.perem(1).Script, v.Script);
    EXPECT_EQ(q.Archive.List, p.Archive.List);
    ASSERT_TRUE(saveProject(q, tmp("r2.kpr")));
    // The second save matches the first, so reading and writing agree on every value written.
    EXPECT_EQ(readBytes(tmp("r2.kpr")), readBytes(tmp("r1.kpr")));
    // The new project's defaults survive a round trip too.
    EXPECT_EQ(q.Dmz.Port, 30000);
    // These are a new Project's defaults, which differ from what a file missing those sections
    // gives, e.g. a web port of 0.
    EXPECT_EQ(q.Web.Port, 80);
    EXPECT_EQ(q.Iec104.K, 12);
}
