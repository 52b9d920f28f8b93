/*
 * Builds the HTML of the web pages into one std::string. buildPage writes the page's cached head,
 * then the page's own part, then the shared foot. The measurement, signal and alarm pages are
 * filled at once from the published snapshot. The journal and archive pages write their date form
 * and the start of the table, then hand back a BodyStream; it reads the day's file through a
 * LineReader and appends rows piece by piece, ending with the foot. The heads, the foot, the fixed
 * fragments and a snapshot's all-groups rows are rendered once and reused.
 */
#include "archives/web/webpages.h"

#include "archives/web/webquery.h"
#include "archives/web/webtext.h"
#include "common/cp1251.h"
#include "common/datetime.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace kordan::web {
namespace {

// Pieces of a streamed page are handed on at about this size.
constexpr size_t kPieceBytes = 32 * 1024;
// An archive line is split into its fields whole; a longer one is cut here.
constexpr size_t kMaxArchiveLine = 1024 * 1024;

// Passes each fixed line through markupLine and joins the results, so a block of static markup is
// converted once into one string.
std::string lines(std::initializer_list<const char16_t*> texts) {
    std::string s;
    for (const char16_t* t : texts)
        s += markupLine(QStringView(t));
    return s;
}

// ------------------------------------------------------------------ frame

struct MenuEntry {
    WebPage page;
    const char16_t* target;
    const char16_t* label;
};
// The order here is the order of the menu on every page; makeHead marks the entry of the page
// being built with class current.
constexpr std::array<MenuEntry, 5> kMenu = {{
    {WebPage::Measurements, u"titek.php", u"Измерения"},
    {WebPage::Signals, u"tstek.php", u"Текущие сигналы"},
    {WebPage::Journal, u"reg.php", u"Журнал"},
    {WebPage::Archive, u"arch.php", u"Архив измерений"},
    {WebPage::Alarms, u"alarm.php", u"Алармы"},
}};

// Used only for the <title>; the final empty string is reached only for a value outside the five
// enumerators.
const char16_t* titleOf(WebPage page) {
    switch (page) {
    case WebPage::Measurements:
        return u"Текущие измерения";
    case WebPage::Signals:
        return u"Текущие сигналы";
    case WebPage::Journal:
        return u"Журнал событий";
    case WebPage::Alarms:
        return u"Текущие аварии";
    case WebPage::Archive:
        return u"Архив измерений";
    }
    return u"";
}

// The head up to the charset line, and from there on, per page.
struct Head {
    std::string upToCharset;
    std::string rest;
};

// Only the title and the entry that carries class current differ between pages. Splitting the head
// at the charset line lets appendHead insert the refresh tag without rebuilding either part.
Head makeHead(WebPage page) {
    Head h;
    h.upToCharset = lines({u"<!DOCTYPE html>", u"<html lang=\"ru\">", u"<head>"});
    h.upToCharset += markupLine(QStringLiteral("<title>") + QString::fromUtf16(titleOf(page)) +
                                QStringLiteral(". Web-интерфейс SCADA-системы Kordan.</title>"));
    h.upToCharset += lines({u"<meta charset=\"Windows-1251\">"});
    h.rest = lines({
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
    });
    for (const MenuEntry& e : kMenu) {
        const QString cls = e.page == page ? QStringLiteral(" class=\"current\"") : QString();
        h.rest += markupLine(QStringLiteral("<li><a href=\"") + QString::fromUtf16(e.target) + u'"' + cls +
                             u'>' + QString::fromUtf16(e.label) + QStringLiteral("</a></li>"));
    }
    h.rest += lines({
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
    });
    return h;
}

void appendHead(std::string& out, WebPage page, int refreshSeconds) {
    // Built once on first use and indexed by the enum's value, so the order of this array must
    // stay that of WebPage: Measurements, Signals, Journal, Archive, Alarms.
    static const std::array<Head, 5> heads = {makeHead(WebPage::Measurements), makeHead(WebPage::Signals),
                                              makeHead(WebPage::Journal), makeHead(WebPage::Archive),
                                              makeHead(WebPage::Alarms)};
    const Head& h = heads[size_t(page)];
    out += h.upToCharset;
    // The pages of current values may ask the browser to fetch them again.
    if (refreshSeconds > 0 &&
        (page == WebPage::Measurements || page == WebPage::Signals || page == WebPage::Alarms)) {
        // A refresh of 30 seconds gives <meta http-equiv="refresh" content="30"> right after the
        // charset line.
        out += "<meta http-equiv=\"refresh\" content=\"";
        out += std::to_string(refreshSeconds);
        out += "\">\r\n";
    }
    out += h.rest;
}

// Closes the sections that the head and the page parts opened, then repeats the menu links as a
// footer; built once and returned by reference.
const std::string& foot() {
    static const std::string f = lines({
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
    });
    return f;
}

// ------------------------------------------------------------------ current values

void appendRowStart(std::string& out, bool even, int number) {
    // Callers choose the class from their own counters; the first cell is the running number shown
    // to the user.
    out += even ? "<tr class=\"even\" >" : "<tr class=\"odd\" >";
    out += "<td>";
    out += std::to_string(number);
    out += "</td>";
}

// The row class follows row.index, the variable's position in the layout, while the shown number
// counts only the rows written. With one group chosen, the numbers run 1, 2, 3 while the stripes
// follow the layout positions.
void appendRows(std::string& out, const WebSnapshot& snap, bool discrete, const GroupChoice& choice) {
    static const std::string on = markup(u"Включен");
    static const std::string off = markup(u"Отключен");
    const WebLayout& layout = *snap.layout;
    int number = 0;
    for (const WebRow& row : discrete ? layout.discreteRows : layout.measurementRows) {
        // This test is the same as !choice.selects(row.group).
        if (!choice.all && !choice.names(row.group)) continue;
        appendRowStart(out, row.index % 2 == 1, ++number);
        out += row.cells;
        out += "<td>";
        static const QString none;
        const QString& value = size_t(row.index) < snap.values.size() ? snap.values[size_t(row.index)] : none;
        if (discrete) {
            if (value == u"True" || value == u"1" || value == u"-1")
                out += on;
            else if (value == u"False" || value == u"0")
                out += off;
            else
                out += "???";
        } else if (!appendDisplayNumber(out, value)) {
            // Reached when appendDisplayNumber did not take the value as a number; the text is
            // then escaped as it stands.
            appendEscaped(out, value);
        }
        out += "</td></tr>\r\n";
    }
}

// Writes the group form, then the table head and the rows. Every group of the layout is offered as
// an option. The one the query names is marked selected, and the all option is marked selected
// when the choice is all.
void appendValuesPage(std::string& out, const WebSnapshot& snap, std::string_view query, bool discrete) {
    static const std::string formMeasurements =
        lines({u"<FORM ACTION=titek.php METHOD=GET>", u"<h7>Выберите объект</h7>", u"<SELECT NAME=p_ti>"});
    static const std::string formSignals =
        lines({u"<FORM ACTION=tstek.php METHOD=GET>", u"<h7>Выберите объект</h7>", u"<SELECT NAME=p_ti>"});
    static const std::string allSelected = markupLine(u"<OPTION selected value = all>Все");
    static const std::string allPlain = markupLine(u"<OPTION value = all>Все");
    static const std::string formEnd =
        lines({u"</SELECT>", u"<INPUT TYPE=submit VALUE=\"Отобразить данные!\">", u"</FORM>", u"</div>",
               u"</section>", u"<section class=\"row-2\">", u"<div class=\"container_12\">", u"<table>"});
    static const std::string headMeasurements =
        markupLine(u"<th>№</th><th>Объект</th><th>Имя измерения</th><th>Значение</th>");
    static const std::string headSignals =
        markupLine(u"<th>№</th><th>Объект</th><th>Имя Сигнала</th><th>Значение</th>");
    const WebLayout& layout = *snap.layout;
    const GroupChoice choice = chooseGroup(query);
    out += discrete ? formSignals : formMeasurements;
    out += choice.all ? allSelected : allPlain;
    for (const WebGroup& g : layout.groups) {
        out += choice.names(g.Name) ? "<OPTION selected value = " : "<OPTION value = ";
        appendAttributeValue(out, g.Name);
        out += '>';
        appendEscaped(out, g.Caption);
        endLine(out);
    }
    out += formEnd;
    out += discrete ? headSignals : headMeasurements;

    // Only the all-groups rows are cached in the snapshot, since they do not depend on the query
    // text. call_once renders them on the first such request for this snapshot and makes any
    // concurrent request wait for that text. A single-group choice is rendered anew on each
    // request.
    if (choice.all) {
        WebSnapshot::RenderedRows& all = discrete ? snap.allSignalRows : snap.allMeasurementRows;
        std::call_once(all.once, [&] { appendRows(all.text, snap, discrete, choice); });
        out += all.text;
    } else {
        appendRows(out, snap, discrete, choice);
    }
    appendLine(out, "</table>");
}

// Rows follow the order of snap.alarms. Row n gets class even when n is odd, as on the values
// pages. A held row adds held to its class and a title.
void appendAlarmPage(std::string& out, const WebSnapshot& snap) {
    static const std::string top =
        lines({u"</div>", u"</section>", u"<section class=\"row-2\">", u"<div class=\"container_12\">",
               u"<table>", u"<tr><th>№</th><th>Время</th><th>Приоритет</th><th>Сообщение</th></tr>"});
    out += top;
    int n = 0;
    for (const ActiveAlarmRow& a : snap.alarms) {
        ++n;
        // A cleared alarm waiting for its acknowledgement is greyed, as on the desktop.
        if (a.held) {
            out += n % 2 == 1 ? "<tr class=\"even held\" title=\"" : "<tr class=\"odd held\" title=\"";
            appendMarkup(out, u"Аларм снят, ожидает квитирования");
            out += "\" >";
            endLine(out);
        } else {
            appendLine(out, n % 2 == 1 ? "<tr class=\"even\" >" : "<tr class=\"odd\" >");
        }
        out += "<td>" + std::to_string(n) + "</td>\r\n<td>";
        appendEscaped(out, formatDateTime(u"dd-mm-yy hh:mm:ss", a.time));
        out += "</td>\r\n<td>" + std::to_string(a.priority) + "</td>\r\n<td>";
        appendEscaped(out, a.message);
        out += "</td>\r\n</tr>\r\n";
    }
    appendLine(out, "</table>");
}

// ------------------------------------------------------------------ date pages

void appendDateChoice(std::string& out, WebPage page, const DateChoice& c, const QDate& today) {
    // Writes three selects named p_year, p_mounth and p_day, the names chooseDate reads, and marks
    // the option matching the current choice as selected.
    static constexpr std::array<const char16_t*, 12> months = {
        u"январь", u"февраль", u"март",     u"апрель",  u"май",    u"июнь",
        u"июль",   u"август",  u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
    static const std::string formEnd =
        lines({u"<INPUT TYPE=submit VALUE=\"Отобразить данные!\">", u"</FORM>", u"</div>", u"</section>",
               u"<section class=\"row-2\">", u"<div class=\"container_12\">"});
    auto option = [&](int value, bool selected, QStringView label) {
        out += selected ? "<OPTION selected value = " : "<OPTION value = ";
        out += std::to_string(value);
        out += '>';
        appendMarkup(out, label);
        endLine(out);
    };
    appendLine(out, page == WebPage::Journal ? "<FORM ACTION=reg.php METHOD=GET>"
                                             : "<FORM ACTION=arch.php METHOD=GET>");
    appendLine(out, "<SELECT NAME=p_year>");
    // Years run from 2014 to today's year. A chosen year outside that range has no selected
    // option, and when today's year is before 2014 the select is empty.
    for (int y = 2014; y <= today.year(); ++y)
        option(y, y == c.year, QString::number(y));
    appendLine(out, "</SELECT>");
    appendLine(out, "<SELECT NAME=p_mounth size=1 VALUE=2>");
    for (int m = 1; m <= 12; ++m)
        option(m, m == c.month, QStringView(months[size_t(m - 1)]));
    appendLine(out, "</SELECT>");
    appendLine(out, "<SELECT NAME=p_day>");
    // Every month offers days 1 to 31; chooseDate rejects a day the month lacks with PageError
    // when the form is submitted.
    for (int d = 1; d <= 31; ++d)
        option(d, d == c.day, QString::number(d));
    appendLine(out, "</SELECT>");
    out += formEnd;
}

// The day's file lies under history/ in the project folder, in year, month and day folders
// zero-padded to four, two and two digits.
QString dayFile(const WebLayout& layout, const QDate& day, const char16_t* name) {
    return layout.projectFolder + QStringLiteral("/history/") +
           QString::asprintf("%04d/%02d/%02d/", day.year(), day.month(), day.day()) +
           QString::fromUtf16(name);
}

// Only a regular file is opened. A missing path, a folder or a failed fopen gives null, and the
// pages report it as a missing file.
std::FILE* openForReading(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return nullptr;
    return std::fopen(QFile::encodeName(path).constData(), "rb");
}

void appendMissingFile(std::string& out, const QString& path) {
    static const std::string missing = markup(u"</h2>Нет файла ");
    out += missing;
    appendEscaped(out, path);
    appendLine(out, "</h2>");
}

// The journal's rows, streamed: one row per line of the day's reg.txt.
class JournalStream {
public:
    // The LineReader takes over f and closes it in its destructor, so the file stays open as long
    // as the stream lives.
    explicit JournalStream(std::FILE* f) : reader_(f) {}
    // Appends rows until out holds at least kPieceBytes bytes, so the size of a piece depends on
    // what out already held. A line that crosses a piece or block boundary stays in one row:
    // inRow_ keeps the row open and the next piece continues its cell. At the end of the file it
    // closes the table, adds the foot and returns true once more; every call after that returns
    // false.
    bool operator()(std::string& out) {
        if (done_) return false;
        std::string_view piece;
        bool end = false;
        while (out.size() < kPieceBytes) {
            if (!reader_.next(&piece, &end)) {
                appendLine(out, "</table>");
                out += foot();
                done_ = true;
                return true;
            }
            if (!inRow_) {
                ++line_;
                // Rows alternate by line number, and the first line takes class odd.
                appendLine(out, line_ % 2 == 1 ? "<tr class=\"odd\" >" : "<tr class=\"even\" >");
                out += "<td>" + std::to_string(line_) + "</td>\r\n<td>";
                inRow_ = true;
            }
            // The line's bytes are escaped into the cell without being decoded or re-encoded.
            appendEscapedBytes(out, piece);
            if (end) {
                out += "</td>\r\n</tr>\r\n";
                inRow_ = false;
            }
        }
        return true;
    }

private:
    LineReader reader_;
    // The number of lines started so far, shown in each row's first cell.
    long long line_ = 0;
    // A row is open whose line has not ended yet.
    bool inRow_ = false;
    // The foot has been written, so later calls append nothing.
    bool done_ = false;
};

// Each field closed by ';' becomes one cell, and text after the last ';' is not written: "x;y"
// gives one cell, x. A field is decoded from cp1251 only to try it as a number; if
// appendDisplayNumber does not take it, the field's original bytes are escaped.
void appendArchiveCells(std::string& out, const std::string& line) {
    size_t from = 0;
    for (size_t semi = line.find(';'); semi != std::string::npos; semi = line.find(';', from)) {
        const std::string_view field(line.data() + from, semi - from);
        out += "<td>";
        const QString text = fromCp1251(QByteArrayView(field.data(), qsizetype(field.size())));
        if (!appendDisplayNumber(out, text)) appendEscapedBytes(out, field);
        out += "</td>\r\n";
        from = semi + 1;
    }
}

// The archive's rows, streamed: one row per line after the header.
class ArchiveStream {
public:
    // Takes a line already read, which is emitted before any further read; archivePage reads the
    // first data row itself to learn whether the file has one.
    ArchiveStream(std::shared_ptr<LineReader> reader, std::string firstRow)
        : reader_(std::move(reader)), line_(std::move(firstRow)), haveLine_(true) {}
    explicit ArchiveStream(std::shared_ptr<LineReader> reader) : reader_(std::move(reader)) {}
    // Follows the journal's piece rule: rows until out reaches kPieceBytes, then the table end and
    // the foot, then false. Each line is read whole, up to kMaxArchiveLine bytes, because its
    // fields are split only once the line is complete.
    bool operator()(std::string& out) {
        if (done_) return false;
        while (out.size() < kPieceBytes) {
            // haveLine_ is set only for the row handed in by the constructor; every later row is
            // read here.
            if (!haveLine_ && !reader_->readLine(&line_, kMaxArchiveLine)) {
                appendLine(out, "</table>");
                out += foot();
                done_ = true;
                return true;
            }
            haveLine_ = false;
            ++row_;
            appendLine(out, row_ % 2 == 1 ? "<tr class=\"even\" >" : "<tr class=\"odd\" >");
            out += "<td>" + std::to_string(row_) + "</td>\r\n";
            appendArchiveCells(out, line_);
            appendLine(out, "</tr>");
        }
        return true;
    }

private:
    // Shared with archivePage, which reads the header through it; this copy keeps the file open
    // after archivePage returns.
    std::shared_ptr<LineReader> reader_;
    std::string line_;
    bool haveLine_ = false;
    long long row_ = 0;
    bool done_ = false;
};

// Column titles of the archive header: each title in double quotes (or
// apostrophes), followed by a comma.
QStringList archiveTitles(QString rest) {
    // Takes the text between each opening quote and the next quote, then skips past the following
    // comma: "A","B" gives A and B. A double quote is looked for first anywhere in the rest, and
    // an apostrophe only when no double quote is left. A title without a closing quote takes the
    // rest of the text, and the list ends where no comma follows.
    QStringList titles;
    while (!rest.isEmpty()) {
        qsizetype open = rest.indexOf(u'"');
        if (open < 0) open = rest.indexOf(u'\'');
        if (open < 0) break;
        rest.remove(0, open + 1);
        qsizetype close = rest.indexOf(u'"');
        if (close < 0) close = rest.indexOf(u'\'');
        if (close < 0) {
            titles << rest;
            break;
        }
        titles << rest.left(close);
        rest.remove(0, close + 1);
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0) break;
        rest.remove(0, comma + 1);
    }
    return titles;
}

// The caption is followed directly by the day as dd-mm-yyyy, so each caption ends with a blank.
void appendDatedHeading(std::string& out, const char16_t* caption, const QDate& day) {
    out += "<h9>";
    appendMarkup(out, QStringView(caption));
    appendMarkup(out, formatDateTime(u"dd-mm-yyyy", day, QTime(0, 0)));
    appendLine(out, "</h9>");
}

// The date form comes first, so it appears on a missing-file answer too. Without the file the page
// ends with its foot and no stream. With it, the stream is held by a shared_ptr so the BodyStream
// function stays copyable, and the stream writes the rows and the foot.
PageOutput journalPage(std::string& out, const WebSnapshot& snap, std::string_view query,
                       const QDate& today) {
    static const std::string tableHead =
        lines({u"<table>", u"<tr><th>№</th><th>Время         Событие      </th></tr>"});
    const DateChoice c = chooseDate(query, today);
    appendDateChoice(out, WebPage::Journal, c, today);
    const QString path = dayFile(*snap.layout, c.date, u"reg.txt");
    std::FILE* f = openForReading(path);
    if (!f) {
        appendMissingFile(out, path);
        out += foot();
        return {std::move(out), {}};
    }
    auto stream = std::make_shared<JournalStream>(f);
    appendDatedHeading(out, u"Журнал за ", c.date);
    out += tableHead;
    return {std::move(out), [stream](std::string& o) { return (*stream)(o); }};
}

// Reads the header and the first data line before returning. A file with fewer than two lines
// gives an empty table and a complete page with no stream, and the reader and its file are
// released with it. The header's quoted titles become columns after the fixed number and time
// columns.
PageOutput archivePage(std::string& out, const WebSnapshot& snap, std::string_view query,
                       const QDate& today) {
    const DateChoice c = chooseDate(query, today);
    appendDateChoice(out, WebPage::Archive, c, today);
    const QString path = dayFile(*snap.layout, c.date, u"archiv.txt");
    std::FILE* f = openForReading(path);
    if (!f) {
        appendMissingFile(out, path);
        out += foot();
        return {std::move(out), {}};
    }
    auto reader = std::make_shared<LineReader>(f);
    appendDatedHeading(out, u"Отчет за ", c.date);
    appendLine(out, "<table>");
    std::string header, first;
    if (!reader->readLine(&header, kMaxArchiveLine) || !reader->readLine(&first, kMaxArchiveLine)) {
        appendLine(out, "</table>");
        out += foot();
        return {std::move(out), {}};
    }
    static const std::string headingStart = markup(u"<tr><th>№</th><th>Время</th>");
    out += headingStart;
    for (const QString& t :
         archiveTitles(fromCp1251(QByteArrayView(header.data(), qsizetype(header.size()))))) {
        out += "<th>";
        appendEscaped(out, t);
        out += "</th>";
    }
    appendLine(out, "</tr>");
    auto stream = std::make_shared<ArchiveStream>(reader, std::move(first));
    return {std::move(out), [stream](std::string& o) { return (*stream)(o); }};
}

} // namespace

// The reader owns its FILE from construction; a null file is allowed.
LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

// Pieces point into buf_ and are valid only until the next call, since a refill overwrites them.
// For a\r\nb followed by the end of the file: piece a with lineEnd; the LF is swallowed through
// skipLF_; piece b without lineEnd when the data runs out; an empty piece with lineEnd closes it;
// then false.
bool LineReader::next(std::string_view* piece, bool* lineEnd) {
    for (;;) {
        if (pos_ == len_) {
            if (!eof_) {
                // A short read marks the end of the file so no further fread follows. A full block
                // may still be followed by a read of zero bytes, which lands in the same end
                // handling.
                len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
                pos_ = 0;
                if (len_ < buf_.size()) eof_ = true;
                if (len_ > 0) continue;
            }
            // A line given out without its end is closed by an empty final piece, so callers
            // always see lineEnd before false.
            if (inLine_) {
                inLine_ = false;
                *piece = {};
                *lineEnd = true;
                return true;
            }
            return false;
        }
        // Checked after any refill, so a CR at the end of one block and an LF at the start of the
        // next still count as one line end.
        if (skipLF_) {
            skipLF_ = false;
            if (buf_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const char* begin = buf_.data() + pos_;
        size_t k = pos_;
        while (k < len_ && buf_[k] != '\r' && buf_[k] != '\n')
            ++k;
        *piece = std::string_view(begin, k - pos_);
        if (k < len_) {
            // A CR may be followed by an LF in the next call or block; a lone LF ends the line
            // with nothing to skip.
            skipLF_ = buf_[k] == '\r';
            *lineEnd = true;
            inLine_ = false;
            pos_ = k + 1;
        } else {
            *lineEnd = false;
            // The block ran out in the middle of a line: the piece is partial and the line
            // continues in the next call.
            inLine_ = true;
            pos_ = len_;
        }
        return true;
    }
}

// Collects pieces up to the line end and keeps only the first cap bytes, but still consumes the
// rest so the next call starts at the following line; with cap 4, the line abcdef gives abcd.
// Returns false only when no piece was left at all.
bool LineReader::readLine(std::string* line, size_t cap) {
    line->clear();
    std::string_view piece;
    bool end = false;
    bool any = false;
    while (next(&piece, &end)) {
        any = true;
        if (line->size() < cap) line->append(piece.substr(0, cap - line->size()));
        if (end) return true;
    }
    return any;
}

PageOutput buildPage(WebPage page, std::string_view query, const WebSnapshot& snap, const QDate& today) {
    std::string out;
    // Reserves 160 bytes per measurement row and group on the values pages, counting measurement
    // rows for the signals page too; 100 rows and 5 groups reserve 8192 + 16800 bytes.
    out.reserve(page == WebPage::Measurements || page == WebPage::Signals
                    ? 8192 + 160 * (snap.layout->measurementRows.size() + snap.layout->groups.size())
                    : 8192);
    // A date that does not exist fails before anything is written.
    if (page == WebPage::Journal || page == WebPage::Archive) chooseDate(query, today);
    appendHead(out, page, snap.layout->refreshSeconds);
    // Journal and archive return their own output, which carries either the foot or a stream that
    // ends with it; the other pages get the foot after the switch.
    switch (page) {
    case WebPage::Measurements:
    case WebPage::Signals:
        appendValuesPage(out, snap, query, page == WebPage::Signals);
        break;
    case WebPage::Alarms:
        appendAlarmPage(out, snap);
        break;
    case WebPage::Journal:
        return journalPage(out, snap, query, today);
    case WebPage::Archive:
        return archivePage(out, snap, query, today);
    }
    out += foot();
    return {std::move(out), {}};
}

// Calls more with the body until it returns false, each call appending to the same string.
std::string wholePage(PageOutput out) {
    if (out.more)
        while (out.more(out.body)) {
        }
    return std::move(out.body);
}

} // namespace kordan::web
