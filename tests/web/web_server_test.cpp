// The web server of a running workstation, on 127.0.0.1 with real clients:
// headers, methods, paths that try to leave the web folder, the start and
// stop with the modes, a port that cannot be opened, streamed files, and
// pages read while the engine thread changes the values.
#include "web_fixture.h"

#include "archives/web/webserver.h"
#include "host/workstation.h"
#include "support/wait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kordan;
using namespace kordan::test;

namespace {

// Alarm source for the server: checkAlarms does nothing, and activeAlarms returns whatever rows
// the test has put in, either before the run starts or from the timer in the snapshot test.
struct AlarmStub : AlarmChecker {
    void checkAlarms() override {}
    std::vector<ActiveAlarmRow> activeAlarms() const override { return rows; }
    std::vector<ActiveAlarmRow> rows;
};

// A status of 0 covers four cases: no connection, no bytes back, a reply not starting with
// "HTTP/1.1 ", or a reply with no blank line after the head; head and body then stay empty.
struct RawReply {
    int status = 0; // 0: no answer
    std::string head, body;
};

// Returns a connected loopback socket or -1; the tests use -1 as proof that nothing listens on the
// port any more.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the exact bytes and reads the answer until the server closes.
RawReply rawRequest(int port, const std::string& request) {
    RawReply r;
    const int fd = connectTo(port);
    // No connection: the reply keeps status 0, which every status check in the tests treats as a
    // failure to answer.
    if (fd < 0) return r;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buf[8192];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds of silence also ends the read, so a server that keeps the connection open
        // cannot hang the test.
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
    // The status is the three characters after the 9-byte "HTTP/1.1 " prefix, e.g. "HTTP/1.1 405
    // Method Not Allowed" gives 405.
    r.status = std::stoi(all.substr(9, 3));
    r.head = all.substr(0, end);
    // The body is everything after the blank line, taken as sent, so chunked framing would still
    // be in it; only the httplib client tests look at chunked pages.
    r.body = all.substr(end + 4);
    return r;
}

RawReply rawGet(int port, const std::string& target) {
    // Connection: close makes the server end the connection after one answer, which is what the
    // read loop in rawRequest waits for.
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

class WebServerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Workstation ws;
    AlarmStub alarms;
    std::unique_ptr<WebServer> server;
    QStringList log, notes;
    // The fixed clock sets "today" to 10 March 2015; the tests that write a journal under
    // history/2015/03/10 expect /reg.php without a date to show that day.
    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2015, 3, 10), QTime(12, 0)));
    WebServer::Options options;

    void SetUp() override {
        ensureWebApp();
        Clock::setInstance(clock);
        ws.setLog([this](const QString& l) { log << l; });
        // The program folder and project file sit in the temporary folder, so each test starts
        // from fresh files and cleans them up itself.
        ws.settings().programFolder = dir.filePath(u"program"_s);
        ws.project().fileName = dir.filePath(u"project/p.kpr"_s);
        QDir(dir.path()).mkpath(u"project"_s);
        // The load.ini address is the one quoted in the listening log line and in the port-error
        // note.
        writeBytes(program(u"load.ini"_s), "[Web]\r\nAddress=127.0.0.1\r\n");
        writeBytes(program(u"web/css/style.css"_s), "body{}\r\n");
        // U1's value "12.5" is the one the first test expects on the main page as "12,50" in row 1
        // under "ПС 1".
        ws.vars().append(webVar(u"U1"_s, u"Напряжение"_s, u"PS1"_s, u"ПС 1"_s, 0, u"12.5"_s));
        ws.vars().append(webVar(u"Q1"_s, QString(), u"PS1"_s, u"ПС 1"_s, 1, u"True"_s));
        ws.vars().append(webVar(u"I2"_s, u"Ток"_s, u"PS2"_s, QString(), 0, u"???"_s));
        ws.services().alarms = &alarms;
        ws.project().Web.On = true;
        // The test relies on port 0 getting a free port from the system; server->port() then
        // reports the port actually bound.
        ws.project().Web.Port = 0; // any free port
        // Options are copied into the server only by makeServer, which startRun calls once, so a
        // test must change options before its first startRun.
        options.keepAliveSeconds = 1;
    }
    void TearDown() override {
        // The run stops and the server is destroyed while the alarm stub and the clock are still
        // installed; only then are they cleared.
        stopRun();
        server.reset();
        ws.services().alarms = nullptr;
        Clock::setInstance(nullptr);
    }
    void makeServer() {
        server = std::make_unique<WebServer>(ws, options);
        // Notes are collected separately from the log, so the port test can compare the exact note
        // list.
        server->onNote = [this](const QString& t) { notes << t; };
    }
    void startRun() {
        if (!server) makeServer();
        ws.startRunMode();
    }
    void stopRun() {
        // Returns at once when not in run mode, so TearDown after a stopped or failed run does
        // nothing more.
        if (!ws.isRunMode()) return;
        // closing is held true only around the return to edit mode and set back to false right
        // after.
        ws.closing = true;
        ws.returnToEditMode();
        ws.closing = false;
    }
    QString program(const QString& rel) const { return dir.filePath(u"program/"_s + rel); }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", server->port());
        // A five-second read timeout makes a request the server never answers fail the test
        // instead of blocking it.
        c.set_read_timeout(5, 0);
        return c;
    }
};

TEST_F(WebServerTest, ServesPagesAndFilesWithTheirHeaders) {
    // One active alarm, whose text "Перегрев" the alarm page must show in a cell.
    alarms.rows.push_back({QDateTime(QDate(2015, 3, 8), QTime(7, 5, 9)), 2, u"Перегрев"_s});
    startRun();
    ASSERT_TRUE(server->listening());
    EXPECT_TRUE(log.contains(
        u"web: listening on 127.0.0.1:%1, pages from %2"_s.arg(server->port()).arg(program(u"web"_s))));
    auto c = client();

    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    EXPECT_TRUE(
        ownLines(page->body)
            .contains(
                u"<tr class=\"even\" ><td>1</td><td>ПС 1</td><td>Напряжение</td><td>12,50</td></tr>"_s));

    auto alarmPage = c.Get("/alarm.php");
    ASSERT_TRUE(alarmPage);
    EXPECT_TRUE(ownLines(alarmPage->body).contains(u"<td>Перегрев</td>"_s));

    auto css = c.Get("/css/style.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css");
    // Pages carry Cache-Control: no-cache, while static files come without it.
    EXPECT_FALSE(css->has_header("Cache-Control"));
    EXPECT_EQ(css->body, "body{}\r\n");

    auto head = c.Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");

    auto headJournal = c.Head("/reg.php");
    ASSERT_TRUE(headJournal);
    EXPECT_EQ(headJournal->status, 200);
    EXPECT_EQ(headJournal->body, "");

    // No logo.bmp exists in the web folder, so the expected answer is 404.
    auto bmp = c.Get("/logo.bmp");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->status, 404);

    // A date that does not exist: 500 with the reason as plain text.
    auto april = c.Get("/reg.php?p_year=2015&p_mounth=4&p_day=31");
    ASSERT_TRUE(april);
    EXPECT_EQ(april->status, 500);
    EXPECT_EQ(april->get_header_value("Content-Type"), "text/plain");
    // April has 30 days, so day 31 cannot be encoded, and the reason comes back as plain text.
    EXPECT_EQ(april->body, "Invalid argument to date encode: year 2015, month 4, day 31");
}

TEST_F(WebServerTest, AProgramFolderWithoutPagesServesTheInstalledOnes) {
    // Without program/web, the server must fall back to installedWebFolder and name that folder in
    // its listening log line.
    ASSERT_TRUE(QDir(program(u"web"_s)).removeRecursively());
    options.installedWebFolder = dir.filePath(u"installed/web"_s);
    writeBytes(dir.filePath(u"installed/web/help.html"_s), "<p>help</p>\r\n");
    startRun();
    ASSERT_TRUE(server->listening());
    EXPECT_TRUE(log.contains(u"web: listening on 127.0.0.1:%1, pages from %2"_s.arg(server->port())
                                 .arg(dir.filePath(u"installed/web"_s))));
    const RawReply help = rawGet(server->port(), "/help.html");
    EXPECT_EQ(help.status, 200);
    EXPECT_EQ(help.body, "<p>help</p>\r\n");
}

TEST_F(WebServerTest, PathsLeavingTheWebFolderNeverReachAFile) {
    writeBytes(program(u"secret.css"_s), "SECRET");
    // load.ini now carries a SECRET marker too, so a target that reaches it is caught by the body
    // check below.
    writeBytes(program(u"load.ini"_s), "[Web]\r\nAddress=127.0.0.1\r\n;SECRET\r\n");
    // link.css points outside the web folder, up points at the program folder, and alias.css
    // points to a file inside the web folder.
    ASSERT_EQ(::symlink("../secret.css", QFile::encodeName(program(u"web/link.css"_s)).constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(program(u"web/up"_s)).constData()), 0);
    ASSERT_EQ(::symlink("css/style.css", QFile::encodeName(program(u"web/alias.css"_s)).constData()), 0);
    startRun();
    ASSERT_TRUE(server->listening());
    const std::string absolute = QFile::encodeName(program(u"secret.css"_s)).toStdString();
    // The targets try plain and percent-encoded dots, slashes and backslashes, an encoded NUL,
    // drive letters, a double slash, and targets without a leading slash.
    for (const std::string target :
         {"/../load.ini", "/../secret.css", "/%2e%2e/secret.css", "/%2E%2E/secret.css",
          "/css/../../secret.css", "/css/..%2f..%2fsecret.css", "/..%2fsecret.css", "/..\\secret.css",
          "/%5c..%5csecret.css", "/css\\..\\..\\secret.css", "/link.css", "/up/secret.css",
          "/./../secret.css", "/%00/../secret.css", "/C:/secret.css", "/c:%5csecret.css", "//secret.css",
          "../secret.css", "secret.css"}) {
        const RawReply r = rawGet(server->port(), target);
        // Each target must fail on both counts: no 200 status and no SECRET bytes in whatever body
        // comes back.
        EXPECT_NE(r.status, 200) << target;
        EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << target;
    }
    // The absolute path already begins with a slash, so the target starts with "//" followed by
    // the real file path; it must give exactly 404.
    const RawReply abs = rawGet(server->port(), "/" + absolute);
    EXPECT_EQ(abs.status, 404);
    EXPECT_EQ(abs.body.find("SECRET"), std::string::npos);
    // A link that stays inside the folder is followed.
    const RawReply alias = rawGet(server->port(), "/alias.css");
    EXPECT_EQ(alias.status, 200);
    EXPECT_EQ(alias.body, "body{}\r\n");
}

TEST_F(WebServerTest, OnlyGetAndHeadWithoutBodies) {
    startRun();
    ASSERT_TRUE(server->listening());
    const int port = server->port();
    for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const RawReply r = rawRequest(
            port, method + " / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(r.status, 405) << method;
        EXPECT_NE(r.head.find("Allow: GET, HEAD"), std::string::npos) << method;
    }
    const RawReply withBody =
        rawRequest(port, "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    EXPECT_EQ(withBody.status, 413);
    EXPECT_NE(withBody.head.find("Connection: close"), std::string::npos);
    const RawReply chunked = rawRequest(
        port, "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
              "5\r\nhello\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.status, 413);
    // Nothing of those reached the pages.
    EXPECT_EQ(ws.vars().perem(1).Value, u"12.5"_s);
}

TEST_F(WebServerTest, EditModeStopsTheServerWhateverTheSwitchSaysNow) {
    startRun();
    ASSERT_TRUE(server->listening());
    const int port = server->port();
    ASSERT_EQ(rawGet(port, "/").status, 200);
    // The switch is turned off during the run; stopping must still close the listener it opened.
    ws.project().Web.On = false; // switched off while running
    stopRun();
    EXPECT_FALSE(server->listening());
    EXPECT_TRUE(log.contains(u"web: stopped"_s));
    EXPECT_EQ(connectTo(port), -1);
    // Switched off, the next run does not listen.
    startRun();
    EXPECT_FALSE(server->listening());
}

TEST_F(WebServerTest, RunStopRunOnOnePort) {
    startRun();
    ASSERT_TRUE(server->listening());
    const int port = server->port();
    auto c = client();
    // Keep-alive leaves this connection open when the run stops, so the stop must not wait for the
    // client to close it.
    c.set_keep_alive(true); // a connection still open when the server stops
    ASSERT_TRUE(c.Get("/"));
    stopRun();
    EXPECT_EQ(connectTo(port), -1);
    // The next run asks for the very port the first one got, which must be free again after the
    // stop.
    ws.project().Web.Port = port;
    startRun();
    ASSERT_TRUE(server->listening());
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(rawGet(port, "/tstek.php").status, 200);
    stopRun();
    startRun();
    EXPECT_EQ(rawGet(port, "/").status, 200);
}

TEST_F(WebServerTest, PortThatCannotBeOpenedIsLoggedAndNotedAndRunModeGoesOn) {
    QTcpServer taken;
    // The QTcpServer holds the port for the whole test, so the web server's bind must fail with
    // "Address already in use".
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ws.project().Web.Port = taken.serverPort();
    startRun();
    EXPECT_TRUE(ws.isRunMode());
    EXPECT_FALSE(server->listening());
    const QString port = QString::number(taken.serverPort());
    EXPECT_TRUE(
        log.contains(u"web: cannot listen on 127.0.0.1 port "_s + port + u": Address already in use"_s))
        << log.join('\n').toStdString();
    // Exactly one note is expected, in Russian, naming the port and the system's error text.
    EXPECT_EQ(notes, QStringList{u"Web-сервер не запущен: порт "_s + port +
                                 u" не открыт (Address already in use)"_s});
    stopRun();

    // An address that cannot be parsed must also end in one note and no listener.
    writeBytes(program(u"load.ini"_s), "[Web]\r\nAddress=not-an-address\r\n");
    notes.clear();
    startRun();
    EXPECT_FALSE(server->listening());
    EXPECT_EQ(notes.size(), 1);
}

TEST_F(WebServerTest, PicturesAndLargeJournalsAreStreamed) {
    // 300 × 1024 = 307200 bytes, the Content-Length expected below; i*7 % 251 fills the picture
    // with a byte pattern, so any shifted or dropped block shows up in the comparison.
    QByteArray picture(300 * 1024, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7 % 251);
    writeBytes(program(u"web/img/plan.png"_s), picture);
    QByteArray journal;
    for (int i = 1; i <= 40000; ++i)
        journal += "12:00:00 line " + QByteArray::number(i) + " <&>\r\n";
    writeBytes(dir.filePath(u"project/history/2015/03/10/reg.txt"_s), journal);
    startRun();
    ASSERT_TRUE(server->listening());
    auto c = client();

    auto png = c.Get("/img/plan.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->get_header_value("Content-Length"), "307200");
    EXPECT_TRUE(png->body == picture.toStdString());

    auto reg = c.Get("/reg.php");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->status, 200);
    // The journal page is sent chunked, while the picture comes with a fixed Content-Length.
    EXPECT_EQ(reg->get_header_value("Transfer-Encoding"), "chunked");
    const QStringList lines = pageLines(reg->body);
    EXPECT_EQ(lines.last(), u"</html>"_s);
    // Taking the cell of the last line number, the next line must hold its escaped text, and the
    // table must close three lines further on.
    const qsizetype last = lines.indexOf(u"<td>40000</td>"_s);
    ASSERT_GT(last, 0);
    EXPECT_EQ(lines[last + 1], u"<td>12:00:00 line 40000 &lt;&amp;&gt;</td>"_s);
    EXPECT_EQ(lines[last + 3], u"</table>"_s);
}

TEST_F(WebServerTest, PagesShowWholeSnapshotsWhileTheEngineChangesValues) {
    options.publishIntervalMs = 2;
    // The table is replaced by 300 variables in seven groups, all starting at "0".
    ws.vars() = VariableTable();
    for (int i = 1; i <= 300; ++i)
        ws.vars().append(webVar(u"V%1"_s.arg(i), QString(), u"G%1"_s.arg(i % 7), QString(), 0, u"0"_s));
    startRun();
    ASSERT_TRUE(server->listening());
    // The engine thread sets every value to the same count, many times a second.
    int count = 0;
    QTimer engine;
    // Each timer tick sets every value to the new count, so a page built from one snapshot shows a
    // single count in all its value cells.
    QObject::connect(&engine, &QTimer::timeout, [&] {
        ++count;
        for (int i = 1; i <= ws.vars().PeremCount(); ++i)
            ws.vars().perem(i).Value = QString::number(count);
        // The number of alarm rows cycles 0, 1, 2 with the count, e.g. count 5 gives 2 rows.
        alarms.rows.assign(size_t(count % 3), {clock->now(), count, u"A"_s});
    });
    engine.start(1);

    const int port = server->port();
    std::atomic<int> done{0}, torn{0}, failed{0};
    std::set<std::string> seen[4];
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            // Even-numbered clients keep their connection alive and odd ones do not, so both paths
            // are exercised while values change.
            c.set_keep_alive(t % 2 == 0);
            for (int k = 0; k < 25; ++k) {
                // Every fifth request (k = 4, 9, …, 24) reads the alarm page, which is only
                // checked for a 200 status.
                auto r = c.Get(k % 5 == 4 ? "/alarm.php" : "/");
                if (!r || r->status != 200) {
                    ++failed;
                    continue;
                }
                if (k % 5 == 4) continue;
                // Every value cell of one page holds the same count.
                std::set<std::string> values;
                size_t at = 0;
                // Integer counts are shown with two decimals, e.g. "17,00", so each value cell
                // ends in ",00</td></tr>"; the text after the last "<td>" before it is the count.
                while ((at = r->body.find(",00</td></tr>", at)) != std::string::npos) {
                    const size_t open = r->body.rfind("<td>", at);
                    values.insert(r->body.substr(open + 4, at - open - 4));
                    at += 4;
                }
                // More than one count on a page means it mixed two snapshots and counts as torn.
                if (values.size() != 1)
                    ++torn;
                else
                    seen[t].insert(*values.begin());
            }
            ++done;
        });
    EXPECT_TRUE(waitUntil([&] { return done == 4; }, 60000));
    for (std::thread& t : clients)
        t.join();
    engine.stop();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    size_t distinct = 0;
    for (const auto& s : seen)
        distinct += s.size();
    // With one count recorded per client at least, a sum above 4 means some client saw the count
    // change between pages.
    EXPECT_GT(distinct, 4u); // the pages followed the changes
    stopRun();
}

// A real browser, when one is installed: the pages load, their rows are
// there and the Russian texts come out decoded.
TEST_F(WebServerTest, BrowserReadsThePages) {
    const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
    // The test is skipped, not failed, when no chromium is found on the PATH.
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed";
    alarms.rows.push_back({QDateTime(QDate(2015, 3, 8), QTime(7, 5, 9)), 2, u"Перегрев"_s});
    // The journal is written in cp1251, so the browser finding "Пуск" shows the server decoded it
    // before sending.
    writeBytes(dir.filePath(u"project/history/2015/03/10/reg.txt"_s), fromUtf8ToCp1251("07:00:01 Пуск\r\n"));
    startRun();
    ASSERT_TRUE(server->listening());
    struct Case {
        QString path, text;
    };
    for (const Case& c : {Case{u"/"_s, u"Напряжение"_s}, Case{u"/tstek.php"_s, u"Включен"_s},
                          Case{u"/reg.php"_s, u"07:00:01 Пуск"_s}, Case{u"/alarm.php"_s, u"Перегрев"_s},
                          Case{u"/arch.php"_s, u"Нет файла"_s}}) {
        QProcess p;
        // --dump-dom prints the page's DOM after loading, so the checks see what the browser
        // built, not the raw bytes.
        p.start(chromium, {u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--dump-dom"_s,
                           u"http://127.0.0.1:%1%2"_s.arg(server->port()).arg(c.path)});
        // The browser's requests are served by the server's own threads; the
        // engine thread only has to wait.
        ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000))
            << c.path.toStdString();
        const QString dom = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(dom.contains(c.text)) << c.path.toStdString();
        EXPECT_TRUE(dom.contains(u"Web-интерфейс SCADA-системы Kordan"_s)) << c.path.toStdString();
        if (c.path != u"/arch.php") {
            EXPECT_TRUE(dom.contains(u"<tr class="_s)) << c.path.toStdString();
        }
    }
}

} // namespace
