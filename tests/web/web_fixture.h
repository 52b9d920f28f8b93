/*
 * Test support for the web pages: it builds a throwaway site in a temporary folder and reads the
 * replies back as lines of text. WebSiteFixture fills a VariableTable and an alarm list in SetUp
 * and creates the program/web and project folders. Each get() builds a fresh layout and snapshot
 * from the fields as they are at that moment, so a test can change vars, alarms, refresh or today
 * before it asks for a page. Replies come back as cp1251 bytes, which pageLines decodes and splits
 * at CR LF. ownLines then cuts off the shared head and foot so that a test compares only what
 * belongs to one page.
 */
#pragma once
// A small site for the web tests: three variables (the second discrete), a
// program folder with its web folder and load.ini, a project folder with its
// history, and the pages' texts decoded from cp1251 for comparison.
#include "archives/web/webpages.h"
#include "archives/web/webroute.h"
#include "archives/web/websnapshot.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "model/variabletable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Failing comparisons show the texts themselves.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Prints one element per line, so that a failed page comparison in gtest shows where the two lists
// part.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l)
        *os << "  " << s.toStdString() << "\n";
    *os << "}";
}

namespace kordan::test {

// The test sources hold UTF-8 literals, and this turns one into the cp1251 bytes that a project's
// history files hold on disk.
inline QByteArray fromUtf8ToCp1251(const char* text) {
    return toCp1251(QString::fromUtf8(text));
}

// Qt file and codec calls need an application object, so one is created only when none exists yet.
// argc and argv are static because QCoreApplication keeps references to them, so they must outlive
// it. The object is never deleted and lasts for the whole test process.
inline void ensureWebApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_web";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Builds one table row from the fields the pages read; diskr is narrowed to uint8_t, and slot is
// set to 1 in every row.
inline Tx2 webVar(const QString& perem, const QString& rus, const QString& group, const QString& groupRus,
                  int diskr, const QString& value) {
    Tx2 v;
    v.Perem = perem;
    v.Rus_name = rus;
    v.Obj_Eng_Name = group;
    v.Obj_Rus_Name = groupRus;
    v.Diskr = uint8_t(diskr);
    v.Value = value;
    v.slot = 1;
    return v;
}

// Parent folders are created first, so a deep history path such as history/Y/M/D can be written
// directly; on a failed open the ASSERT returns from this function only.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Page bytes -> lines (each must end with CR LF).
inline QStringList pageLines(const std::string& body) {
    QString text = fromCp1251(QByteArrayView(body.data(), qsizetype(body.size())));
    // A non-empty page must end with CR LF; an empty body is accepted and yields a list holding
    // one empty string.
    EXPECT_TRUE(text.isEmpty() || text.endsWith(u"\r\n")) << "page text must end with CR LF";
    // The final CR LF is chopped first so that split leaves no empty last element; for example
    // "a\r\nb\r\n" becomes {"a", "b"}.
    if (text.endsWith(u"\r\n")) text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// The page's own lines: after the head ("<section id=\"content\">") and
// before the foot (the three lines before "<!-- footer -->").
inline QStringList ownLines(const std::string& body) {
    const QStringList all = pageLines(body);
    const qsizetype from = all.indexOf(QStringLiteral("<section id=\"content\">"));
    const qsizetype footer = all.indexOf(QStringLiteral("<!-- footer -->"));
    if (from < 0 || footer < 3) return {QStringLiteral("(no frame)")};
    return all.mid(from + 1, footer - 3 - (from + 1));
}

// Each test gets its own temporary folder, table, alarm list and clock day, all of which the test
// may change before it calls get() or page().
class WebSiteFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VariableTable vars;
    std::vector<ActiveAlarmRow> alarms;
    // Seconds for the refresh meta line; 0 is the value under which the pages are expected to
    // carry none.
    int refresh = 0;
    // Stands in for the current date in each request, so that date defaults and the year list do
    // not depend on the real clock.
    QDate today{2015, 3, 10};

    void SetUp() override {
        ensureWebApp();
        Locale::setCurrent(Locale());
        vars.append(webVar(QStringLiteral("U1"), QStringLiteral("Напряжение"), QStringLiteral("PS1"),
                           QStringLiteral("ПС 1"), 0, QStringLiteral("12,5")));
        vars.append(webVar(QStringLiteral("Q1"), QString(), QStringLiteral("PS1"), QStringLiteral("ПС 1"), 1,
                           QStringLiteral("True")));
        vars.append(webVar(QStringLiteral("I2"), QStringLiteral("Ток"), QStringLiteral("PS2"), QString(), 0,
                           QStringLiteral("???")));
        QDir(dir.path()).mkpath(QStringLiteral("program/web/css"));
        QDir(dir.path()).mkpath(QStringLiteral("project"));
    }
    // Restores the default locale so that a separator set by one test does not reach the next.
    void TearDown() override { Locale::setCurrent(Locale()); }

    QString program(const QString& rel = QString()) const {
        return dir.filePath(QStringLiteral("program/") + rel);
    }
    QString project(const QString& rel = QString()) const {
        return dir.filePath(QStringLiteral("project/") + rel);
    }
    QString webFolder() const { return program(QStringLiteral("web")); }

    // Rebuilt on every request from the current fields; the layout takes the project folder and
    // the refresh seconds, and the snapshot joins the table with the alarms.
    std::shared_ptr<const web::WebSnapshot> snapshot() {
        auto layout = web::buildLayout(vars, dir.filePath(QStringLiteral("project")), refresh);
        return web::takeSnapshot(vars, layout, alarms);
    }
    // Routes one request against the web folder, a fresh snapshot and today, just as the server
    // would, and returns the raw reply.
    web::WebReply get(std::string_view path, std::string_view query = {}) {
        return web::RouteRequest({webFolder(), snapshot(), today}, path, query);
    }
    // The whole body of a page, its streamed part included.
    std::string page(std::string_view path, std::string_view query = {}) {
        web::WebReply r = get(path, query);
        // The body is streamed into the failure message, so a non-200 reply shows its error text.
        EXPECT_EQ(r.status, 200) << r.body;
        // Long pages put part of their text in more, and wholePage joins it to body; the reply is
        // moved, since it is not used after this.
        return web::wholePage({std::move(r.body), std::move(r.more)});
    }
};

} // namespace kordan::test
