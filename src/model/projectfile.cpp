/*
 * Converts a Project to and from its project file, a line-oriented text whose 39 sections follow
 * one another in a fixed order with no markers between them. Reader walks the lines with token
 * reads and rest-of-line reads. readSections fills the project section by section and throws
 * StopReading on a malformed value or a table limit, which openProject turns into a report naming
 * the section and the line. writeSections emits the same sequence through Writer as CP1251 bytes
 * with CR LF line ends, and saveProject stages the scheme files and the project file before
 * committing them. Several sections carry no count of their own and repeat once per variable,
 * device, modem, alarm or discrete input read earlier, so reading and writing must always change
 * together.
 */
#include "model/projectfile.h"

#include "common/commatext.h"
#include "common/cp1251.h"
#include "common/numbers.h"
#include "common/textfile.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <utility>

namespace kordan {

namespace {

// Indexed by section number with entry 0 unused, so the number in Reader::section picks the name
// of the section being read when reading stops.
const char* const kSectionNames[kProjectSections + 1] = {
    "",
    "schemes",
    "script timers",
    "start-up script",
    "archive to file",
    "simple poller devices",
    "CE6850 meters",
    "variables",
    "switching counters, trend count, Excel interval",
    "switching log file",
    "trend channels",
    "switching log file (again)",
    "OPC servers",
    "alarms",
    "Modbus slave, serial side and map",
    "variable Russian names",
    "Modbus slave, TCP side",
    "navigation table",
    "processing interval, edit password, IEC 60870-5-104 server",
    "variable object and journal names",
    "users",
    "alarm window",
    "operator registration, DMZ link",
    "Modbus master devices",
    "Modbus master phone numbers and TCP settings",
    "GSM modems",
    "GSM modem switches",
    "Modbus master repeated requests",
    "variable archive switches",
    "database temporary files",
    "alarm clear messages",
    "web server, archive interval, IEC 60870-5-104 w and k",
    "archive time format",
    "IEC 60870-5-104 command addresses",
    "tray, allowed slave addresses",
    "IEC 60870-5-104 information types",
    "IEC 60870-5-104 single points",
    "value arrays",
    "reports",
    "Modbus master device types and channel arrays",
};

// Reading ends here: a malformed value or a table limit.
struct StopReading {
    QString why;
    // A line of 0 tells openProject to report the reader's current line instead.
    int line = 0; // 0: the line the reader stands on
};

// Sequential reader with the semantics of the platform's text-file reader:
// a number skips blanks and line ends before it and ends at the next blank;
// a text is the rest of the current line; at the end of the file numbers read
// as 0 and texts as empty, so sections missing from an older file are zeros.
class Reader {
public:
    // Only a reference to the lines is kept, so the list must outlive the reader; openProject's
    // local list does.
    explicit Reader(const QStringList& lines) : lines_(lines) {}

    int section = 0;
    // Set only once, by the first section that reads past the end, so openProject can say from
    // which section on a shorter file left values at zero.
    int eofSection = 0; // first section that tried to read past the end

    // The 1-based number of the line the next read starts on.
    int lineNo() const { return static_cast<int>(line_) + 1; }
    // The current line is counted even when part of it has already been read.
    qsizetype remainingLines() const { return lines_.size() - line_; }

    // A missing token gives 0 rather than an error; a token that parseInt rejects stops reading,
    // and the message quotes the token.
    int32_t readInt() {
        const QStringView tok = token();
        if (tok.isNull()) return 0;
        const auto v = parseInt(tok);
        if (!v) throw StopReading{QStringLiteral("не целое число: \"%1\"").arg(tok)};
        return *v;
    }
    double readReal() {
        const QStringView tok = token();
        if (tok.isNull()) return 0;
        const auto v = parseFloat(tok);
        if (!v) throw StopReading{QStringLiteral("не число: \"%1\"").arg(tok)};
        return *v;
    }
    // Skips the rest of the current line.
    void endLine() {
        if (line_ < lines_.size()) {
            ++line_;
            pos_ = 0;
        }
    }
    QString text() {
        if (line_ >= lines_.size()) {
            hitEof();
            return QString();
        }
        // The text starts right after the last token read on this line: for the line "5 abc",
        // readInt gives 5 and text then gives " abc" with its blank.
        QString s = pos_ == 0 ? lines_[line_] : lines_[line_].mid(pos_);
        ++line_;
        pos_ = 0;
        return s;
    }
    int32_t intLine() {
        const int32_t v = readInt();
        endLine();
        return v;
    }
    // Only the value 1 is true; 2, 0 or a missing value is false.
    bool flagLine() { return intLine() == 1; }
    // A table count: negative counts as 0 (nothing to repeat); a count larger
    // than the rest of the file is taken as damage rather than allocated.
    int32_t count(const char* what, int limit = 0) {
        // The line is noted before intLine moves past it, so an error names the line the count
        // stood on.
        const int line = lineNo();
        int32_t n = intLine();
        return checkCount(n, line, what, limit);
    }
    int32_t checkCount(int32_t n, int line, const char* what, int limit) {
        if (n < 0) n = 0;
        if (limit > 0 && n > limit)
            throw StopReading{QStringLiteral("%1: %2 больше предельного числа (%3)")
                                  .arg(QString::fromUtf8(what))
                                  .arg(n)
                                  .arg(limit)};
        // A count may exceed the remaining lines by at most one: with 4 lines left, 5 passes and 6
        // stops reading before any entry is read.
        if (n > remainingLines() + 1)
            throw StopReading{QStringLiteral("%1: число %2 в строке %3 больше, чем осталось строк в файле")
                                  .arg(QString::fromUtf8(what))
                                  .arg(n)
                                  .arg(line)};
        return n;
    }

private:
    void hitEof() {
        if (eofSection == 0) eofSection = section;
    }
    // Next blank-delimited token; a null view at the end of the file.
    QStringView token() {
        while (line_ < lines_.size()) {
            const QString& l = lines_[line_];
            while (pos_ < l.size() && l[pos_].unicode() <= 32)
                ++pos_;
            if (pos_ < l.size()) break;
            ++line_;
            pos_ = 0;
        }
        if (line_ >= lines_.size()) {
            hitEof();
            return QStringView();
        }
        const QString& l = lines_[line_];
        const qsizetype start = pos_;
        while (pos_ < l.size() && l[pos_].unicode() > 32)
            ++pos_;
        return QStringView(l).mid(start, pos_ - start);
    }

    const QStringList& lines_;
    qsizetype line_ = 0;
    qsizetype pos_ = 0;
};

// The simple poller's old port names "Com1:" … "Com9:" become device paths.
QString mapPollerPort(const QString& port) {
    // "Com3:" becomes \\.\COM3; "Com10:" and "COM3:" do not match and pass through unchanged.
    if (port.size() == 5 && port.startsWith(u"Com") && port[3] >= u'1' && port[3] <= u'9' && port[4] == u':')
        return QStringLiteral("\\\\.\\COM") + port[3];
    return port;
}

// Every section is read in turn whether or not the file reaches it, and r.section is set first so
// that a stop or the end of the file is charged to the right section. The order must mirror
// writeSections line for line.
void readSections(Reader& r, Project& p) {
    // 1. Schemes
    r.section = 1;
    {
        const int32_t n = r.count("схемы");
        for (int32_t i = 0; i < n; ++i)
            p.schemes.append(r.text());
    }
    // 2. Script timers
    r.section = 2;
    {
        const int32_t n = r.count("таймеры");
        for (int32_t i = 0; i < n; ++i) {
            TNamesTimers t;
            t.Name = r.text();
            t.Interval = r.intLine();
            t.Script = r.text();
            p.Timers.push_back(std::move(t));
        }
    }
    // 3. Start-up script
    r.section = 3;
    p.StartupScript = r.text();
    // 4. Archive to file
    r.section = 4;
    p.Archive.FileName = r.text();
    p.Archive.List = fromCommaText(r.text());
    // The interval is a text line converted by strToIntDef with 10000 as its default, not a token
    // read.
    p.Archive.Interval = strToIntDef(r.text(), 10000);
    // 5. Simple poller devices
    r.section = 5;
    {
        const int32_t n = r.count("устройства опроса", SimplePollerConfig::kMaxDevices);
        for (int32_t i = 0; i < n; ++i) {
            SimplePollerDevice d;
            TModBusPr& m = d.Pr;
            d.Name = r.text();
            m.Port = mapPollerPort(r.text());
            m.Parity = r.text();
            // These thirteen values are tokens on one line; endLine then drops the rest of it, and
            // Timeout stands alone on the next line.
            m.BaudRate = r.readInt();
            m.DataBits = r.readInt();
            m.StopBits = r.readInt();
            m.UnitAddress = r.readInt();
            m.DiStart = r.readInt();
            m.DiCount = r.readInt();
            m.HrStart = r.readInt();
            m.HrCount = r.readInt();
            m.CoilStart = r.readInt();
            m.CoilCount = r.readInt();
            m.CoilOn = r.readInt() == 1;
            m.DiOn = r.readInt() == 1;
            m.HrOn = r.readInt() == 1;
            r.endLine();
            m.Timeout = r.intLine();
            p.Poller.Devices.push_back(std::move(d));
        }
    }
    // 6. ЦЭ6850 meters
    r.section = 6;
    {
        const int32_t n = r.count("счетчики ЦЭ6850", SimplePollerConfig::kMaxMeters);
        for (int32_t i = 0; i < n; ++i) {
            Tce6850Pr m;
            m.Name = r.text();
            m.Port = r.text();
            m.Speed = r.text();
            m.Address = r.text();
            m.Timeout = r.text();
            p.Poller.Meters.push_back(std::move(m));
        }
    }
    // 7. Variables: appended after those in the table; 15, 19 and 28 fill the same entries.
    r.section = 7;
    // first and last bound the entries this file adds, and sections 15, 19 and 28 revisit exactly
    // those; after clearFileData first is 1.
    const int first = p.vars.PeremCount() + 1;
    {
        const int32_t n = r.count("переменные");
        // The reservation is capped at the table limit, so a large count cannot reserve more than
        // append would ever accept.
        p.vars.reserve(static_cast<int>(std::min<int64_t>(
            int64_t(p.vars.PeremCount()) + std::max<int32_t>(n, 0), VariableTable::kMaxPerems)));
        for (int32_t i = 0; i < n; ++i) {
            const int startLine = r.lineNo();
            Tx2 v;
            v.Left = r.readInt();
            v.Right = r.readInt();
            v.Top = r.readInt();
            v.Bottom = r.readInt();
            v.Out_Kind = r.readInt();
            v.Position = r.readInt();
            v.Node_Begin = r.readInt();
            v.Node_End = r.readInt();
            // The reserved integers and reals follow the eight geometry numbers on the same line.
            for (int32_t& x : v.Reserved_Ints)
                x = r.readInt();
            for (double& x : v.Reserved_Reals)
                x = r.readReal();
            r.endLine();
            v.Value = r.text();
            v.Visible = r.flagLine() ? 1 : 0;
            v.Font.Color = r.intLine();
            v.Font.Size = r.intLine();
            v.Font.Name = r.text();
            v.AppName = r.text();
            v.TopicName = r.text();
            v.ItemName = r.text();
            v.Font.Style = r.readInt();
            v.Line_No = r.readInt();
            // The slot is kept in 8 bits, so 300 is stored as 44.
            v.slot = static_cast<uint8_t>(r.readInt());
            r.endLine();
            v.Path = r.text();
            v.Perem = r.text();
            for (QString& t : v.Reserved_Texts)
                t = r.text();
            v.Script = r.text();
            try {
                // append throws LimitError once the table is full; reading then stops at the line
                // where this variable began.
                p.vars.append(std::move(v));
            } catch (const LimitError& e) {
                throw StopReading{QString::fromUtf8(e.what()), startLine};
            }
        }
    }
    const int last = p.vars.PeremCount();
    // 8. Switching counters, trend channel count, Excel interval
    r.section = 8;
    p.Switching.StateCounters[0] = r.readInt();
    p.Switching.StateCounters[1] = r.readInt();
    const int trendLine = r.lineNo();
    // The trend count stands in the middle of a line, so checkCount is called directly with that
    // line's number.
    const int32_t trends = r.checkCount(r.readInt(), trendLine, "каналы тренда", 0);
    p.ExcelInterval = r.readInt();
    r.endLine();
    // 9. Switching log file
    r.section = 9;
    p.Switching.LogFileName = r.text();
    // 10. Trend channels
    r.section = 10;
    // The trend channels come after section 9 even though their count was read in section 8.
    for (int32_t i = 0; i < trends; ++i) {
        TrendChannel c;
        c.Name = r.text();
        c.Shown = r.flagLine() ? 1 : 0;
        c.LastValue = r.readReal();
        r.endLine();
        p.TrendChannels.push_back(std::move(c));
    }
    // 11. Switching log file again, into the same setting
    r.section = 11;
    // Section 11 sets the same setting again, so its value replaces the one from section 9;
    // writeSections writes the name in both places.
    p.Switching.LogFileName = r.text();
    // 12. OPC servers
    r.section = 12;
    {
        const int32_t n = r.count("OPC-серверы");
        for (int32_t i = 0; i < n; ++i) {
            OPCservertype s;
            s.ObjectName = r.text();
            s.ComputerName = r.text();
            s.UpdateRate = r.intLine();
            s.ProgID = r.text();
            p.OpcServers.push_back(std::move(s));
        }
    }
    // 13. Alarms
    r.section = 13;
    {
        const int32_t n = r.count("алармы");
        for (int32_t i = 0; i < n; ++i) {
            TAlarm_Type a;
            a.Name = r.text();
            a.Message = r.text();
            a.Condition = r.text();
            a.Reserved = r.intLine();
            a.Priority = r.intLine();
            a.WaveFile = r.text();
            a.BackColor = r.intLine();
            a.FontColor = r.intLine();
            a.Bold = r.intLine();
            a.UseStyle = r.intLine();
            p.Alarms.push_back(std::move(a));
        }
    }
    // 14. Modbus slave, serial side, and the slave map
    r.section = 14;
    // sl is used again by sections 16, 33, 34 and 35.
    ModbusSlaveConfig& sl = p.Slave;
    sl.Port = r.text();
    sl.Baud = r.text();
    sl.StopBits = r.text();
    sl.Parity = r.text();
    sl.Address = r.intLine();
    sl.SlaveSwitch = r.flagLine();
    sl.RtuOn = r.flagLine();
    {
        // The three counts may stand on one line or on three.
        const int lc = r.lineNo();
        // As these are token reads, endLine afterwards drops only the rest of the line holding the
        // last count, wherever it stood.
        const int32_t kc = r.checkCount(r.readInt(), lc, "регистры 0xxxx", 0);
        const int ld = r.lineNo();
        const int32_t kd = r.checkCount(r.readInt(), ld, "регистры 1xxxx", 0);
        const int lr = r.lineNo();
        const int32_t kr = r.checkCount(r.readInt(), lr, "регистры 4xxxx", 0);
        r.endLine();
        for (int32_t i = 0; i < kc; ++i) {
            TMBConnections c;
            c.VarName = r.text();
            c.Address = r.intLine();
            sl.Coils.push_back(std::move(c));
        }
        for (int32_t i = 0; i < kd; ++i) {
            TMBConnections c;
            c.VarName = r.text();
            c.Address = r.intLine();
            sl.DiscreteInputs.push_back(std::move(c));
        }
        for (int32_t i = 0; i < kr; ++i) {
            TMBConnections c;
            c.VarName = r.text();
            c.Address = r.intLine();
            c.Format = r.intLine();
            sl.Registers.push_back(std::move(c));
        }
    }
    // 15. Russian names of the variables
    r.section = 15;
    // One line per variable added in section 7, with no count of its own.
    for (int i = first; i <= last; ++i)
        p.vars.perem(i).Rus_name = r.text();
    // 16. Modbus slave, TCP side
    r.section = 16;
    sl.TcpOn = r.flagLine();
    sl.TcpPort = r.intLine();
    // 17. Navigation table
    r.section = 17;
    {
        const int32_t n = r.count("таблица перехода");
        for (int32_t i = 0; i < n; ++i) {
            TNames_Goto g;
            g.EnteredName = r.text();
            g.SchemeName = r.text();
            p.Navigation.push_back(std::move(g));
        }
    }
    // 18. Processing interval, edit password, IEC 60870-5-104 server
    r.section = 18;
    p.ProcessingInterval = r.intLine();
    // Intervals under 500 ms, including the 0 of a file that ends before this section, become
    // 1000.
    if (p.ProcessingInterval < 500) p.ProcessingInterval = 1000;
    p.Users.EditPasswordHash = r.text();
    p.Iec104.On = r.flagLine();
    p.Iec104.Port = r.intLine();
    // 19. Object and journal names of the variables
    r.section = 19;
    for (int i = first; i <= last; ++i) {
        Tx2& v = p.vars.perem(i);
        v.Obj_Rus_Name = r.text();
        v.Obj_Eng_Name = r.text();
        v.Reg_Name = r.text();
    }
    // 20. Users
    r.section = 20;
    {
        const int32_t n = r.count("пользователи", UserSettings::kMaxUsers);
        for (int32_t i = 0; i < n; ++i) {
            TUsers u;
            u.Login = r.text();
            u.PasswordHash = r.text();
            u.FullName = r.text();
            u.Position = r.text();
            u.Reserved = r.intLine();
            p.Users.Users.push_back(std::move(u));
        }
    }
    // 21. Alarm window
    r.section = 21;
    p.AlarmWindow.ShowAtStart = r.flagLine();
    p.AlarmWindow.Width = r.intLine();
    p.AlarmWindow.Height = r.intLine();
    p.AlarmWindow.Left = r.intLine();
    p.AlarmWindow.Top = r.intLine();
    // 22. Operator registration, DMZ link
    r.section = 22;
    p.Users.ControlRequiresOperator = r.flagLine();
    p.Dmz.On = r.flagLine();
    p.Dmz.Role = r.intLine();
    p.Dmz.Port = r.intLine();
    p.Dmz.SlaveIp = r.text();
    // 23. Modbus master devices
    r.section = 23;
    ModbusMasterConfig& mm = p.ModbusMaster;
    {
        const int32_t n = r.count("устройства Modbus");
        for (int32_t i = 0; i < n; ++i) {
            TModBus_dev d;
            d.Name = r.text();
            const int gl = r.lineNo();
            // The group count comes second, but the groups themselves follow RegisterTotal; the
            // count is checked against TModBus_dev::kMaxGroups before any group is read.
            const int32_t g = r.checkCount(r.intLine(), gl, "группы регистров", TModBus_dev::kMaxGroups);
            d.Port = r.text();
            d.Legacy1 = r.intLine();
            d.Legacy2 = r.intLine();
            // ResponseTimeout belongs to the master as a whole: each device's block overwrites it,
            // so the last device's value remains.
            mm.ResponseTimeout = r.intLine();
            d.BaudRate = r.intLine();
            d.DataBits = r.intLine();
            d.StopBits = r.intLine();
            d.Parity = r.text();
            d.UnitAddress = r.intLine();
            d.RegisterTotal = r.intLine();
            for (int32_t k = 0; k < g; ++k) {
                TREG_MB grp;
                grp.Name = r.text();
                grp.Start = r.intLine();
                grp.Count = r.intLine();
                grp.RegType = r.intLine();
                grp.Format = r.intLine();
                d.Groups.push_back(std::move(grp));
            }
            mm.Devices.push_back(std::move(d));
        }
    }
    // 24. Phone numbers and TCP settings of the devices
    r.section = 24;
    // One block per device of section 23, in the same order and with no count.
    for (TModBus_dev& d : mm.Devices) {
        d.Phone.Number = r.text();
        d.TrueValue = r.intLine();
        d.FalseValue = r.intLine();
        d.Protocol = r.intLine();
        d.TcpPort = r.intLine();
        d.IpAddress = r.text();
    }
    // 25. GSM modems
    r.section = 25;
    {
        const int32_t n = r.count("GSM-модемы", TGSMmodem::kMaxModems);
        for (int32_t i = 0; i < n; ++i) {
            TGSMmodem m;
            m.Name = r.text();
            m.Port = r.text();
            m.Type = r.intLine();
            m.GatewayPort = r.intLine();
            m.Phone = r.text();
            m.DisconnectAfterPoll = r.flagLine();
            m.DialAttempts = r.intLine();
            m.AttemptInterval = r.intLine();
            m.GatewaySpeed = r.intLine();
            m.ExchangeType = r.flagLine();
            m.PacketSkipTimeout = r.intLine();
            m.PacketEndPause = r.intLine();
            m.CollectionInterval = r.intLine();
            m.InitString = r.text();
            m.ResponseTimeout = r.intLine();
            p.GsmModems.push_back(std::move(m));
        }
    }
    // 26. One further switch of each modem
    r.section = 26;
    // One flag per modem read in section 25.
    for (TGSMmodem& m : p.GsmModems)
        m.CallSeveral = r.flagLine();
    // 27. Repeated requests of the Modbus master
    r.section = 27;
    mm.Retries = r.intLine();
    // 28. Archive switches of the variables
    r.section = 28;
    for (int i = first; i <= last; ++i) {
        Tx2& v = p.vars.perem(i);
        v.Diskr = r.flagLine() ? 1 : 0;
        v.Arch_Ghurnal = r.flagLine() ? 1 : 0;
        v.Arch_Izmen = r.flagLine() ? 1 : 0;
        v.Arch_Interval = r.flagLine() ? 1 : 0;
        v.Reserved_Ints2[0] = r.readInt(); // the pair may share a line
        v.Reserved_Ints2[1] = r.intLine();
    }
    // 29. Database temporary files
    r.section = 29;
    p.TempFilesForDb = r.flagLine();
    // 30. Clear message and journal switch of each alarm
    r.section = 30;
    // One clear message and journal flag per alarm of section 13, in order.
    for (TAlarm_Type& a : p.Alarms) {
        a.ClearMessage = r.text();
        a.Journal = r.flagLine() ? 1 : 0;
    }
    // 31. Web server, archive interval, IEC 60870-5-104 w and k
    r.section = 31;
    p.Web.On = r.flagLine();
    p.Web.Port = r.intLine();
    p.Archive.IntervalUnit = r.intLine();
    p.Archive.IntervalValue = r.intLine();
    p.Iec104.W = r.intLine();
    // A w below 2 becomes 8, and below that a k below 2 becomes 12; this also covers the zeros of
    // a file that ends earlier.
    if (p.Iec104.W < 2) p.Iec104.W = 8;
    p.Iec104.K = r.intLine();
    if (p.Iec104.K < 2) p.Iec104.K = 12;
    // 32. Archive time format and a reserved setting
    r.section = 32;
    p.Archive.TimeFormat = r.text();
    p.Archive.Reserved = r.text();
    // 33. Command addresses of the discrete-input rows
    r.section = 33;
    // One command address per discrete input of section 14.
    for (TMBConnections& c : sl.DiscreteInputs)
        c.CommandAddress = r.intLine();
    // 34. Tray, allowed slave addresses
    r.section = 34;
    p.HideToTray = r.flagLine();
    sl.AllowedOnly = r.flagLine();
    {
        const int32_t n = r.count("разрешенные IP-адреса");
        for (int32_t i = 0; i < n; ++i) {
            AllowedAddress a;
            a.Ip = r.text();
            a.Comment = r.text();
            sl.AllowedAddresses.push_back(std::move(a));
        }
    }
    // 35. Information type and inverse variable of the discrete-input rows
    r.section = 35;
    for (TMBConnections& c : sl.DiscreteInputs) {
        c.InfoType = r.intLine();
        c.InverseName = r.text();
    }
    // 36. IEC 60870-5-104 single points without time
    r.section = 36;
    p.Iec104.SinglePointsWithoutTime = r.flagLine();
    // 37. Value arrays
    r.section = 37;
    {
        const int32_t n = r.count("массивы");
        for (int32_t i = 0; i < n; ++i) {
            const int startLine = r.lineNo();
            const QString name = r.text();
            const QString caption = r.text();
            const int32_t length = r.intLine();
            int index = 0;
            try {
                // addArray returns the new array's index, which is used to fill in the caption and
                // the length; a full array table stops reading at the array's first line.
                index = p.vars.addArray(name);
            } catch (const LimitError& e) {
                throw StopReading{QString::fromUtf8(e.what()), startLine};
            }
            T_arrays& a = p.vars.array(index);
            a.Arr_Caption = caption;
            // Lengths are clamped rather than rejected: -5 becomes 0, and anything over
            // T_arrays::kMaxLength becomes that limit.
            a.Arr_Length = std::clamp(length, 0, T_arrays::kMaxLength);
        }
    }
    // 38. Reports
    r.section = 38;
    {
        const int32_t n = r.count("отчеты", T_reports::kMaxReports);
        for (int32_t i = 0; i < n; ++i) {
            T_reports rep;
            rep.Name = r.text();
            rep.Reserved = r.text();
            const int cl = r.lineNo();
            // The counts are stored as read in ColCount and RowCount and checked only once both
            // lines are read, so cl and rl keep their line numbers for the messages; a negative
            // count reads no cells but stays stored as it was.
            rep.ColCount = r.intLine();
            const int rl = r.lineNo();
            rep.RowCount = r.intLine();
            const int32_t cols = r.checkCount(rep.ColCount, cl, "столбцы отчета", T_reports::kMaxCells);
            const int32_t rows = r.checkCount(rep.RowCount, rl, "строки отчета", T_reports::kMaxCells);
            rep.Template = r.text();
            // Cells are numbered from 1 and read column by column: all rows of column 1 come
            // first.
            for (int32_t c = 1; c <= cols; ++c)
                for (int32_t k = 1; k <= rows; ++k)
                    rep.Cells[c][k] = r.text();
            p.Reports.push_back(std::move(rep));
        }
    }
    // 39. Device type and channel arrays of each Modbus master device
    r.section = 39;
    // One block per Modbus master device, with as many texts as ChannelArrays holds.
    for (TModBus_dev& d : mm.Devices) {
        d.DeviceType = r.intLine();
        for (QString& a : d.ChannelArrays)
            a = r.text();
    }
}

// --- writing ---

class Writer {
public:
    void reserve(qsizetype n) { out_.reserve(n); }
    const QByteArray& bytes() const { return out_; }

    // A text line. Line breaks inside the text would put the rest of the file
    // out of step, so they are written as blanks.
    void text(const QString& s) {
        if (s.contains(u'\r') || s.contains(u'\n')) {
            QString t = s;
            // "\r\n" is replaced first so that a CR LF pair becomes one blank, not two: "a\r\nb"
            // is written as "a b".
            t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            t.replace(u'\r', u' ');
            t.replace(u'\n', u' ');
            appendCp1251(out_, t);
        } else {
            appendCp1251(out_, s);
        }
        eol();
    }
    void num(int32_t v) {
        put(v);
        eol();
    }
    // Writes 1 or 0, the two values flagLine tells apart.
    void flag(bool b) {
        out_.append(b ? '1' : '0');
        eol();
    }
    // Pieces of a line that holds several values.
    void put(int32_t v) {
        // An int32 takes at most 11 characters ("-2147483648"), so 16 always suffice.
        char buf[16];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, res.ptr - buf);
    }
    void put(const char* s) { out_.append(s); }
    void putReal(double x) { out_.append(realToFileText(x).toLatin1()); }
    // Every line ends in CR LF, whatever the platform.
    void eol() { out_.append("\r\n", 2); }

private:
    QByteArray out_;
};

// Sections without a count of their own are written once per variable, device, modem, alarm or
// discrete input whose count was written earlier, matching how readSections loops over them.
void writeSections(Writer& w, const Project& p, const QString& path) {
    const VariableTable& vars = p.vars;
    const int nv = vars.PeremCount();
    // 1
    const QStringList schemes = schemeNamesForSave(p, path);
    w.num(static_cast<int32_t>(schemes.size()));
    for (const QString& s : schemes)
        w.text(s);
    // 2, 3
    w.num(static_cast<int32_t>(p.Timers.size()));
    for (const TNamesTimers& t : p.Timers) {
        w.text(t.Name);
        w.num(t.Interval);
        w.text(t.Script);
    }
    w.text(p.StartupScript);
    // 4: the condition "1" and the file name that run mode puts in front of
    // the recording list are not part of the setting.
    w.text(p.Archive.FileName);
    QStringList list = p.Archive.List;
    // A list beginning with "1" loses its first two entries: ["1", "f.txt", "a", "b"] is stored as
    // ["a", "b"], and ["1"] alone as an empty list.
    if (!list.isEmpty() && list.first() == u"1") list.remove(0, std::min<qsizetype>(2, list.size()));
    w.text(toCommaText(list));
    w.num(p.Archive.Interval);
    // 5
    w.num(static_cast<int32_t>(p.Poller.Devices.size()));
    for (const SimplePollerDevice& d : p.Poller.Devices) {
        const TModBusPr& m = d.Pr;
        w.text(d.Name);
        w.text(m.Port);
        w.text(m.Parity);
        const int32_t ints[10] = {m.BaudRate, m.DataBits, m.StopBits, m.UnitAddress, m.DiStart,
                                  m.DiCount,  m.HrStart,  m.HrCount,  m.CoilStart,   m.CoilCount};
        // The blanks between numbers only lay out the line, since the reader skips any run of
        // them.
        for (int i = 0; i < 10; ++i) {
            w.put(ints[i]);
            w.put(i < 9 ? "  " : " ");
        }
        w.put(m.CoilOn ? "1 " : "0 ");
        w.put(m.DiOn ? "1  " : "0  ");
        w.put(m.HrOn ? "1" : "0");
        w.eol();
        w.num(m.Timeout);
    }
    // 6
    w.num(static_cast<int32_t>(p.Poller.Meters.size()));
    for (const Tce6850Pr& m : p.Poller.Meters) {
        w.text(m.Name);
        w.text(m.Port);
        w.text(m.Speed);
        w.text(m.Address);
        w.text(m.Timeout);
    }
    // 7
    w.num(nv);
    for (int i = 1; i <= nv; ++i) {
        const Tx2& v = vars.perem(i);
        w.put(v.Left);
        w.put("  ");
        w.put(v.Right);
        w.put("  ");
        w.put(v.Top);
        w.put("  ");
        w.put(v.Bottom);
        w.put("  ");
        w.put(v.Out_Kind);
        w.put(" ");
        w.put(v.Position);
        w.put(" ");
        w.put(v.Node_Begin);
        w.put(" ");
        w.put(v.Node_End);
        for (int32_t x : v.Reserved_Ints) {
            w.put(" ");
            w.put(x);
        }
        for (double x : v.Reserved_Reals) {
            w.put(" ");
            w.putReal(x);
        }
        w.eol();
        w.text(v.Value);
        w.flag(v.Visible == 1);
        w.num(v.Font.Color);
        w.num(v.Font.Size);
        w.text(v.Font.Name);
        w.text(v.AppName);
        w.text(v.TopicName);
        w.text(v.ItemName);
        w.put(v.Font.Style);
        w.put("  ");
        w.put(v.Line_No);
        w.put("  ");
        w.put(v.slot);
        w.eol();
        w.text(v.Path);
        w.text(v.Perem);
        for (const QString& t : v.Reserved_Texts)
            w.text(t);
        w.text(v.Script);
    }
    // 8 - 11
    w.put(p.Switching.StateCounters[0]);
    w.put(" ");
    w.put(p.Switching.StateCounters[1]);
    w.put(" ");
    w.put(static_cast<int32_t>(p.TrendChannels.size()));
    w.put(" ");
    w.put(p.ExcelInterval);
    w.eol();
    // The log file name is written before the trend channels and again after them, for sections 9
    // and 11.
    w.text(p.Switching.LogFileName);
    for (const TrendChannel& c : p.TrendChannels) {
        w.text(c.Name);
        w.flag(c.Shown == 1);
        // LastValue stands on its own line after the Shown flag.
        w.putReal(c.LastValue);
        w.eol();
    }
    w.text(p.Switching.LogFileName);
    // 12
    w.num(static_cast<int32_t>(p.OpcServers.size()));
    for (const OPCservertype& s : p.OpcServers) {
        w.text(s.ObjectName);
        w.text(s.ComputerName);
        w.num(s.UpdateRate);
        w.text(s.ProgID);
    }
    // 13
    w.num(static_cast<int32_t>(p.Alarms.size()));
    for (const TAlarm_Type& a : p.Alarms) {
        w.text(a.Name);
        w.text(a.Message);
        w.text(a.Condition);
        w.num(a.Reserved);
        w.num(a.Priority);
        w.text(a.WaveFile);
        w.num(a.BackColor);
        w.num(a.FontColor);
        w.num(a.Bold);
        w.num(a.UseStyle);
    }
    // 14
    const ModbusSlaveConfig& sl = p.Slave;
    w.text(sl.Port);
    w.text(sl.Baud);
    w.text(sl.StopBits);
    w.text(sl.Parity);
    w.num(sl.Address);
    w.flag(sl.SlaveSwitch);
    w.flag(sl.RtuOn);
    // The three counts are written on separate lines; the reader accepts them on one line as well.
    w.num(static_cast<int32_t>(sl.Coils.size()));
    w.num(static_cast<int32_t>(sl.DiscreteInputs.size()));
    w.num(static_cast<int32_t>(sl.Registers.size()));
    for (const TMBConnections& c : sl.Coils) {
        w.text(c.VarName);
        w.num(c.Address);
    }
    for (const TMBConnections& c : sl.DiscreteInputs) {
        w.text(c.VarName);
        w.num(c.Address);
    }
    for (const TMBConnections& c : sl.Registers) {
        w.text(c.VarName);
        w.num(c.Address);
        w.num(c.Format);
    }
    // 15, 16
    for (int i = 1; i <= nv; ++i)
        w.text(vars.perem(i).Rus_name);
    w.flag(sl.TcpOn);
    w.num(sl.TcpPort);
    // 17
    w.num(static_cast<int32_t>(p.Navigation.size()));
    for (const TNames_Goto& g : p.Navigation) {
        w.text(g.EnteredName);
        w.text(g.SchemeName);
    }
    // 18, 19
    w.num(p.ProcessingInterval);
    w.text(p.Users.EditPasswordHash);
    w.flag(p.Iec104.On);
    w.num(p.Iec104.Port);
    for (int i = 1; i <= nv; ++i) {
        const Tx2& v = vars.perem(i);
        w.text(v.Obj_Rus_Name);
        w.text(v.Obj_Eng_Name);
        w.text(v.Reg_Name);
    }
    // 20
    w.num(static_cast<int32_t>(p.Users.Users.size()));
    for (const TUsers& u : p.Users.Users) {
        w.text(u.Login);
        w.text(u.PasswordHash);
        w.text(u.FullName);
        w.text(u.Position);
        w.num(u.Reserved);
    }
    // 21, 22
    w.flag(p.AlarmWindow.ShowAtStart);
    w.num(p.AlarmWindow.Width);
    w.num(p.AlarmWindow.Height);
    w.num(p.AlarmWindow.Left);
    w.num(p.AlarmWindow.Top);
    w.flag(p.Users.ControlRequiresOperator);
    w.flag(p.Dmz.On);
    w.num(p.Dmz.Role);
    w.num(p.Dmz.Port);
    w.text(p.Dmz.SlaveIp);
    // 23, 24
    const ModbusMasterConfig& mm = p.ModbusMaster;
    w.num(static_cast<int32_t>(mm.Devices.size()));
    for (const TModBus_dev& d : mm.Devices) {
        w.text(d.Name);
        w.num(static_cast<int32_t>(d.Groups.size()));
        w.text(d.Port);
        w.num(d.Legacy1);
        w.num(d.Legacy2);
        // The one master-wide response timeout is repeated in every device block.
        w.num(mm.ResponseTimeout);
        w.num(d.BaudRate);
        w.num(d.DataBits);
        w.num(d.StopBits);
        w.text(d.Parity);
        w.num(d.UnitAddress);
        w.num(d.RegisterTotal);
        for (const TREG_MB& g : d.Groups) {
            w.text(g.Name);
            w.num(g.Start);
            w.num(g.Count);
            w.num(g.RegType);
            w.num(g.Format);
        }
    }
    for (const TModBus_dev& d : mm.Devices) {
        w.text(d.Phone.Number);
        w.num(d.TrueValue);
        w.num(d.FalseValue);
        w.num(d.Protocol);
        w.num(d.TcpPort);
        w.text(d.IpAddress);
    }
    // 25, 26, 27
    w.num(static_cast<int32_t>(p.GsmModems.size()));
    for (const TGSMmodem& m : p.GsmModems) {
        w.text(m.Name);
        w.text(m.Port);
        w.num(m.Type);
        w.num(m.GatewayPort);
        w.text(m.Phone);
        w.flag(m.DisconnectAfterPoll);
        w.num(m.DialAttempts);
        w.num(m.AttemptInterval);
        w.num(m.GatewaySpeed);
        w.flag(m.ExchangeType);
        w.num(m.PacketSkipTimeout);
        w.num(m.PacketEndPause);
        w.num(m.CollectionInterval);
        w.text(m.InitString);
        w.num(m.ResponseTimeout);
    }
    for (const TGSMmodem& m : p.GsmModems)
        w.flag(m.CallSeveral);
    w.num(mm.Retries);
    // 28
    for (int i = 1; i <= nv; ++i) {
        const Tx2& v = vars.perem(i);
        w.flag(v.Diskr == 1);
        w.flag(v.Arch_Ghurnal == 1);
        w.flag(v.Arch_Izmen == 1);
        w.flag(v.Arch_Interval == 1);
        w.num(v.Reserved_Ints2[0]);
        w.num(v.Reserved_Ints2[1]);
    }
    // 29, 30
    w.flag(p.TempFilesForDb);
    for (const TAlarm_Type& a : p.Alarms) {
        w.text(a.ClearMessage);
        w.flag(a.Journal == 1);
    }
    // 31, 32, 33
    w.flag(p.Web.On);
    w.num(p.Web.Port);
    w.num(p.Archive.IntervalUnit);
    w.num(p.Archive.IntervalValue);
    w.num(p.Iec104.W);
    w.num(p.Iec104.K);
    w.text(p.Archive.TimeFormat);
    w.text(p.Archive.Reserved);
    for (const TMBConnections& c : sl.DiscreteInputs)
        w.num(c.CommandAddress);
    // 34, 35, 36
    w.flag(p.HideToTray);
    w.flag(sl.AllowedOnly);
    w.num(static_cast<int32_t>(sl.AllowedAddresses.size()));
    for (const AllowedAddress& a : sl.AllowedAddresses) {
        w.text(a.Ip);
        w.text(a.Comment);
    }
    for (const TMBConnections& c : sl.DiscreteInputs) {
        w.num(c.InfoType);
        w.text(c.InverseName);
    }
    w.flag(p.Iec104.SinglePointsWithoutTime);
    // 37
    w.num(vars.ArrayCount());
    for (int i = 1; i <= vars.ArrayCount(); ++i) {
        const T_arrays& a = vars.array(i);
        w.text(a.Arr_Name);
        w.text(a.Arr_Caption);
        w.num(a.Arr_Length);
    }
    // 38
    w.num(static_cast<int32_t>(p.Reports.size()));
    for (const T_reports& r : p.Reports) {
        w.text(r.Name);
        w.text(r.Reserved);
        w.num(r.ColCount);
        w.num(r.RowCount);
        w.text(r.Template);
        // The cell loops stop at T_reports::kMaxCells even when the stored count is larger, and a
        // negative count writes no cells while the count itself is written as stored.
        const int cols = std::min(r.ColCount, T_reports::kMaxCells);
        const int rows = std::min(r.RowCount, T_reports::kMaxCells);
        for (int c = 1; c <= cols; ++c)
            for (int k = 1; k <= rows; ++k)
                w.text(r.Cells[c][k]);
    }
    // 39
    for (const TModBus_dev& d : mm.Devices) {
        w.num(d.DeviceType);
        for (const QString& a : d.ChannelArrays)
            w.text(a);
    }
}

// Cuts at the last slash or backslash: "C:\p\a.shm" gives "a.shm", and a name with neither is
// returned whole.
QString bareName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return cut >= 0 ? name.mid(cut + 1) : name;
}

} // namespace

// A null string for numbers outside 1..kProjectSections.
QString projectSectionName(int section) {
    if (section < 1 || section > kProjectSections) return QString();
    return QString::fromUtf8(kSectionNames[section]);
}

void Project::clearFileData() {
    schemes.clear();
    openSchemes.clear();
    vars.clear();
    // Both intervals return to the same 1000 ms as their member initialisers in Project.
    ProcessingInterval = 1000;
    Timers.clear();
    StartupScript.clear();
    Archive = ArchiveSettings{};
    Poller = SimplePollerConfig{};
    Switching = SwitchingSettings{};
    TrendChannels.clear();
    ExcelInterval = 1000;
    OpcServers.clear();
    Alarms.clear();
    Slave = ModbusSlaveConfig{};
    Navigation.clear();
    Users = UserSettings{};
    Iec104 = Iec104Settings{};
    AlarmWindow = AlarmWindowSettings{};
    Dmz = DmzSettings{};
    ModbusMaster = ModbusMasterConfig{};
    GsmModems.clear();
    TempFilesForDb = false;
    Web = WebServerSettings{};
    HideToTray = false;
    Reports.clear();
}

// A file that cannot be read leaves the project untouched and opened false. Once the file is read,
// the project is cleared, so a stop in the middle leaves the sections before it filled and the
// rest at their defaults.
ProjectReadReport openProject(Project& project, const QString& path) {
    ProjectReadReport report;
    QString err;
    auto lines = readTextLines(path, &err);
    if (!lines) {
        report.error = QStringLiteral("Не удалось открыть файл проекта %1: %2").arg(path, err);
        return report;
    }
    // Opening replaces the whole project; appending the stored variables to
    // those of a project opened before would double the table.
    project.clearFileData();
    // fileName is set before reading, so it holds the opened path even when reading stops early.
    project.fileName = path;
    report.opened = true;

    Reader r(*lines);
    // r.section is read when the lambda runs, in the catch, so it names the section that was being
    // read when the error was thrown.
    auto stop = [&](const QString& why, int line) {
        report.stoppedEarly = true;
        report.error = why;
        report.stopLine = line;
        report.stopSectionNumber = r.section;
        report.stopSection = projectSectionName(r.section);
    };
    try {
        readSections(r, project);
    } catch (const StopReading& e) {
        stop(e.why, e.line > 0 ? e.line : r.lineNo());
    }
    // The end-of-file section is reported only for a complete read; after a stop, the error
    // already accounts for the rest.
    if (!report.stoppedEarly) report.missingFromSection = r.eofSection;
    // The schemes are opened even after an early stop, from whatever names section 1 gave.
    report.schemeProblems = openProjectSchemes(project, path);
    return report;
}

// The check is case-sensitive: "plant.KPR" becomes "plant.KPR.kpr".
QString projectSavePath(const QString& path) {
    return path.endsWith(QLatin1String(".kpr")) ? path : path + QLatin1String(".kpr");
}

QStringList schemeNamesForSave(const Project& project, const QString& path) {
    QString base = bareName(path);
    // For "D:/p/plant.kpr" with three schemes, an empty entry 0 is written as "plant2.shm".
    if (base.endsWith(QLatin1String(".kpr"))) base.chop(4);
    const qsizetype n = project.schemes.size();
    QStringList out;
    out.reserve(n);
    for (qsizetype k = 0; k < n; ++k) {
        const QString& name = project.schemes[k];
        // Section 1 runs from the last window to the first, so entry k is window n-1-k.
        if (name.isEmpty())
            out.append(base + QString::number(n - 1 - k) + QLatin1String(".shm"));
        else
            out.append(bareName(name));
    }
    return out;
}

QByteArray projectFileBytes(const Project& project, const QString& path) {
    Writer w;
    // About 400 bytes per variable plus a little; only the buffer's starting size depends on it.
    w.reserve(256 + qsizetype(project.vars.PeremCount()) * 400);
    writeSections(w, project, projectSavePath(path));
    return w.bytes();
}

bool saveProject(Project& project, const QString& path, QString* error, QStringList* schemeProblems) {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("Не задано имя файла проекта");
        return false;
    }
    const QString target = projectSavePath(path);
    // The one failure that would only show when the files are put in place.
    if (QFileInfo(target).isDir()) {
        if (error) *error = QStringLiteral("Не удалось сохранить проект %1: это папка").arg(target);
        return false;
    }
    // The schemes first: the project file lists the names they are written
    // under. Every file is written beside the one it replaces, and the old
    // files are replaced only when the project file is written as well, so a
    // save that fails on the way leaves the project as it was on disk.
    ProjectSchemesSave schemes;
    stageProjectSchemes(project, target, schemes);
    if (schemeProblems) *schemeProblems = schemes.problems;
    // The staged names stand in project.schemes only while the bytes are built, and
    // projectFileBytes reduces them to bare names; the previous list is put back before anything
    // is written.
    const QStringList names = std::exchange(project.schemes, schemes.names);
    const QByteArray bytes = projectFileBytes(project, target);
    project.schemes = names;
    StagedFiles file;
    QString err;
    // The project file is staged first, then the schemes are committed, and the project file is
    // committed last; the chain stops at the first failure, and err holds its reason.
    if (!file.write(target, bytes, &err) || !commitProjectSchemes(project, schemes, &err) ||
        !file.commit(&err)) {
        if (error) *error = QStringLiteral("Не удалось сохранить проект %1: %2").arg(target, err);
        return false;
    }
    return true;
}

} // namespace kordan
