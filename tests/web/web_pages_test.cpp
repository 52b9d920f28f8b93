// The generated pages line by line, the group and date choices, the history
// files read into pages, and the static files by their endings.
#include "web_fixture.h"

#include "archives/web/webquery.h"
#include "archives/web/webtext.h"

#include <QDateTime>

using namespace kordan;
using namespace kordan::test;

namespace {

// Turns UTF-16 literals into a QStringList, so expected pages can be written as plain Russian
// text.
QStringList L(std::initializer_list<const char16_t*> lines) {
    QStringList out;
    for (const char16_t* l : lines)
        out << QString::fromUtf16(l);
    return out;
}

using WebPagesTest = WebSiteFixture;

// Only U1 and I2 appear, so Q1, the discrete row, is left out. A group's Russian name is used when
// it has one, and otherwise its code such as PS2. Both rows are "even" because the class follows
// the variable's 0-based position in the table (0 and 2), not the row number shown. "12,5" is
// shown as "12,50".
TEST_F(WebPagesTest, MeasurementsPageIsTheFrameAroundTheNonDiscreteRows) {
    const web::WebReply r = get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/html");
    EXPECT_EQ(r.cacheControl, "no-cache");
    EXPECT_EQ(pageLines(r.body),
              L({
                  u"<!DOCTYPE html>",
                  u"<html lang=\"ru\">",
                  u"<head>",
                  u"<title>Текущие измерения. Web-интерфейс SCADA-системы Kordan.</title>",
                  u"<meta charset=\"Windows-1251\">",
                  u"<link rel=\"stylesheet\" href=\"css/reset.css\" type=\"text/css\" media=\"all\">",
                  u"<link rel=\"stylesheet\" href=\"css/grid.css\" type=\"text/css\" media=\"all\">",
                  u"<link rel=\"stylesheet\" href=\"css/style.css\" type=\"text/css\" media=\"all\">",
                  u"<!--[if lt IE 7]>",
                  u"<link rel=\"stylesheet\" href=\"css/ie/ie6.css\" type=\"text/css\" media=\"screen\">",
                  u"<![endif]-->",
                  u"<!--[if lt IE 9]>",
                  u"<script type=\"text/javascript\" src=\"js/html5.js\"></script>",
                  u"<![endif]-->",
                  u"</head>",
                  u"",
                  u"<body id=\"page2\">",
                  u"<!-- header -->",
                  u"<header>",
                  u"<div class=\"container_12\">",
                  u"<!-- .logo -->",
                  u"<div class=\"logo\">",
                  u"<h1><a href=\"titek.php\">SCADA Kordan</a></h1>",
                  u"<span>Архивные и текущие значения SCADA</span>",
                  u"</div>",
                  u"<!-- /.logo -->",
                  u"<a href=\"#\" class=\"rss\"> </a>",
                  u"<nav>",
                  u"<ul>",
                  u"<li><a href=\"titek.php\" class=\"current\">Измерения</a></li>",
                  u"<li><a href=\"tstek.php\">Текущие сигналы</a></li>",
                  u"<li><a href=\"reg.php\">Журнал</a></li>",
                  u"<li><a href=\"arch.php\">Архив измерений</a></li>",
                  u"<li><a href=\"alarm.php\">Алармы</a></li>",
                  u"<li><a href=\"help.html\">Помощь</a></li>",
                  u"<li><a href=\"index-7.html\">О программе</a></li>",
                  u"</ul>",
                  u"</nav>",
                  u"</div>",
                  u"</header>",
                  u"<section id=\"main-banner\">",
                  u"<div class=\"container_12\">",
                  u"<!-- .banner -->",
                  u"<section id=\"content\">",
                  u"<FORM ACTION=titek.php METHOD=GET>",
                  u"<h7>Выберите объект</h7>",
                  u"<SELECT NAME=p_ti>",
                  u"<OPTION selected value = all>Все",
                  u"<OPTION value = PS1>ПС 1",
                  u"<OPTION value = PS2>PS2",
                  u"</SELECT>",
                  u"<INPUT TYPE=submit VALUE=\"Отобразить данные!\">",
                  u"</FORM>",
                  u"</div>",
                  u"</section>",
                  u"<section class=\"row-2\">",
                  u"<div class=\"container_12\">",
                  u"<table>",
                  u"<th>№</th><th>Объект</th><th>Имя измерения</th><th>Значение</th>",
                  u"<tr class=\"even\" ><td>1</td><td>ПС 1</td><td>Напряжение</td><td>12,50</td></tr>",
                  u"<tr class=\"even\" ><td>2</td><td>PS2</td><td>Ток</td><td>??\?</td></tr>",
                  u"</table>",
                  u"</div>",
                  u"</section>",
                  u"</section>",
                  u"<!-- footer -->",
                  u"<footer>",
                  u"<div class=\"container_12\">",
                  u"<div class=\"indent\">",
                  u"<nav>",
                  u"<ul>",
                  u"<li><a href=\"titek.php\">Текущие измерения</a></li>",
                  u"<li><a href=\"tstek.php\">Текущие сигналы</a></li>",
                  u"<li><a href=\"reg.php\">Журнал</a></li>",
                  u"<li><a href=\"arch.php\">Архив измерений</a></li>",
                  u"<li><a href=\"alarm.php\">Алармы</a></li>",
                  u"<li><a href=\"help.html\">Помощь</a></li>",
                  u"<li><a href=\"index-7.html\">О программе</a></li>",
                  u"</ul>",
                  u"</nav>",
                  u"<div>",
                  u"<div class=\"vlinks\"><a href=\"index-7.html\">kordan</a></div>",
                  u"<div class=\"v\">kordan &copy; <a href=\"index-7.html\">2014</a></div></div>",
                  u"</div>",
                  u"</div>",
                  u"</footer>",
                  u"</body>",
                  u"</html>",
              }));
    // The same page under its own name.
    EXPECT_EQ(page("/titek.php"), r.body);
}

// Q1 sits at table index 1, so its row is "odd" even though it is row 1 on the page. With no
// Russian name, its code fills the name cell, and the value "True" reads as "Включен".
TEST_F(WebPagesTest, SignalsPageShowsTheDiscreteRowByItsTableIndex) {
    const std::string body = page("/tstek.php");
    const QStringList all = pageLines(body);
    EXPECT_TRUE(all.contains(u"<title>Текущие сигналы. Web-интерфейс SCADA-системы Kordan.</title>"_s));
    EXPECT_TRUE(all.contains(u"<li><a href=\"tstek.php\" class=\"current\">Текущие сигналы</a></li>"_s));
    EXPECT_TRUE(all.contains(u"<li><a href=\"titek.php\">Измерения</a></li>"_s));
    EXPECT_EQ(ownLines(body),
              L({
                  u"<FORM ACTION=tstek.php METHOD=GET>",
                  u"<h7>Выберите объект</h7>",
                  u"<SELECT NAME=p_ti>",
                  u"<OPTION selected value = all>Все",
                  u"<OPTION value = PS1>ПС 1",
                  u"<OPTION value = PS2>PS2",
                  u"</SELECT>",
                  u"<INPUT TYPE=submit VALUE=\"Отобразить данные!\">",
                  u"</FORM>",
                  u"</div>",
                  u"</section>",
                  u"<section class=\"row-2\">",
                  u"<div class=\"container_12\">",
                  u"<table>",
                  u"<th>№</th><th>Объект</th><th>Имя Сигнала</th><th>Значение</th>",
                  u"<tr class=\"odd\" ><td>1</td><td>ПС 1</td><td>Q1</td><td>Включен</td></tr>",
                  u"</table>",
              }));
}

// Two groups are added: one whose name is not ASCII, and one whose name holds a space.
TEST_F(WebPagesTest, GroupChoiceSelectsRowsAndMarksItsOption) {
    vars.append(webVar(QStringLiteral("U3"), QStringLiteral("Н3"), QStringLiteral("ПС-3"), QString(), 0,
                       QStringLiteral("1")));
    vars.append(webVar(QStringLiteral("U4"), QStringLiteral("Н4"), QStringLiteral("A B"), QString(), 0,
                       QStringLiteral("2")));
    struct Case {
        std::string query;
        QStringList rows; // the name cells shown
        QString selected; // the option line marked selected
    };
    // An empty query and "all" both show every non-discrete row. A parameter beside p_ti, before
    // or after it, or an unknown group, leaves no row and no option marked. A space, sent as "+"
    // or "%20", matches the quoted option "A B". The percent-encoded form is what a browser sends
    // for the non-ASCII group.
    const std::vector<Case> cases = {
        {"", {u"Напряжение"_s, u"Ток"_s, u"Н3"_s, u"Н4"_s}, u"<OPTION selected value = all>Все"_s},
        {"p_ti=all", {u"Напряжение"_s, u"Ток"_s, u"Н3"_s, u"Н4"_s}, u"<OPTION selected value = all>Все"_s},
        {"p_ti=PS2", {u"Ток"_s}, u"<OPTION selected value = PS2>PS2"_s},
        {"p_ti=PS1&x=1", {}, QString()},
        {"x=1&p_ti=PS1", {}, QString()},
        {"p_ti=NONE", {}, QString()},
        // What browsers send for a cp1251 page: the group's name percent-encoded.
        {"p_ti=%CF%D1-3", {u"Н3"_s}, u"<OPTION selected value = ПС-3>ПС-3"_s},
        {"p_ti=A+B", {u"Н4"_s}, u"<OPTION selected value = \"A B\">A B"_s},
        {"p_ti=A%20B", {u"Н4"_s}, u"<OPTION selected value = \"A B\">A B"_s},
    };
    for (const Case& c : cases) {
        const QStringList own = ownLines(page("/", c.query));
        QStringList names, selected;
        for (const QString& l : own) {
            // On a row line, the fourth "<td>"-separated section is the name cell, and it is cut
            // at its "</td>".
            if (l.startsWith(u"<tr ")) names << l.section(u"<td>"_s, 3, 3).section(u"</td>"_s, 0, 0);
            if (l.startsWith(u"<OPTION selected")) selected << l;
        }
        EXPECT_EQ(names, c.rows) << c.query;
        EXPECT_EQ(selected, c.selected.isEmpty() ? QStringList() : QStringList{c.selected}) << c.query;
    }
}

TEST_F(WebPagesTest, ValueCellsOfMeasurementsAndSignals) {
    struct Case {
        QString value;
        int diskr;
        QString shown;
    };
    const std::vector<Case> cases = {
        {u"12,5"_s, 0, u"12,50"_s},      {u"12.5"_s, 0, u"12,50"_s}, // value texts hold "."
        {u"-0,004"_s, 0, u"0,00"_s},     {u"1.125"_s, 0, u"1,13"_s}, {u"???"_s, 0, u"???"_s},
        {u"-123456"_s, 0, u"-123456"_s}, {u"abc"_s, 0, u"abc"_s},    {u"True"_s, 1, u"Включен"_s},
        {u"1"_s, 1, u"Включен"_s},       {u"-1"_s, 1, u"Включен"_s}, {u"False"_s, 1, u"Отключен"_s},
        {u"0"_s, 1, u"Отключен"_s},      {u"2"_s, 1, u"???"_s},      {u"??"_s, 1, u"???"_s},
    };
    for (const Case& c : cases) {
        // A fresh table with the one row at index 0, so its line is always "even" and numbered 1,
        // and its group cells are empty.
        vars = VariableTable();
        vars.append(webVar(u"V"_s, QString(), QString(), QString(), c.diskr, c.value));
        const QStringList own = ownLines(page(c.diskr ? "/tstek.php" : "/"));
        ASSERT_GE(own.size(), 2);
        // The row is the last line but one, since the table's closing tag follows it.
        EXPECT_EQ(own[own.size() - 2],
                  u"<tr class=\"even\" ><td>1</td><td></td><td>V</td><td>"_s + c.shown + u"</td></tr>"_s)
            << c.value.toStdString();
    }
    // Under a "." locale the comma text no longer reads as a number.
    Locale point;
    // With "." as the separator, "12,5" no longer parses and is kept as text, while "7" is
    // formatted as "7.00"; W at index 1 is "odd".
    point.decimalSeparator = u'.';
    Locale::setCurrent(point);
    vars = VariableTable();
    vars.append(webVar(u"V"_s, QString(), QString(), QString(), 0, u"12,5"_s));
    vars.append(webVar(u"W"_s, QString(), QString(), QString(), 0, u"7"_s));
    const QStringList own = ownLines(page("/"));
    EXPECT_TRUE(own.contains(u"<tr class=\"even\" ><td>1</td><td></td><td>V</td><td>12,5</td></tr>"_s));
    EXPECT_TRUE(own.contains(u"<tr class=\"odd\" ><td>2</td><td></td><td>W</td><td>7.00</td></tr>"_s));
}

// Alarms are listed in the order they were pushed, with time as dd-MM-yy HH:mm:ss. The second
// alarm carries the true flag and gets the "held" class and a title.
TEST_F(WebPagesTest, AlarmPageListsActiveAlarmsInTheirOrder) {
    alarms.push_back({QDateTime(QDate(2015, 3, 8), QTime(7, 5, 9)), 3, u"Перегрев"_s});
    // Cleared, waiting for its acknowledgement: greyed like on the desktop.
    alarms.push_back({QDateTime(QDate(2015, 12, 31), QTime(23, 59, 1)), 1, u"Обрыв"_s, true});
    const web::WebReply r = get("/alarm.php");
    EXPECT_EQ(r.cacheControl, "no-cache");
    EXPECT_TRUE(pageLines(r.body).contains(u"<li><a href=\"alarm.php\" class=\"current\">Алармы</a></li>"_s));
    EXPECT_EQ(ownLines(r.body), L({
                                    u"</div>",
                                    u"</section>",
                                    u"<section class=\"row-2\">",
                                    u"<div class=\"container_12\">",
                                    u"<table>",
                                    u"<tr><th>№</th><th>Время</th><th>Приоритет</th><th>Сообщение</th></tr>",
                                    u"<tr class=\"even\" >",
                                    u"<td>1</td>",
                                    u"<td>08-03-15 07:05:09</td>",
                                    u"<td>3</td>",
                                    u"<td>Перегрев</td>",
                                    u"</tr>",
                                    u"<tr class=\"odd held\" title=\"Аларм снят, ожидает квитирования\" >",
                                    u"<td>2</td>",
                                    u"<td>31-12-15 23:59:01</td>",
                                    u"<td>1</td>",
                                    u"<td>Обрыв</td>",
                                    u"</tr>",
                                    u"</table>",
                                }));
}

// The three lines of a date choice that carry "selected".
QStringList selectedOptions(const QStringList& own) {
    // The journal and archive pages have three date lists (year, month and day), so a well-formed
    // page yields exactly three lines here.
    QStringList s;
    for (const QString& l : own)
        if (l.contains(u"selected")) s << l;
    return s;
}

// The file mixes CR LF, a lone LF, an empty line and a last line with no line end. Each becomes
// its own row, numbered from 1 and starting with "odd"; the trailing space is kept and markup is
// escaped.
TEST_F(WebPagesTest, JournalPageOfAChosenDay) {
    writeBytes(project(u"history/2015/03/08/reg.txt"_s), fromUtf8ToCp1251("07:00:01 ПС 1 Q1 Включение \r\n"
                                                                          "07:10:00 <script>x</script>\n"
                                                                          "\r\n"
                                                                          "07:20:00 последняя"));
    const std::string body = page("/reg.php", "p_year=2015&p_mounth=3&p_day=8");
    EXPECT_TRUE(
        pageLines(body).contains(u"<title>Журнал событий. Web-интерфейс SCADA-системы Kordan.</title>"_s));
    const QStringList own = ownLines(body);
    EXPECT_EQ(own.mid(0, 2), L({u"<FORM ACTION=reg.php METHOD=GET>", u"<SELECT NAME=p_year>"}));
    EXPECT_EQ(selectedOptions(own), L({u"<OPTION selected value = 2015>2015",
                                       u"<OPTION selected value = 3>март", u"<OPTION selected value = 8>8"}));
    // The comparison starts one line before the form's end, at the submit button.
    const qsizetype form = own.indexOf(u"</FORM>"_s);
    EXPECT_EQ(own.mid(form - 1), L({
                                     u"<INPUT TYPE=submit VALUE=\"Отобразить данные!\">",
                                     u"</FORM>",
                                     u"</div>",
                                     u"</section>",
                                     u"<section class=\"row-2\">",
                                     u"<div class=\"container_12\">",
                                     u"<h9>Журнал за 08-03-2015</h9>",
                                     u"<table>",
                                     u"<tr><th>№</th><th>Время         Событие      </th></tr>",
                                     u"<tr class=\"odd\" >",
                                     u"<td>1</td>",
                                     u"<td>07:00:01 ПС 1 Q1 Включение </td>",
                                     u"</tr>",
                                     u"<tr class=\"even\" >",
                                     u"<td>2</td>",
                                     u"<td>07:10:00 &lt;script&gt;x&lt;/script&gt;</td>",
                                     u"</tr>",
                                     u"<tr class=\"odd\" >",
                                     u"<td>3</td>",
                                     u"<td></td>",
                                     u"</tr>",
                                     u"<tr class=\"even\" >",
                                     u"<td>4</td>",
                                     u"<td>07:20:00 последняя</td>",
                                     u"</tr>",
                                     u"</table>",
                                 }));
}

TEST_F(WebPagesTest, DateChoiceFillsGapsFromTodayAndRefusesDatesThatDoNotExist) {
    struct Case {
        std::string query;
        QStringList selected;
        QString missingFile; // the day's file named in "Нет файла"
    };
    // A missing year, month or day is taken from today; "abc" for the year also falls back to
    // today's year, and a bare "x" parameter is ignored. With no history file, the page ends in a
    // line naming the full path it looked for.
    const std::vector<Case> cases = {
        {"",
         L({u"<OPTION selected value = 2015>2015", u"<OPTION selected value = 3>март",
            u"<OPTION selected value = 10>10"}),
         u"history/2015/03/10/reg.txt"_s},
        {"p_day=8",
         L({u"<OPTION selected value = 2015>2015", u"<OPTION selected value = 3>март",
            u"<OPTION selected value = 8>8"}),
         u"history/2015/03/08/reg.txt"_s},
        {"p_year=2014&p_mounth=12&p_day=31&x",
         L({u"<OPTION selected value = 2014>2014", u"<OPTION selected value = 12>декабрь",
            u"<OPTION selected value = 31>31"}),
         u"history/2014/12/31/reg.txt"_s},
        {"p_year=abc&p_mounth=2",
         L({u"<OPTION selected value = 2015>2015", u"<OPTION selected value = 2>февраль",
            u"<OPTION selected value = 10>10"}),
         u"history/2015/02/10/reg.txt"_s},
    };
    for (const Case& c : cases) {
        const QStringList own = ownLines(page("/reg.php", c.query));
        EXPECT_EQ(selectedOptions(own), c.selected) << c.query;
        EXPECT_EQ(own.last(), u"</h2>Нет файла "_s + project(c.missingFile) + u"</h2>"_s) << c.query;
    }
    // Dates that do not exist (April 31, Feb 29 of a non-leap year, month 13, day 0, year 0) give
    // a 500 text/plain reply with the date-encoding message. The same check holds on the archive
    // page.
    for (const std::string q : {"p_year=2015&p_mounth=4&p_day=31", "p_year=2015&p_mounth=2&p_day=29",
                                "p_mounth=13", "p_day=0", "p_year=0"}) {
        const web::WebReply r = get("/arch.php", q);
        EXPECT_EQ(r.status, 500) << q;
        EXPECT_EQ(r.contentType, "text/plain") << q;
        EXPECT_NE(r.body.find("Invalid argument to date encode"), std::string::npos) << r.body;
    }
    // February 29 of a leap year is accepted.
    EXPECT_EQ(get("/reg.php", "p_year=2016&p_mounth=2&p_day=29").status, 200);
}

TEST_F(WebPagesTest, YearListRunsFrom2014ToThisYear) {
    // Collects the option lines between the year SELECT and the first "</SELECT>" after it.
    auto years = [&] {
        QStringList y;
        bool inYears = false;
        for (const QString& l : ownLines(page("/arch.php"))) {
            if (l == u"<SELECT NAME=p_year>")
                inYears = true;
            else if (l == u"</SELECT>" && inYears)
                break;
            else if (inYears)
                y << l;
        }
        return y;
    };
    // The list starts at 2014 and ends at today's year, which is the one marked selected. When
    // today falls before 2014, the list is empty.
    today = QDate(2014, 6, 1);
    EXPECT_EQ(years(), L({u"<OPTION selected value = 2014>2014"}));
    today = QDate(2016, 6, 1);
    EXPECT_EQ(years(), L({u"<OPTION value = 2014>2014", u"<OPTION value = 2015>2015",
                          u"<OPTION selected value = 2016>2016"}));
    today = QDate(2013, 6, 1);
    EXPECT_EQ(years(), QStringList());
}

// Header titles are quoted with either double or single quotes and separated by commas. Each data
// line is cut at semicolons: the field after the last semicolon is dropped, which is why "tail"
// does not appear. Number cells are formatted as on the measurements page, and text cells are
// kept; rows start with "even".
TEST_F(WebPagesTest, ArchivePageTitlesFromTheHeaderAndFieldsBeforeSemicolons) {
    writeBytes(project(u"history/2015/03/10/archiv.txt"_s),
               fromUtf8ToCp1251("\"Напряжение\",\"Ток <A>\",'Частота',\r\n"
                                "10:00:00;1,5;abc;\r\n"
                                "10:00:10;2.25;-123456;7;tail\r\n"));
    const QStringList own = ownLines(page("/arch.php"));
    const qsizetype h = own.indexOf(u"<h9>Отчет за 10-03-2015</h9>"_s);
    ASSERT_GE(h, 0);
    EXPECT_EQ(
        own.mid(h),
        L({
            u"<h9>Отчет за 10-03-2015</h9>",
            u"<table>",
            u"<tr><th>№</th><th>Время</th><th>Напряжение</th><th>Ток &lt;A&gt;</th><th>Частота</th></tr>",
            u"<tr class=\"even\" >",
            u"<td>1</td>",
            u"<td>10:00:00</td>",
            u"<td>1,50</td>",
            u"<td>abc</td>",
            u"</tr>",
            u"<tr class=\"odd\" >",
            u"<td>2</td>",
            u"<td>10:00:10</td>",
            u"<td>2,25</td>",
            u"<td>-123456</td>",
            u"<td>7,00</td>",
            u"</tr>",
            u"</table>",
        }));

    // A file of its header alone: the heading and an empty table.
    writeBytes(project(u"history/2015/03/10/archiv.txt"_s), "\"A\",\r\n");
    // A header line with no data still gives the heading and an empty table.
    const QStringList headerOnly = ownLines(page("/arch.php"));
    EXPECT_EQ(headerOnly.mid(headerOnly.size() - 3),
              L({u"<h9>Отчет за 10-03-2015</h9>", u"<table>", u"</table>"}));
}

// Markup characters in names, groups, values and alarm texts are escaped, and a quote in an option
// value is escaped inside quotes. Characters outside cp1251, such as Ω and the emoji, become
// numeric references like &#937; and &#128512;.
TEST_F(WebPagesTest, TextsFromTablesAlarmsAndFilesAreEscaped) {
    vars = VariableTable();
    vars.append(webVar(u"<script>alert('x')</script>"_s, QString(), u"g\"><script>"_s, u"Объект & Ко"_s, 0,
                       u"<b>"_s));
    vars.append(webVar(u"V2"_s, u"Ω-контур 😀"_s, u"Ω"_s, QString(), 0, u"1"_s));
    alarms.push_back({QDateTime(QDate(2015, 3, 8), QTime(7, 5, 9)), 3, u"<img src=x onerror=alert(1)>"_s});
    const QStringList values = ownLines(page("/"));
    EXPECT_TRUE(values.contains(u"<OPTION value = \"g&quot;&gt;&lt;script&gt;\">Объект &amp; Ко"_s))
        << values.join('\n').toStdString();
    EXPECT_TRUE(values.contains(u"<OPTION value = \"&#937;\">&#937;"_s));
    EXPECT_TRUE(values.contains(
        u"<tr class=\"even\" ><td>1</td><td>Объект &amp; Ко</td>"
        u"<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td><td>&lt;b&gt;</td></tr>"_s));
    EXPECT_TRUE(
        values.contains(u"<tr class=\"odd\" ><td>2</td><td>&#937;</td><td>&#937;-контур &#128512;</td>"
                        u"<td>1,00</td></tr>"_s));
    EXPECT_TRUE(ownLines(page("/alarm.php")).contains(u"<td>&lt;img src=x onerror=alert(1)&gt;</td>"_s));
}

TEST_F(WebPagesTest, RefreshLineFollowsTheCharsetOnPagesOfCurrentValues) {
    refresh = 7;
    // Only the pages of current values (measurements, signals and alarms) are expected to carry
    // the refresh line, placed right after the charset line at index 5; on the journal and archive
    // pages, index 5 holds the first stylesheet.
    for (std::string_view path : {"/", "/tstek.php", "/alarm.php", "/reg.php", "/arch.php"}) {
        const QStringList all = pageLines(page(path));
        const bool current = path == "/" || path == "/tstek.php" || path == "/alarm.php";
        EXPECT_EQ(all[5],
                  current
                      ? u"<meta http-equiv=\"refresh\" content=\"7\">"_s
                      : u"<link rel=\"stylesheet\" href=\"css/reset.css\" type=\"text/css\" media=\"all\">"_s)
            << path;
        EXPECT_EQ(all[4], u"<meta charset=\"Windows-1251\">"_s);
    }
}

TEST_F(WebPagesTest, StaticFilesByTheirEndings) {
    writeBytes(webFolder() + u"/css/style.css"_s, "a{}\nb{}");
    writeBytes(webFolder() + u"/help.html"_s, "<p>\r\nhelp\r\n");
    writeBytes(webFolder() + u"/index-7.html"_s, "about\n");
    writeBytes(webFolder() + u"/data.json"_s, "{}");
    writeBytes(webFolder() + u"/logo.bmp"_s, "BM");
    writeBytes(webFolder() + u"/img/a.png"_s, "\x89PNG");
    writeBytes(webFolder() + u"/a.html.css"_s, "x");
    writeBytes(webFolder() + u"/empty.css"_s, "");
    struct Case {
        std::string path;
        int status;
        std::string type, cache, body;
    };
    // Text files are sent with their line ends made CR LF, and a final CR LF is added when one is
    // missing; an empty file stays empty. index-7.html is the only file here expected to get
    // no-cache. .bmp has no type and gives 404, as do a folder and a path under a page. A .png is
    // not read into body but named in file.
    const std::vector<Case> cases = {
        {"/css/style.css", 200, "text/css", "", "a{}\r\nb{}\r\n"},
        {"/help.html", 200, "text/html", "", "<p>\r\nhelp\r\n"},
        {"/index-7.html", 200, "text/html", "no-cache", "about\r\n"},
        {"/data.json", 200, "application/x-javascript", "", "{}\r\n"},
        {"/a.html.css", 200, "text/html", "", "x\r\n"}, // the last ending found wins
        {"/empty.css", 200, "text/css", "", ""},
        {"/logo.bmp", 404, "", "", ""},
        {"/missing.css", 404, "", "", ""},
        {"/img/a.png", 200, "image/png", "", ""}, // sent from the file
        {"/css", 404, "", "", ""},
        {"/titek.php/x.css", 404, "", "", ""},
    };
    for (const Case& c : cases) {
        const web::WebReply r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.contentType, c.type) << c.path;
        EXPECT_EQ(r.cacheControl, c.cache) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    // The reply names the PNG by its canonical path.
    EXPECT_EQ(get("/img/a.png").file, QFileInfo(webFolder() + u"/img/a.png"_s).canonicalFilePath());
    // Removing the file afterwards gives 404, so each request looks at the disk again.
    QFile::remove(webFolder() + u"/index-7.html"_s);
    EXPECT_EQ(get("/index-7.html").status, 404);
}

// The site's root itself lies under a folder named "x.css", yet .txt still gives 404 and only a
// real .css ending gives text/css.
TEST_F(WebPagesTest, EndingIsLookedForInThePathUnderTheWebFolderOnly) {
    // An install folder whose name holds ".css" must not type every file.
    QDir(dir.path()).mkpath(u"x.css/web"_s);
    writeBytes(dir.filePath(u"x.css/web/notes.txt"_s), "secret");
    writeBytes(dir.filePath(u"x.css/web/s.css"_s), "s");
    const web::WebSite site{dir.filePath(u"x.css/web"_s), snapshot(), today};
    EXPECT_EQ(web::RouteRequest(site, "/notes.txt", {}).status, 404);
    EXPECT_EQ(web::RouteRequest(site, "/s.css", {}).contentType, "text/css");
}

TEST(WebLineReader, LinesAcrossBlocksAndLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f.txt"_s);
    // A CR at the very end of the first block with its LF opening the next,
    // a line longer than a block, lone CR and LF ends, no final line end.
    std::string bytes(web::LineReader::kBlock - 1, 'a');
    bytes += "\r\n";
    bytes += std::string(web::LineReader::kBlock + 10, 'b');
    bytes += "\rc\n\nd";
    writeBytes(path, QByteArray::fromStdString(bytes));
    web::LineReader r(std::fopen(QFile::encodeName(path).constData(), "rb"));
    std::vector<size_t> sizes;
    std::string line;
    // The limit of 1 << 20 bytes is far above any line here, so no line is cut.
    while (r.readLine(&line, 1 << 20))
        sizes.push_back(line.size());
    EXPECT_EQ(sizes,
              (std::vector<size_t>{web::LineReader::kBlock - 1, web::LineReader::kBlock + 10, 1, 0, 1}));
}

// "+" decodes as a space and escapes are read as cp1251 bytes. A percent-encoded sequence can come
// out as one character, while malformed escapes such as a trailing "%2" or "%zz" are kept as
// written.
TEST(WebQuery, FormValuesDecodeAsCp1251) {
    EXPECT_EQ(web::decodeFormValue("%CF%D1+1"), u"ПС 1"_s);
    EXPECT_EQ(web::decodeFormValue("a%2"), u"a%2"_s);
    EXPECT_EQ(web::decodeFormValue("%26%23937%3B"), u"Ω"_s);
    EXPECT_EQ(web::decodeFormValue("x%zz"), u"x%zz"_s);
}

} // namespace
