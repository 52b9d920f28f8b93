/*
 * Runs the moving trends and answers the trend window and the script chart commands, all through
 * the run-time TrendChart state that trendOf attaches to each chart object. The constructor hooks
 * applyCheckMarks, StartTrends and StopTrends into the engine's run-mode sequence. StartTrends
 * gives each moving trend of the open schemes a Ticker whose timer calls TrendTick. TrendTick
 * gates the tick by the sampling period, samples one expression per series (or sums a value array
 * into fixed points) and moves the bottom axis through pointAdded. Settings are read from the
 * chart object on each tick, so everything but the ticker interval follows edits at once. Picture
 * commands depend on the desktop's render callback and log once when it is absent.
 */
#include "trends/trendservice.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "common/numbers.h"
#include "engine/engine.h"
#include "engine/runmode.h"
#include "model/schemes/scheme.h"
#include "trends/metafile.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cmath>

namespace kordan {

namespace {
// Keys under which the steps are attached to the run sequence; the destructor detaches by the same
// keys.
const QString kService = QStringLiteral("moving trends");
const QString kChannels = QStringLiteral("trend channels");

// Points in view of a chart, at least 1; used to reset the bottom axis to 0..dina.
int dinaOf(const SchemeObject& chart) {
    return TrendSettings::of(chart).pointsInView();
}
} // namespace

// One running moving trend: the chart it samples, its effective interval, and the timer owned with
// it, so destroying the Ticker also ends the timer's connection.
struct TrendService::Ticker {
    SchemeObject* chart = nullptr;
    int interval = 0;
    bool aligned = false; // a whole-second ticker follows the clock's seconds
    QTimer timer;
};

// Registers itself as both the trend sampler and the chart service, then attaches three run-mode
// steps: channel binding and trend start at the start of run mode, trend stop at its end.
TrendService::TrendService(Engine& ws) : ws_(ws) {
    ws_.services().trends = this;
    ws_.services().charts = this;
    RunModeSequence& seq = ws_.runSequence();
    seq.attach(StartStep::TrendsAndScriptTimers, kChannels, [this] { applyCheckMarks(); });
    seq.attach(StartStep::StartChartTimers, kService, [this] { StartTrends(); });
    seq.attach(StopStep::MenusAndWatchdog, kService, [this] { StopTrends(); });
}

// Tickers go first so no timer fires into a half-destroyed service; the service slots are cleared
// only if another service has not replaced this one.
TrendService::~TrendService() {
    tickers_.clear();
    ws_.runSequence().detach(kService);
    ws_.runSequence().detach(kChannels);
    if (ws_.services().trends == this) ws_.services().trends = nullptr;
    if (ws_.services().charts == this) ws_.services().charts = nullptr;
}

// ------------------------------------------------------------ moving trends

int TrendService::tickerInterval(int interval) {
    // A ticker of no interval would spin the main thread: it does not run.
    if (interval <= 0) return 0;
    // Intervals strictly between one second and one minute tick every whole second, e.g. 5000
    // gives 1000, while 500 and 60000 stay as they are; the period gate in TrendTick decides which
    // ticks sample.
    if (interval > 1000 && interval < 60000) return 1000;
    return interval;
}

// Linear search over the running tickers; a chart not started, or without an interval, gives 0.
int TrendService::runningInterval(const SchemeObject& chart) const {
    for (const auto& t : tickers_)
        if (t->chart == &chart) return t->interval;
    return 0;
}

// Compares by pointer, so a chart whose scheme was closed (or a copy of the object) counts as not
// open.
bool TrendService::isOpen(const SchemeObject* chart) const {
    const SchemeSet& schemes = ws_.project().openSchemes;
    for (int i = 0; i < schemes.count(); ++i)
        if (schemes.scheme(i).indexOf(chart) >= 0) return true;
    return false;
}

// Only a 1000 ms ticker is aligned; any other interval gets a plain repeating timer.
void TrendService::arm(Ticker& t) {
    if (!t.aligned) {
        t.timer.start(t.interval);
        return;
    }
    // A plain 1000 ms timer drifts and now and then skips or doubles a second,
    // so the minute and hour gates could miss their second 0: each tick is
    // set just after the next whole second instead.
    const int ms = QDateTime::currentDateTime().time().msec();
    // The +5 ms lands the tick just past the second boundary, e.g. at msec 730 the timer fires in
    // 275 ms.
    t.timer.start(1000 - ms + 5);
}

void TrendService::StartTrends() {
    // Stopping first lets StartTrends be called again without doubling any chart's ticker.
    StopTrends();
    for (Scheme* scheme : ws_.project().openSchemes.windowList()) {
        for (const auto& o : scheme->objects()) {
            if (!isTrendClass(o->className())) continue;
            SchemeObject* chart = o.get();
            const TrendSettings s = TrendSettings::of(*chart);
            TrendChart& tc = trendOf(*chart);
            // Each start resets the minute-label memory and shows the first DinaGrafika slots of
            // the bottom axis, before any point is taken.
            tc.lastMinute = 100;
            tc.bottom = std::make_pair(0.0, double(s.pointsInView()));
            tc.notify();
            const int interval = tickerInterval(s.interval);
            // A chart without a usable interval keeps its reset axis but gets no ticker and is
            // logged each start.
            if (interval <= 0) {
                ws_.log(QStringLiteral("trend %1: no sampling interval, not started").arg(chart->name()));
                continue;
            }
            auto t = std::make_unique<Ticker>();
            t->chart = chart;
            t->interval = interval;
            t->aligned = interval == 1000;
            // An aligned timer is single-shot because arm sets a new delay after every tick; the
            // others repeat on their own.
            t->timer.setSingleShot(t->aligned);
            t->timer.setTimerType(Qt::PreciseTimer);
            // The raw pointer stays valid for the connection's life: the Ticker is owned by
            // tickers_ and its timer, the connection's sender, dies with it.
            Ticker* raw = t.get();
            connect(&t->timer, &QTimer::timeout, this, [this, raw] {
                // A chart whose scheme has closed stops its timer but keeps its Ticker until the
                // next StopTrends.
                if (!isOpen(raw->chart)) {
                    raw->timer.stop();
                    return;
                }
                TrendTick(*raw->chart);
                // Re-arms only aligned tickers, measuring from the clock after the tick's work so
                // slow sampling does not accumulate drift.
                if (raw->aligned && raw->timer.interval() > 0) arm(*raw);
            });
            arm(*t);
            tickers_.push_back(std::move(t));
        }
    }
}

void TrendService::StopTrends() {
    // Stopping then clearing destroys every Ticker; charts keep their points and axis state in
    // TrendChart.
    for (auto& t : tickers_)
        t->timer.stop();
    tickers_.clear();
}

double TrendService::sample(const QString& expression, bool* failed) {
    // failed reports only an evaluator exception; an infinite or NaN result also gives 0 but with
    // failed left false.
    if (failed) *failed = false;
    double v = 0;
    try {
        v = ws_.evaluator().evaluate(expression, 0, 0, 0);
    } catch (const std::exception&) {
        if (failed) *failed = true;
        return 0;
    }
    if (!std::isfinite(v)) return 0;
    // The value goes through its 15-digit decimal text, as the chart received it.
    char buf[40];
    // With 15 significant digits, 0.1 + 0.2 (0.30000000000000004) is written as "0.3" and read
    // back as 0.3; 40 bytes hold any general-format double.
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
    double r = 0;
    std::from_chars(buf, end, r);
    return r;
}

void TrendService::logOnce(const QString& key, const QString& line) {
    // The key is remembered for the service's lifetime, so each distinct key is logged once at
    // most, across starts too.
    if (logged_.insert(key).second) ws_.log(line);
}

void TrendService::TrendTick(SchemeObject& chart) {
    // Settings are reread each tick, so period, expressions and view size follow edits while the
    // trend runs.
    const TrendSettings s = TrendSettings::of(chart);
    const QDateTime now = Clock::instance().now();
    const int hour = now.time().hour(), minute = now.time().minute(), second = now.time().second();
    // A period of 0 typed by hand counts as 1.
    const int period = s.periodVal < 1 ? 1 : s.periodVal;
    // Type 0 samples at seconds divisible by the period (period 5: seconds 0, 5, 10…); type 1 at
    // second 0 of minutes divisible by it; type 2 at 0:00 of hours divisible by it; any other type
    // samples on every tick.
    switch (s.periodType) {
    case 0:
        if (second % period != 0) return;
        break;
    case 1:
        if (second != 0 || minute % period != 0) return;
        break;
    case 2:
        if (second != 0 || minute != 0 || hour % period != 0) return;
        break;
    default:
        break;
    }
    TrendChart& tc = trendOf(chart);
    // The series count comes from the chart's nested series objects, not from the number of
    // expressions.
    const int seriesCount = int(seriesChildren(chart).size());
    // Array mode replaces the whole picture each tick and does not go through pointAdded.
    if (s.useArrays) {
        sampleArray(chart, s, tc);
        tc.notify();
        return;
    }
    int interval = runningInterval(chart);
    // When TrendTick is called without a running ticker, the interval the ticker would have is
    // used instead.
    if (interval == 0) interval = tickerInterval(s.interval);
    // One instant for the tick's points: the series of one tick line up.
    const QDateTime at = Clock::instance().now();
    const QTime t = at.time();
    const qint64 msecs = at.toMSecsSinceEpoch();
    for (int i = 0; i < seriesCount; ++i) {
        // A series without an expression gets no point; the others go on.
        if (i >= s.peremens.size()) {
            logOnce(chart.name() + QStringLiteral("/items"),
                    QStringLiteral("trend %1: series %2 has no expression, not sampled")
                        .arg(chart.name())
                        .arg(i));
            // Expressions are listed by series order, so every later series also lacks one and the
            // loop ends here.
            break;
        }
        bool failed = false;
        const double value = sample(s.peremens[i], &failed);
        // A failed expression is logged once per chart and series, and its point is still added as
        // 0.
        if (failed)
            logOnce(chart.name() + QLatin1Char('/') + QString::number(i),
                    QStringLiteral("trend %1: \"%2\" cannot be evaluated, sampled as 0")
                        .arg(chart.name(), s.peremens[i]));
        bool labelled = true;
        // With no divider every point is labelled; otherwise the mask picks the clock field whose
        // multiples of the divider are labelled.
        if (s.delitel != 0) {
            switch (s.mask) {
            case TrendMask::Hour:
                labelled = t.hour() % s.delitel == 0;
                break;
            case TrendMask::Minutes:
                // A minute is labelled once: with divider 5 and 1 s ticks, 10:05:00 is labelled
                // and 10:05:01…10:05:59 are not, since lastMinute is then 5.
                labelled = t.minute() % s.delitel == 0 && t.minute() != tc.lastMinute;
                if (labelled && interval <= 60000) tc.lastMinute = t.minute();
                break;
            case TrendMask::Secs:
                labelled = t.second() % s.delitel == 0;
                break;
            }
        }
        TrendBuffer& b = tc.points(i);
        // x is the position the new point takes, so x + 1 is its count from 1 as pointAdded
        // expects.
        const qint64 x = b.nextX();
        b.append(value, msecs, labelled ? 0 : -1);
        pointAdded(s, tc, i, x + 1);
    }
    // One notify after all series, so the view repaints once per tick.
    tc.notify();
}

void TrendService::sampleArray(SchemeObject& chart, const TrendSettings& s, TrendChart& tc) {
    const int seriesCount = int(seriesChildren(chart).size());
    const int points = s.pointsInView();
    const VariableTable& vars = ws_.vars();
    const qint64 at = Clock::instance().now().toMSecsSinceEpoch();
    for (int i = 0; i < seriesCount; ++i) {
        TrendBuffer& b = tc.points(i);
        b.clear();
        // FindArray gives a positive index for a known array; a series without an expression or
        // with an unknown array draws all zeros.
        const int a = i < s.peremens.size() ? vars.FindArray(s.peremens[i]) : 0;
        const T_arrays* arr = a > 0 ? &vars.array(a) : nullptr;
        const int length = arr ? qBound(0, arr->Arr_Length, T_arrays::kMaxLength) : 0;
        // Elements are split into equal chunks counted from 1, e.g. length 25 in 10 points gives
        // chunk round(2.5) = 3: points 1–8 sum three elements each, point 9 sums element 25, point
        // 10 is 0.
        const int chunk = int(std::lround(double(length) / points));
        for (int k = 1; k <= points; ++k) {
            double sum = 0;
            // Only elements of the array are summed, however the chunks fall.
            const qint64 from = qint64(k - 1) * chunk + 1, to = qMin<qint64>(qint64(k) * chunk, length);
            for (qint64 e = from; e <= to; ++e)
                sum += arr->Arr_Values[size_t(e)];
            // Only the last point carries a label, the array's length.
            if (k == points)
                b.appendLabelled(sum, at, QString::number(length));
            else
                b.append(sum, at, -1);
        }
    }
    // The axis always shows exactly the array picture's points, whatever sampling did before.
    tc.bottom = std::make_pair(0.0, double(points));
}

void TrendService::TrendPointAdded(SchemeObject& chart, int series, qint64 index) {
    // Public entry for points added outside TrendTick; settings are read here once per call.
    pointAdded(TrendSettings::of(chart), trendOf(chart), series, index);
}

void TrendService::pointAdded(const TrendSettings& s, TrendChart& tc, int series, qint64 index) {
    // A series with no buffer yet is ignored, with no axis change and no trim.
    if (series < 0 || series >= int(tc.series.size())) return;
    TrendBuffer& b = tc.series[size_t(series)];
    const int dina = s.pointsInView();
    // Once more points than fit exist, the axis follows the newest, e.g. dina 10 with the last x
    // at 14 shows 5..15.
    if (index > dina && !b.isEmpty()) {
        const double max = b.x(b.size() - 1) + 1;
        const double min = dina < max ? max - dina : 0;
        tc.bottom = std::make_pair(min, max);
    }
    // Past MaxCount the oldest points go; the trend goes on without a gap.
    const qint64 keep = s.maxCount < 1 ? 1 : s.maxCount;
    if (b.size() > keep) b.keepNewest(qsizetype(keep));
}

// ------------------------------------------------------------ trend window

void TrendService::showVariables() {
    // The channel table in the project and the window list are rebuilt in step, each channel's
    // Position being its item's index in list_.
    std::vector<TrendChannel>& channels = ws_.project().TrendChannels;
    channels.clear();
    list_.clear();
    const std::vector<Scheme*> windows = ws_.project().openSchemes.windowList();
    const VariableTable& vars = ws_.vars();
    int window = 0;
    // Windows are numbered from 1 in reverse window-list order, and every window repeats the full
    // variable list, so a name appears once per window.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        ++window;
        for (int v = 1; v <= vars.PeremCount(); ++v) {
            const QString& name = vars.perem(v).Perem;
            if (name.isEmpty()) continue;
            TrendChannel c;
            c.WindowIndex = window;
            c.VariableIndex = v;
            c.Position = int(list_.size());
            c.Name = name;
            channels.push_back(c);
            list_.push_back({name, false});
        }
    }
    emit windowListChanged();
}

void TrendService::checkFromScheme(const Scheme* scheme) {
    // A scheme with no trend list changes nothing and emits no signal; matching items are checked,
    // none are unchecked.
    const auto it = schemeLists_.find(scheme);
    if (it == schemeLists_.end()) return;
    for (ListItem& item : list_)
        if (it->second.contains(item.name)) item.checked = true;
    emit windowListChanged();
}

void TrendService::applyCheckMarks() {
    const VariableTable& vars = ws_.vars();
    const int windows = ws_.project().openSchemes.count();
    for (TrendChannel& c : ws_.project().TrendChannels) {
        // Indices are not stored with the project: channels read from it are
        // bound to their variables by name here.
        const bool bound = c.VariableIndex >= 1 && c.VariableIndex <= vars.PeremCount() &&
                           vars.perem(c.VariableIndex).Perem == c.Name;
        if (!bound) c.VariableIndex = vars.FindPerem(c.Name);
        // An invalid window index falls back to the first window, or 0 when no scheme is open.
        if (c.WindowIndex < 1 || c.WindowIndex > windows) c.WindowIndex = windows > 0 ? 1 : 0;
        for (const ListItem& item : list_)
            if (item.name == c.Name) c.Shown = item.checked ? 1 : 0;
    }
}

void TrendService::sampleChannels() {
    const VariableTable& vars = ws_.vars();
    const int windows = ws_.project().openSchemes.count();
    for (TrendChannel& c : ws_.project().TrendChannels) {
        // Channels with a window or variable index out of range are skipped and keep their last
        // value.
        if (c.WindowIndex < 1 || c.WindowIndex > windows) continue;
        if (c.VariableIndex < 1 || c.VariableIndex > vars.PeremCount()) continue;
        const Tx2& v = vars.perem(c.VariableIndex);
        QString text = v.Value;
        text.replace(u',', u'.'); // values are written with the locale's separator
        // Text that does not parse gives 0; the name is refreshed so it follows the variable at
        // that index.
        c.LastValue = strToFloatDef(text, 0);
        c.Name = v.Perem;
    }
}

// ------------------------------------------------------------ script commands

void TrendService::addPoint(SchemeObject& chart, int series, double value, const QString& label) {
    // Only series that exist as nested objects take points; a script cannot create one here.
    if (series < 0 || series >= int(seriesChildren(chart).size())) return;
    if (!std::isfinite(value)) value = 0;
    TrendChart& tc = trendOf(chart);
    TrendBuffer& b = tc.points(series);
    const qint64 x = b.nextX();
    b.appendLabelled(value, Clock::instance().now().toMSecsSinceEpoch(), label);
    // Only moving trends outside array mode follow the newest points and trim to MaxCount; other
    // charts keep every point.
    if (isTrendClass(chart.className()) && !TrendSettings::of(chart).useArrays)
        TrendPointAdded(chart, series, x + 1);
    tc.notify();
}

void TrendService::setSeriesTitle(SchemeObject& chart, int series, const QString& title) {
    if (series < 0) return;
    // A damaged first line could ask for any number of series.
    if (series >= kMaxAddedSeries) {
        logOnce(chart.name() + QStringLiteral("/series"),
                QStringLiteral("chart %1: more than %2 series asked for, the rest left out")
                    .arg(chart.name())
                    .arg(kMaxAddedSeries));
        return;
    }
    // Each pass adds one line series, so the loop ends with exactly series + 1 series objects at
    // least.
    while (int(seriesChildren(chart).size()) <= series)
        chart.text().children.push_back(newSeriesObject(chart, SeriesStyle::Line));
    // The nested object is edited through a SchemeObject copy and written back at the same
    // position, recomputed after the additions.
    SchemeObject s(chart.text().children[size_t(seriesChildren(chart)[size_t(series)])]);
    s.setString(u"Title", title);
    chart.text().children[size_t(seriesChildren(chart)[size_t(series)])] = s.text();
    trendOf(chart).notify();
}

void TrendService::clear(SchemeObject& chart) {
    TrendChart& tc = trendOf(chart);
    tc.clearPoints();
    // A cleared moving trend shows its first DinaGrafika slots again, as after StartTrends; other
    // charts keep their axis.
    if (isTrendClass(chart.className())) tc.bottom = std::make_pair(0.0, double(dinaOf(chart)));
    tc.notify();
}

void TrendService::deleteOldest(SchemeObject& chart) {
    TrendChart& tc = trendOf(chart);
    // One point goes from each non-empty series; the bottom axis is left where it was.
    for (TrendBuffer& b : tc.series)
        if (!b.isEmpty()) b.dropOldest();
    tc.notify();
}

void TrendService::undoZoom(SchemeObject& chart) {
    TrendChart& tc = trendOf(chart);
    tc.undoZoom();
    tc.notify();
}

void TrendService::scroll(SchemeObject& chart, bool horizontal, int percent) {
    TrendChart& tc = trendOf(chart);
    // A percent is a share of the shown span, e.g. 25 moves a quarter span.
    tc.scrollBy(horizontal, percent / 100.0);
    tc.notify();
}

void TrendService::zoom(SchemeObject& chart, int percent) {
    TrendChart& tc = trendOf(chart);
    // Zooming to nothing or inside out (-100 % and below) is no zoom.
    if (percent <= -100) {
        logOnce(chart.name() + QStringLiteral("/zoom"),
                QStringLiteral("chart %1: zoom by %2 %, left as it is").arg(chart.name()).arg(percent));
        return;
    }
    // The factor is (100 + percent) / 100: 100 gives 2 (half the span), -50 gives 0.5 (twice the
    // span), 0 leaves it.
    tc.zoomBy((100.0 + percent) / 100.0);
    tc.notify();
}

QString TrendService::pictureFolder() const {
    QString f = ws_.settings().programFolder;
    // An empty program folder falls back to the process's working directory.
    return f.isEmpty() ? QDir::currentPath() : f;
}

bool TrendService::savePicture(SchemeObject& chart, const QString& path, const char* format) {
    if (!render) {
        // The "render" key is shared with saveMetafile, so the missing desktop is reported once
        // for all picture commands.
        logOnce(QStringLiteral("render"),
                QStringLiteral("chart pictures need the desktop, not saved: ") + path);
        return false;
    }
    const QImage image = render(chart);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Quality 95 applies only to the "JPG" format; others use the writer's default. Write failures
    // are logged on every call.
    if (image.isNull() || !image.save(path, format, format && QByteArray(format) == "JPG" ? 95 : -1)) {
        ws_.log(QStringLiteral("chart %1: cannot write %2").arg(chart.name(), path));
        return false;
    }
    return true;
}

bool TrendService::pictureName(const SchemeObject& chart, const QString& name) {
    // A script names a file inside its folder; a name that would leave it
    // (or none at all) writes nothing.
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
        !name.contains(QStringLiteral("..")) && !name.contains(QChar(0)))
        return true;
    ws_.log(QStringLiteral("chart %1: picture name \"%2\" would leave its folder, nothing written")
                .arg(chart.name(), name));
    return false;
}

void TrendService::saveBitmap(SchemeObject& chart, const QString& file) {
    if (!pictureName(chart, file)) return;
    QString name = file;
    // ".bmp" anywhere in the name, in any case, suffices; otherwise it is appended, e.g. "trend"
    // becomes "trend.bmp".
    if (!name.contains(QStringLiteral(".bmp"), Qt::CaseInsensitive)) name += QStringLiteral(".bmp");
    const QString path = QDir(pictureFolder()).filePath(name);
    if (!savePicture(chart, path, "BMP")) return;
    const QImage bmp(path);
    // The JPG copy is decoded from the BMP just written, its path being the BMP's with the last
    // four characters replaced, e.g. trend.bmp beside trend.jpg.
    const QString jpg = path.left(path.size() - 4) + QStringLiteral(".jpg");
    if (bmp.isNull() || !bmp.save(jpg, "JPG", 95))
        ws_.log(QStringLiteral("chart %1: cannot write %2").arg(chart.name(), jpg));
}

void TrendService::saveMetafile(SchemeObject& chart, const QString& file) {
    if (!pictureName(chart, file)) return;
    QString name = file;
    if (!name.contains(QStringLiteral(".wmf"), Qt::CaseInsensitive)) name += QStringLiteral(".wmf");
    const QDateTime now = Clock::instance().now();
    // Metafiles go into day folders under Data in the picture folder, as formatDateTime writes
    // year, month and day.
    const QString day =
        QStringLiteral("Data/%1/%2/%3/")
            .arg(formatDateTime(u"yyyy", now), formatDateTime(u"mmmmmmm", now), formatDateTime(u"dd", now));
    const QString path = QDir(pictureFolder()).filePath(day + name);
    // Checked before mkpath, so no day folders are created when nothing can be drawn.
    if (!render) {
        logOnce(QStringLiteral("render"),
                QStringLiteral("chart pictures need the desktop, not saved: ") + path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    saveMetafileAt(chart, path, false);
}

// Calls render unconditionally: each caller checks render first.
void TrendService::saveMetafileAt(SchemeObject& chart, const QString& path, bool enhanced) {
    // Our charts are drawn as pictures: the metafile holds the picture as one
    // bitmap, which is what the programs reading it show.
    if (writeMetafile(render(chart), path, enhanced))
        ws_.log(QStringLiteral("chart %1: saved as %2 (%3 holding the chart's picture)")
                    .arg(chart.name(), path, enhanced ? QStringLiteral("EMF") : QStringLiteral("WMF")));
    else
        ws_.log(QStringLiteral("chart %1: cannot write %2").arg(chart.name(), path));
}

void TrendService::saveAs(SchemeObject& chart) {
    if (!askSaveFile) {
        logOnce(QStringLiteral("saveAs"),
                QStringLiteral("script command Сохранить_график_в_файл: not available here, skipped"));
        return;
    }
    const QString proposed = QStringLiteral("pic") + formatDateTime(u"yyyy_mm_dd", Clock::instance().now());
    // An empty path means the dialog was cancelled and nothing is written.
    const QString path = askSaveFile(proposed);
    if (path.isEmpty()) return;
    // A path ending in "wmf" gives WMF and one ending in "emf" gives EMF; without render these are
    // skipped silently, and any other path is saved as BMP.
    const bool wmf = path.endsWith(QStringLiteral("wmf"), Qt::CaseInsensitive);
    if (wmf || path.endsWith(QStringLiteral("emf"), Qt::CaseInsensitive)) {
        if (render) saveMetafileAt(chart, path, !wmf);
        return;
    }
    savePicture(chart, path, "BMP");
}

} // namespace kordan
