// The moving trend's sampling with a set clock and ticks driven directly,
// the trend window's channels through a run, and the script chart commands
// through the real interpreter.
#include "common/clock.h"
#include "common/datetime.h"
#include "model/schemes/objectkinds.h"
#include "model/schemes/objecttext.h"
#include "scripts/script_fixture.h"
#include "trends/guiapp.h"
#include "trends/metafile.h"
#include "trends/trendservice.h"
#include "ui/widgets/chartpainter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace kordan;
using namespace kordan::test;

namespace {

// Every test time lies on the same day, so cases differ only in hour, minute and second.
QDateTime at(int h, int m, int s) {
    return QDateTime(QDate(2024, 5, 6), QTime(h, m, s));
}

// The fixture installs a FixedClock as the program's clock, so TrendTick sees exactly the time a
// test sets, and builds the TrendService on the fixture's workspace with one scheme for the trend
// objects.
class Trends : public ScriptFixture {
protected:
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(at(12, 0, 0));
    std::unique_ptr<TrendService> trends;
    Scheme* scheme = nullptr;

    void SetUp() override {
        ensureGuiApp(); // before the fixture's plain application
        ScriptFixture::SetUp();
        Clock::setInstance(clock);
        trends = std::make_unique<TrendService>(ws);
        scheme = &addScheme(QStringLiteral("С"), {});
    }
    void TearDown() override {
        // The service goes first, while the fixed clock is still installed; the default clock is
        // restored after.
        trends.reset();
        Clock::setInstance(nullptr);
    }
    // A moving trend with one series per expression.
    SchemeObject& trend(const QStringList& exprs, int series = -1,
                        const QString& name = QStringLiteral("Tr")) {
        SchemeObject o(QStringLiteral("TChartTimer"), name);
        o.setStrings(u"Peremens.Strings", exprs);
        // A series count above the number of expressions leaves the extra series without one; the
        // test of failing samples relies on that.
        const int n = series < 0 ? int(exprs.size()) : series;
        for (int i = 0; i < n; ++i) {
            TextObject s;
            s.name = QStringLiteral("Series%1").arg(i + 1);
            s.className = QStringLiteral("TFastLineSeries");
            o.text().children.push_back(s);
        }
        // The reference points into the scheme; tests that call this in a loop pass a name built
        // from objectCount(), so each object gets its own name.
        return *scheme->addObject(std::move(o));
    }
    const TrendBuffer& points(SchemeObject& o, int i = 0) { return trendOf(o).points(i); }
    std::vector<double> values(SchemeObject& o, int i = 0) {
        std::vector<double> out;
        const TrendBuffer& b = points(o, i);
        for (qsizetype k = 0; k < b.size(); ++k)
            out.push_back(b.at(k).value);
        return out;
    }
};

TEST(TrendTicker, IntervalTable) {
    // Intervals under 1000 ms are kept (100, 500), those from 1000 to 59999 run at 1000, 60000 and
    // more are kept, and 0 or a negative interval gives 0, no ticker.
    const std::vector<std::pair<int, int>> cases = {
        {500, 500},     {1000, 1000},     {1001, 1000}, {5000, 1000}, {59999, 1000},
        {60000, 60000}, {120000, 120000}, {100, 100},   {0, 0},       {-5, 0}};
    for (const auto& [interval, ticker] : cases)
        EXPECT_EQ(TrendService::tickerInterval(interval), ticker) << interval;
}

TEST_F(Trends, PeriodGateTable) {
    struct Case {
        int type, value;
        QDateTime time;
        bool point;
    };
    // Type 0 takes a point when the second is a multiple of the value (second 10 for value 5, not
    // 7); type 1 when the minute is a multiple and the second is 0 (12:05:00, not 12:05:01 or
    // 12:06:00); type 2 when the hour is a multiple at minute 0 (14:00:00, not 13:00:00 or
    // 14:01:00).
    const std::vector<Case> cases = {
        {0, 1, at(12, 0, 7), true}, {0, 5, at(12, 0, 7), false}, {0, 5, at(12, 0, 10), true},
        {0, 0, at(12, 0, 7), true}, // a period of 0 counts as 1
        {1, 5, at(12, 5, 0), true}, {1, 5, at(12, 5, 1), false}, {1, 5, at(12, 6, 0), false},
        {2, 2, at(14, 0, 0), true}, {2, 2, at(13, 0, 0), false}, {2, 2, at(14, 1, 0), false},
        {7, 3, at(14, 1, 7), true}, // other units pass every tick
    };
    for (const Case& c : cases) {
        // A fresh object per case, so points from earlier cases never count.
        SchemeObject& o = trend({QStringLiteral("1")}, -1, QStringLiteral("T%1").arg(scheme->objectCount()));
        o.setInteger(u"Period_Type", c.type);
        o.setInteger(u"Period_Val", c.value);
        clock->set(c.time);
        trends->TrendTick(o);
        EXPECT_EQ(points(o).size(), c.point ? 1 : 0)
            << c.type << " " << c.value << " " << c.time.toString().toStdString();
    }
}

TEST_F(Trends, LabelsFollowMaskAndDivisor) {
    struct Case {
        const char* mask;
        int divisor;
        std::vector<QDateTime> times;
        std::vector<int> labels; // 0 time label, -1 none
    };
    // Label 0 marks a time label. With MsSecs and divisor 10 only seconds 10 and 20 get one. With
    // MsMinutes the first tick after StartTrends is labelled even at second 58, and then only the
    // first tick of each new minute whose number divides by the divisor: 12:05:00 for 5, not
    // 12:04:00.
    const std::vector<Case> cases = {
        {"MsSecs", 0, {at(12, 0, 3), at(12, 0, 4)}, {0, 0}},
        {"MsSecs", 10, {at(12, 0, 9), at(12, 0, 10), at(12, 0, 11), at(12, 0, 20)}, {-1, 0, -1, 0}},
        {"MsMinutes", 1, {at(12, 0, 58), at(12, 0, 59), at(12, 1, 0), at(12, 1, 1)}, {0, -1, 0, -1}},
        {"MsMinutes", 5, {at(12, 4, 0), at(12, 5, 0), at(12, 5, 1)}, {-1, 0, -1}},
        {"MsHour", 2, {at(13, 0, 0), at(14, 0, 0)}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SchemeObject& o = trend({QStringLiteral("1")}, -1, QStringLiteral("T%1").arg(scheme->objectCount()));
        o.setIdent(u"Mask", QString::fromLatin1(c.mask));
        o.setInteger(u"Delitel", c.divisor);
        trends->StartTrends(); // the last labelled minute starts at none
        for (const QDateTime& t : c.times) {
            clock->set(t);
            trends->TrendTick(o);
        }
        std::vector<int> got;
        for (qsizetype k = 0; k < points(o).size(); ++k)
            got.push_back(points(o).at(k).label);
        EXPECT_EQ(got, c.labels) << c.mask << " " << c.divisor;
    }
    trends->StopTrends();
}

TEST_F(Trends, WindowKeepsTheNewestPointsAndMaxCountKeepsTheTrendGoing) {
    addVar(QStringLiteral("N"), QStringLiteral("0"));
    SchemeObject& o = trend({QStringLiteral("N")});
    o.setInteger(u"MaxCount", 15);
    trends->StartTrends();
    // Before any point the bottom axis shows 0 to 10.
    EXPECT_EQ(trendOf(o).bottom, std::make_pair(0.0, 10.0));
    for (int k = 0; k < 11; ++k) {
        // perem(1) is N, the variable added above; each tick samples its current value.
        ws.vars().perem(1).Value = QString::number(k);
        trends->TrendTick(o);
    }
    // After 11 points the axis shows the last 10.
    EXPECT_EQ(trendOf(o).bottom, std::make_pair(1.0, 11.0));
    for (int k = 11; k < 20; ++k) {
        ws.vars().perem(1).Value = QString::number(k);
        trends->TrendTick(o);
    }
    // Past MaxCount the oldest points go instead of the whole trend.
    EXPECT_EQ(points(o).size(), 15);
    EXPECT_EQ(points(o).at(0).value, 5);
    EXPECT_EQ(points(o).x(14), 19);
    EXPECT_EQ(trendOf(o).bottom, std::make_pair(10.0, 20.0));
    trends->StopTrends();
}

TEST(ChartLookOf, NewChartsNeitherZoomNorPanAndTrendsAreFlat) {
    struct Case {
        int code;
        bool view3D;
    } cases[] = {{106, true}, {126, false}};
    for (const Case& c : cases) {
        const SchemeObject o = createObject(c.code, 0, 0);
        const ChartLook l = ChartLook::of(o);
        EXPECT_EQ(o.ident(u"AllowPanning"), QStringLiteral("pmNone")) << c.code; // as the chart reads it back
        EXPECT_FALSE(l.allowZoom) << c.code;
        EXPECT_EQ(l.panning, Panning::None) << c.code;
        EXPECT_EQ(l.view3D, c.view3D) << c.code;
    }
    // What nothing stores: the chart's own defaults.
    SchemeObject plain(QStringLiteral("TChart"), QStringLiteral("Ch"));
    const ChartLook l = ChartLook::of(plain);
    EXPECT_TRUE(l.allowZoom);
    EXPECT_EQ(l.panning, Panning::Both);
    EXPECT_EQ(l.legendAlignment, LegendAlignment::Right);
    EXPECT_EQ(l.depthPercent, 15);
    plain.setBoolean(u"Zoom.Allow", false); // the newer name
    plain.setIdent(u"Legend.Alignment", QStringLiteral("laBottom"));
    EXPECT_FALSE(ChartLook::of(plain).allowZoom);
    EXPECT_EQ(ChartLook::of(plain).legendAlignment, LegendAlignment::Bottom);
}

TEST(TrendPoints, OwnLabelsGoWithTheDroppedPoints) {
    // A script adding labelled points to a trend for days must not pile up
    // the labels of points long gone.
    TrendBuffer b;
    // Each k appends one labelled point, plus an unlabelled one when k divides by 3, and keeps
    // only the newest 10; labels of dropped points must go with them.
    for (int k = 0; k < 20000; ++k) {
        b.appendLabelled(k, k, QString::number(k));
        if (k % 3 == 0) b.append(-1, k); // unlabelled ones between
        b.keepNewest(10);
    }
    // The newest ten are, oldest first: the unlabelled one after 19992, then 19993 to 19995, an
    // unlabelled one, 19996 to 19999; seven of them labelled.
    EXPECT_EQ(b.ownLabelCount(), 7);
    EXPECT_EQ(b.ownLabel(b.at(b.size() - 1)), QStringLiteral("19999"));
    EXPECT_EQ(b.ownLabel(b.at(0)), QString()); // the unlabelled one after 19992
    EXPECT_EQ(b.ownLabel(b.at(1)), QStringLiteral("19993"));
    // x is the point's place among all points ever appended: 19993 labelled points plus 6665
    // unlabelled ones up to k 19992 make 26658, so its index is 26657.
    EXPECT_EQ(b.x(0), 26657);
}

TEST_F(Trends, SamplesAreRoundedAndFailuresSampleZeroWithoutStoppingTheTick) {
    SchemeObject& o = trend({QStringLiteral("0.1+0.2"), QStringLiteral("(-8)^(1/3)"), QStringLiteral("abc"),
                             QStringLiteral("2*3")},
                            5);
    trends->TrendTick(o);
    trends->TrendTick(o);
    // 0.1+0.2 is stored as exactly 0.3 after rounding.
    EXPECT_EQ(values(o, 0), (std::vector<double>{0.3, 0.3}));
    // A negative number to a fractional power and an unknown name both sample 0 on each tick, and
    // the series after them still get their points.
    EXPECT_EQ(values(o, 1), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(o, 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(o, 3), (std::vector<double>{6, 6}));
    // The fifth series has no expression: no point, and nothing else lost.
    EXPECT_EQ(points(o, 4).size(), 0);
    // Two ticks and two failing series still leave a single line of each kind in the log.
    EXPECT_EQ(logged("cannot be evaluated").size(), 1);
    EXPECT_EQ(logged("has no expression").size(), 1);
}

TEST_F(Trends, ArrayModeSumsChunksWithinTheArray) {
    const int a = ws.vars().addArray(QStringLiteral("A"));
    for (int e = 1; e <= 1000; ++e)
        ws.vars().array(a).Arr_Values[size_t(e)] = 1;
    ws.vars().array(a).Arr_Values[1001] = 1e6; // past the end: never summed
    struct Case {
        int points;
        std::vector<double> expected;
        QString label;
    };
    // Elements 1 to 1000 are 1 each. Ten points sum chunks of 100; six points use chunks of 167,
    // the last one holding the remaining 1000 - 5*167 = 165; 0 points give one sum of all 1000.
    // The last point carries the label "1000", and earlier ones carry no time label.
    const std::vector<Case> cases = {
        {10, std::vector<double>(10, 100), QStringLiteral("1000")},
        {6, {167, 167, 167, 167, 167, 165}, QStringLiteral("1000")},
        {0, {1000}, QStringLiteral("1000")},
    };
    for (const Case& c : cases) {
        SchemeObject& o = trend({QStringLiteral("A")}, -1, QStringLiteral("T%1").arg(scheme->objectCount()));
        o.setBoolean(u"Use_Arrays", true);
        o.setInteger(u"DinaGrafika", c.points);
        trends->TrendTick(o);
        // Two ticks still give exactly c.points values: the second replaces the picture instead of
        // adding to it.
        trends->TrendTick(o); // each tick pictures the array anew
        EXPECT_EQ(values(o), c.expected) << c.points;
        const TrendBuffer& b = points(o);
        EXPECT_EQ(b.ownLabel(b.at(b.size() - 1)), c.label);
        if (b.size() > 1) {
            EXPECT_EQ(b.at(0).label, -1);
        }
    }
    // A name that is no array still yields DinaGrafika points, each 0.
    SchemeObject& none = trend({QStringLiteral("нет")}, -1, QStringLiteral("None"));
    none.setBoolean(u"Use_Arrays", true);
    none.setInteger(u"DinaGrafika", 3);
    trends->TrendTick(none);
    EXPECT_EQ(values(none), (std::vector<double>{0, 0, 0}));
}

TEST_F(Trends, TickersRunFromStartOfRunModeToEditMode) {
    SchemeObject& a = trend({QStringLiteral("1")}, -1, QStringLiteral("A"));
    SchemeObject& b = trend({QStringLiteral("1")}, -1, QStringLiteral("B"));
    SchemeObject& c = trend({QStringLiteral("1")}, -1, QStringLiteral("C"));
    a.setInteger(u"Interval", 5000);
    b.setInteger(u"Interval", 500);
    c.setInteger(u"Interval", 0);
    ws.startRunMode();
    // A 5000 ms interval runs at 1000, 500 stays, and 0 gets no ticker, which is why only two
    // tickers run.
    EXPECT_EQ(trends->runningInterval(a), 1000);
    EXPECT_EQ(trends->runningInterval(b), 500);
    EXPECT_EQ(trends->runningInterval(c), 0);
    EXPECT_EQ(trends->runningTickers(), 2);
    ws.returnToEditMode();
    EXPECT_EQ(trends->runningTickers(), 0);
}

TEST_F(Trends, ARealTickerSamples) {
    // The real clock, so the ticker's own timer drives the samples.
    Clock::setInstance(nullptr);
    SchemeObject& o = trend({QStringLiteral("7")});
    o.setInteger(u"Interval", 100);
    trends->StartTrends();
    // At 100 ms two points are expected well within the 3 s limit.
    EXPECT_TRUE(waitFor([&] { return points(o).size() >= 2; }, 3000));
    trends->StopTrends();
    EXPECT_EQ(points(o).at(0).value, 7);
}

TEST_F(Trends, AWholeSecondTickerSamplesJustAfterEachSecond) {
    // The minute and hour gates wait for second 0: a one-second ticker keeps
    // to the clock's seconds instead of drifting from its start.
    Clock::setInstance(nullptr);
    SchemeObject& o = trend({QStringLiteral("7")});
    o.setInteger(u"Interval", 2500); // runs at 1000 ms
    trends->StartTrends();
    ASSERT_TRUE(waitFor([&] { return points(o).size() >= 2; }, 4000));
    trends->StopTrends();
    const qint64 first = points(o).at(0).msecs, second = points(o).at(1).msecs;
    // Both samples fall within the first 300 ms of their second, and in seconds next to each
    // other.
    EXPECT_LT(first % 1000, 300) << first;
    EXPECT_LT(second % 1000, 300) << second;
    EXPECT_EQ(second / 1000 - first / 1000, 1);
}

TEST_F(Trends, ChannelsAreBuiltShownAndFedThroughARun) {
    addScheme(QStringLiteral("Второй"), {});
    addVar(QStringLiteral("U"), QStringLiteral("110,5"));
    addVar(QStringLiteral("I"), QStringLiteral("abc"));
    trends->showVariables();
    auto& channels = ws.project().TrendChannels;
    // Two schemes and two variables give four channels.
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[2].WindowIndex, 2);
    EXPECT_EQ(channels[3].VariableIndex, 2);
    EXPECT_EQ(channels[3].Position, 3);
    EXPECT_EQ(trends->windowList()[3].name, QStringLiteral("I"));

    // The scheme's trend list checks its names when the window is shown.
    trends->schemeTrendList(scheme) = {QStringLiteral("U")};
    // A scheme's list of trend names checks the window entries of those names and leaves the
    // others unchecked.
    trends->checkFromScheme(scheme);
    EXPECT_TRUE(trends->windowList()[0].checked);
    EXPECT_FALSE(trends->windowList()[1].checked);

    // Channels as the project file gives them: names only, no indices.
    channels.clear();
    TrendChannel u;
    u.Name = QStringLiteral("U");
    TrendChannel i;
    i.Name = QStringLiteral("I");
    i.Shown = 1;
    channels = {u, i};
    // Starting the run resolves channels that carry only names; U becomes shown, and I, stored as
    // shown, comes out not shown.
    ws.startRunMode();
    EXPECT_EQ(channels[0].Shown, 1);
    EXPECT_EQ(channels[1].Shown, 0);
    ws.MainCycle();
    // "110,5", with a comma, is read as 110.5, and "abc" gives 0.
    EXPECT_EQ(channels[0].LastValue, 110.5);
    EXPECT_EQ(channels[1].LastValue, 0);
    ws.returnToEditMode();
}

// ---- script chart commands through the interpreter

class ChartCommands : public Trends {
protected:
    // A moving trend with two series, driven here by script commands instead of ticks.
    SchemeObject* chart = nullptr;
    void SetUp() override {
        Trends::SetUp();
        chart = &trend({QStringLiteral("1"), QStringLiteral("2")}, -1, QStringLiteral("Ch"));
        // Pictures are rendered at 200 by 120, the size each picture test expects.
        trends->render = [](SchemeObject& c) { return ui::renderChart(c, QSize(200, 120)); };
    }
    // Feeds one script line to the fixture's interpreter, as a running project would.
    void run(const QString& line) { in().RunLines({line}, QString()); }
};

TEST_F(ChartCommands, AddPointClearAndDeleteOldest) {
    run(QStringLiteral("Добавить_в_график_точку(\"Всегда\",\"Ch\",\"1\",\"2*3\",\"hh:nn\")"));
    run(QStringLiteral(
        "Добавить_в_график_точку(\"Всегда\",\"Ch\",\"2\",\"5\",\"hh:nn\")")); // no third series
    // The script's series number is used as the index: "1" fills the chart's second series and
    // "2", a third series the chart lacks, adds nothing.
    ASSERT_EQ(points(*chart, 1).size(), 1);
    EXPECT_EQ(points(*chart, 1).at(0).value, 6);
    // The label is the fixed clock's time formatted by "hh:nn".
    EXPECT_EQ(points(*chart, 1).ownLabel(points(*chart, 1).at(0)), QStringLiteral("12:00"));
    EXPECT_EQ(points(*chart, 2).size(), 0);
    run(QStringLiteral("Добавить_в_график_точку(\"Всегда\",\"Ch\",\"1\",\"7\",\"hh:nn\")"));
    run(QStringLiteral("Del0(\"Всегда\",\"Ch\")"));
    EXPECT_EQ(values(*chart, 1), (std::vector<double>{7}));
    // Del0 drops the oldest point; the remaining one keeps its x of 1.
    EXPECT_EQ(points(*chart, 1).x(0), 1);
    run(QStringLiteral("Очистить_график(\"Всегда\",\"Ch\")"));
    EXPECT_EQ(points(*chart, 1).size(), 0);
    // Clearing also puts the bottom axis back to 0 to 10.
    EXPECT_EQ(trendOf(*chart).bottom, std::make_pair(0.0, 10.0));
}

TEST_F(ChartCommands, ZoomScrollAndUndoZoomMoveTheShownRanges) {
    for (const char16_t* axis : {u"BottomAxis", u"LeftAxis"}) {
        const QString a = QString::fromUtf16(axis);
        chart->setBoolean(a + QStringLiteral(".Automatic"), false);
        chart->setBoolean(a + QStringLiteral(".AutomaticMinimum"), false);
        chart->setBoolean(a + QStringLiteral(".AutomaticMaximum"), false);
        chart->setReal(a + QStringLiteral(".Maximum"), 100);
    }
    auto shown = [&] {
        const ui::ChartGeometry g = ui::chartGeometry(*chart, QRect(0, 0, 400, 300));
        std::vector<double> r{g.xMin, g.xMax, g.yMin, g.yMax};
        for (double& v : r)
            v = std::round(v * 1e6) / 1e6;
        return r;
    };
    EXPECT_EQ(shown(), (std::vector<double>{0, 100, 0, 100}));
    run(QStringLiteral("Изменить_масштаб_графика(\"Всегда\",\"Ch\",\"100\")"));
    // A zoom of p divides the span shown by 1 + p/100 about its centre: 100 turns 0 to 100 into 25
    // to 75.
    EXPECT_EQ(shown(), (std::vector<double>{25, 75, 25, 75}));
    // A scroll moves by a share of the span shown, zoomed or not.
    run(QStringLiteral("Прокрутить_график_по_горизонт(\"Всегда\",\"Ch\",\"-10\")"));
    run(QStringLiteral("Прокрутить_график_по_вертикали(\"Всегда\",\"Ch\",\"50\")"));
    // The span shown is 50, so -10 moves 5 to the left (20 to 70) and 50 moves 25 up (50 to 100).
    EXPECT_EQ(shown(), (std::vector<double>{20, 70, 50, 100}));
    run(QStringLiteral("Изменить_масштаб_графика(\"Всегда\",\"Ch\",\"-50\")"));
    // -50 divides by 0.5: the span of 50 becomes 100 about centres 45 and 75.
    EXPECT_EQ(shown(), (std::vector<double>{-5, 95, 25, 125}));
    // -100 would divide by zero, so the range stays as it was.
    run(QStringLiteral("Изменить_масштаб_графика(\"Всегда\",\"Ch\",\"-100\")")); // to nothing: no zoom
    EXPECT_EQ(shown(), (std::vector<double>{-5, 95, 25, 125}));
    run(QStringLiteral("Восстановить_масштаб_графика(\"Всегда\",\"Ch\")"));
    EXPECT_EQ(shown(), (std::vector<double>{0, 100, 0, 100}));
    EXPECT_FALSE(trendOf(*chart).zoomed());
}

TEST_F(ChartCommands, AZoomedTrendGoesOnMoving) {
    for (int k = 0; k < 20; ++k)
        trends->TrendTick(*chart);
    run(QStringLiteral("Изменить_масштаб_графика(\"Всегда\",\"Ch\",\"100\")"));
    const ui::ChartGeometry before = ui::chartGeometry(*chart, QRect(0, 0, 400, 300));
    // After 20 ticks the bottom axis shows 10 to 20; the zoom halves that about 15.
    EXPECT_EQ(std::make_pair(before.xMin, before.xMax), std::make_pair(12.5, 17.5));
    trends->TrendTick(*chart);
    const ui::ChartGeometry after = ui::chartGeometry(*chart, QRect(0, 0, 400, 300));
    // One tick moves the zoomed range along with the trend by one point.
    EXPECT_EQ(std::make_pair(after.xMin, after.xMax), std::make_pair(13.5, 18.5));
}

TEST_F(ChartCommands, ArchiveTitlesNameTheSeriesAddingLineSeries) {
    trends->setSeriesTitle(*chart, 0, QStringLiteral("Ток"));
    // Index 3 on a chart of two series adds the third and fourth, the new ones as line series
    // named in order.
    trends->setSeriesTitle(*chart, 3, QStringLiteral("U"));
    const std::vector<ChartSeriesInfo> s = chartSeries(*chart);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].title, QStringLiteral("Ток"));
    EXPECT_EQ(s[0].style, SeriesStyle::FastLine); // an existing series keeps its kind
    EXPECT_EQ(s[2].style, SeriesStyle::Line);
    EXPECT_EQ(s[2].title, QString());
    EXPECT_EQ(s[3].title, QStringLiteral("U"));
    EXPECT_EQ(chart->children()[3].name, QStringLiteral("Series4"));
    // The added series take points.
    trends->addPoint(*chart, 3, 7, QStringLiteral("07:00"));
    EXPECT_EQ(values(*chart, 3), (std::vector<double>{7}));
    // A damaged archive header asks for too many.
    trends->setSeriesTitle(*chart, 100000, QStringLiteral("x"));
    EXPECT_EQ(chartSeries(*chart).size(), 4u);
    EXPECT_EQ(log.filter("more than 256 series").size(), 1);
}

TEST_F(ChartCommands, PicturesAreWritten) {
    run(QStringLiteral("Сохранить_график_в_рис_BMP_тек_дир(\"Всегда\",\"Ch\",\"pic1\")"));
    // One command writes both a BMP and a JPEG of the same picture.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("pic1.bmp"))).size(), QSize(200, 120));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("pic1.jpg"))).size(), QSize(200, 120));

    run(QStringLiteral("Сохранить_график_в_рис_EMF(\"Всегда\",\"Ch\",\"m\")"));
    // The metafile goes under Data, in folders named from the clock's year, month (formatted with
    // "mmmmmmm") and day.
    QFile wmf(dir.filePath(QStringLiteral("Data/2024/") + formatDateTime(u"mmmmmmm", at(12, 0, 0)) +
                           QStringLiteral("/06/m.wmf")));
    ASSERT_TRUE(wmf.open(QIODevice::ReadOnly));
    const QByteArray bytes = wmf.readAll();
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("d7cdc69a"));
    EXPECT_EQ(bytes.size(), 22 + 18 + 10 + 10 + 28 + 40 + 600 * 120 + 6);
    EXPECT_EQ(log.filter("(WMF holding the chart's picture)").size(), 1);

    QString proposed;
    trends->askSaveFile = [&](const QString& p) {
        proposed = p;
        return dir.filePath(QStringLiteral("chosen.bmp"));
    };
    run(QStringLiteral("Сохранить_график_в_файл(\"Всегда\",\"Ch\")"));
    // The name offered in the save dialog is "pic" followed by the clock's date.
    EXPECT_EQ(proposed, QStringLiteral("pic2024_05_06"));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("chosen.bmp"))).size(), QSize(200, 120));

    // A chosen ".emf" is an enhanced metafile: header, bitmap, end.
    trends->askSaveFile = [&](const QString&) { return dir.filePath(QStringLiteral("chosen.emf")); };
    run(QStringLiteral("Сохранить_график_в_файл(\"Всегда\",\"Ch\")"));
    QFile emf(dir.filePath(QStringLiteral("chosen.emf")));
    ASSERT_TRUE(emf.open(QIODevice::ReadOnly));
    const QByteArray e = emf.readAll();
    ASSERT_EQ(e.size(), 108 + 120 + 600 * 120 + 20);
    EXPECT_EQ(e.left(8), QByteArray::fromHex("010000006c000000"));
    EXPECT_EQ(e.mid(40, 12), QByteArray::fromHex("20454d4600000100"
                                                 "381a0100"));         // " EMF", 1.0, 72248 bytes
    EXPECT_EQ(e.mid(108, 8), QByteArray::fromHex("51000000b8190100")); // the bitmap, 72088 bytes
    EXPECT_EQ(e.right(20), QByteArray::fromHex("0e000000140000000000000010000000"
                                               "14000000"));
}

TEST_F(ChartCommands, PictureNamesStayInTheirFolder) {
    // A name reaching above its folder, with "/" or with "\", writes nothing, and each attempt
    // leaves a line in the log.
    run(QStringLiteral("Сохранить_график_в_рис_EMF(\"Всегда\",\"Ch\",\"../../m\")"));
    run(QStringLiteral("Сохранить_график_в_рис_BMP_тек_дир(\"Всегда\",\"Ch\",\"..\\up\")"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Data"))));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}).isEmpty());
    EXPECT_EQ(log.filter("would leave its folder, nothing written").size(), 2);
}

} // namespace
