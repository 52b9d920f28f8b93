// Charts drawn by real widgets under the offscreen platform: colours where
// the values are, a spike among many points, a series after a style change.
#include "model/schemes/objecttext.h"
#include "schemes/printers.h"
#include "trends/guiapp.h"
#include "trends/trendchart.h"
#include "ui/editor/chartviewdialog.h"
#include "ui/widgets/chartpainter.h"
#include "ui/widgets/chartviews.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace kordan;
using namespace kordan::ui;

namespace {

struct Chart : ::testing::Test {
    Scheme scheme;
    SchemeObject* chart = nullptr;

    void SetUp() override {
        test::ensureGuiApp();
        SchemeObject o(QStringLiteral("TChart"), QStringLiteral("Ch"));
        o.setWidth(400);
        o.setHeight(200);
        o.setBoolean(u"Legend.Visible", false);
        o.setBoolean(u"LeftAxis.Automatic", false);
        o.setBoolean(u"LeftAxis.AutomaticMaximum", false);
        o.setBoolean(u"LeftAxis.AutomaticMinimum", false);
        o.setReal(u"LeftAxis.Minimum", 0);
        o.setReal(u"LeftAxis.Maximum", 100);
        TextObject s;
        s.name = QStringLiteral("Series1");
        s.className = QStringLiteral("TFastLineSeries");
        s.props.push_back({QStringLiteral("SeriesColor"), PropValue::ofIdent(QStringLiteral("clRed"))});
        o.text().children.push_back(s);
        chart = scheme.addObject(std::move(o));
    }
    QImage shot() {
        ChartView view(*chart, nullptr);
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static bool red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
    // The plot area: the white rows and columns through the picture's middle.
    static QRect plot(const QImage& img) {
        const int cx = img.width() / 2, cy = img.height() / 2;
        int top = cy, bottom = cy, left = cx, right = cx;
        // White, the series' red and the grid's grey lie inside the black frame.
        auto plotColour = [&](int x, int y) {
            const QRgb c = img.pixel(x, y);
            return c == qRgb(255, 255, 255) || c == qRgb(200, 200, 200) || red(c);
        };
        while (top > 0 && plotColour(cx, top - 1))
            --top;
        while (bottom < img.height() - 1 && plotColour(cx, bottom + 1))
            ++bottom;
        while (left > 0 && plotColour(left - 1, cy + 7))
            --left;
        while (right < img.width() - 1 && plotColour(right + 1, cy + 7))
            ++right;
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }
    std::vector<int> redRows(const QImage& img, int x) {
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if (red(img.pixel(x, y))) rows.push_back(y);
        return rows;
    }
};

TEST_F(Chart, ASeriesIsDrawnInItsColourAtItsValuesRow) {
    for (int k = 0; k < 20; ++k)
        trendOf(*chart).points(0).append(25, 0);
    const QImage img = shot();
    ASSERT_EQ(img.size(), QSize(400, 200));
    const int x = 200;
    const std::vector<int> rows = redRows(img, x);
    ASSERT_EQ(rows.size(), 1u);
    const QRect r = plot(img);
    ASSERT_GT(r.height(), 100);
    const double fraction = double(rows[0] - r.top()) / double(r.height() - 1);
    EXPECT_NEAR(fraction, 0.75, 0.02); // 25 of 0..100, counted from the top
}

TEST_F(Chart, ALoneSpikeAmongTenThousandPointsStaysVisible) {
    TrendBuffer& b = trendOf(*chart).points(0);
    for (int k = 0; k < 10000; ++k)
        b.append(k == 6203 ? 100 : 0, 0);
    const QImage img = shot();
    const QRect r = plot(img);
    ASSERT_GT(r.height(), 100);
    int highest = img.height();
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y : redRows(img, x))
            highest = std::min(highest, y);
    // The spike reaches the top of the plot.
    EXPECT_LE(highest - r.top(), 2);
}

TEST_F(Chart, ABarSeriesAfterAStyleChangeIsDrawnAsBars) {
    SchemeEditor editor(scheme);
    TGraphViewDialog dlg(editor, chart);
    dlg.chooseStyle = [](SeriesStyle current) {
        EXPECT_EQ(current, SeriesStyle::FastLine);
        return std::optional<SeriesStyle>(SeriesStyle::Bar);
    };
    trendOf(*chart).points(0).append(5, 0);
    dlg.selectSeries(0);
    dlg.styleSeries();
    EXPECT_EQ(chart->children()[0].className, QStringLiteral("TBarSeries"));
    EXPECT_EQ(chart->children()[0].props.size(), 1u); // the colour stays
    EXPECT_EQ(trendOf(*chart).pointCount(0), 0);      // the points went
    const QRect r = plot(shot());                     // the empty plot: bars cover its middle later
    for (int k = 0; k < 5; ++k)
        trendOf(*chart).points(0).append(50, 0);
    const QImage img = shot();
    // A bar fills its column from zero to its value: half the plot's height.
    int tallest = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        tallest = std::max(tallest, int(redRows(img, x).size()));
    EXPECT_NEAR(double(tallest) / r.height(), 0.5, 0.03);
    dlg.reject();
}

// ---- the mouse in run mode

struct ChartMouse : Chart {
    std::unique_ptr<ChartView> view;
    ChartGeometry g;
    void SetUp() override {
        Chart::SetUp();
        chart->setBoolean(u"View3D", false);
        chart->setBoolean(u"BottomAxis.Automatic", false);
        chart->setReal(u"BottomAxis.Maximum", 100);
        view = std::make_unique<ChartView>(*chart, nullptr);
        view->setRunMode(true);
        g = chartGeometry(*chart, view->rect());
    }
    // Where a value pair is drawn before any zoom.
    QPoint at(double x, double y) const {
        return QPoint(int(std::lround(g.plot.left() + x * (g.plot.width() - 1) / 100.0)),
                      int(std::lround(g.plot.bottom() - y * (g.plot.height() - 1) / 100.0)));
    }
    void send(QEvent::Type t, Qt::MouseButton b, QPoint p) {
        QMouseEvent e(t, QPointF(p), view->mapToGlobal(QPointF(p)), b,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void drag(Qt::MouseButton b, QPoint from, QPoint to) {
        send(QEvent::MouseButtonPress, b, from);
        send(QEvent::MouseMove, b, (from + to) / 2);
        send(QEvent::MouseMove, b, to);
        send(QEvent::MouseButtonRelease, b, to);
    }
    std::vector<double> shown() const {
        const ChartGeometry now = chartGeometry(*chart, view->rect());
        return {now.xMin, now.xMax, now.yMin, now.yMax};
    }
    static void expectShown(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 0.5) << i; // within a pixel
    }
};

TEST_F(ChartMouse, ARectangleZoomsInADragToTheLeftUndoesItTheRightButtonPans) {
    drag(Qt::LeftButton, at(25, 75), at(75, 25));
    expectShown(shown(), {25, 75, 25, 75});
    drag(Qt::LeftButton, at(60, 50), at(40, 50));
    expectShown(shown(), {0, 100, 0, 100});
    // The chart follows the mouse: dragged a quarter to the left, it shows a quarter further on.
    drag(Qt::RightButton, at(50, 50), at(25, 50));
    expectShown(shown(), {25, 125, 0, 100});
    drag(Qt::RightButton, at(50, 50), at(50, 25)); // dragged down: larger values come into view
    expectShown(shown(), {25, 125, 25, 125});
}

TEST_F(ChartMouse, NothingMovesWhereTheChartForbidsIt) {
    chart->setBoolean(u"AllowZoom", false);
    chart->setIdent(u"AllowPanning", QStringLiteral("pmHorizontal"));
    drag(Qt::LeftButton, at(25, 75), at(75, 25));
    drag(Qt::RightButton, at(50, 50), at(50, 25)); // vertical: not allowed
    expectShown(shown(), {0, 100, 0, 100});
    chart->setIdent(u"AllowPanning", QStringLiteral("pmNone"));
    drag(Qt::RightButton, at(50, 50), at(25, 50));
    expectShown(shown(), {0, 100, 0, 100});
    // In edit mode the scheme window has the mouse.
    chart->setBoolean(u"AllowZoom", true);
    view->setRunMode(false);
    drag(Qt::LeftButton, at(25, 75), at(75, 25));
    expectShown(shown(), {0, 100, 0, 100});
}

// ---- legend and 3D

TEST_F(Chart, TheLegendStandsWhereItsAlignmentSays) {
    chart->setBoolean(u"Legend.Visible", true);
    struct Case {
        const char* alignment;
        char side; // where the legend's red sample lies from the plot
    } cases[] = {{"laRight", 'r'}, {"laLeft", 'l'}, {"laTop", 't'}, {"laBottom", 'b'}};
    for (const Case& c : cases) {
        chart->setIdent(u"Legend.Alignment", QString::fromLatin1(c.alignment));
        const QImage img = shot();
        const QRect r = plot(img);
        ASSERT_GT(r.width(), 100) << c.alignment;
        ASSERT_GT(r.height(), 60) << c.alignment;
        int reds = 0, wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (!red(img.pixel(x, y))) continue;
                ++reds;
                const bool ok = c.side == 'r'   ? x > r.right()
                                : c.side == 'l' ? x < r.left()
                                : c.side == 't' ? y < r.top()
                                                : y > r.bottom();
                if (!ok) ++wrong;
            }
        EXPECT_GT(reds, 10) << c.alignment;
        EXPECT_EQ(wrong, 0) << c.alignment;
    }
}

TEST_F(Chart, ThreeDimensionalChartsHaveAFloorAndALeftWall) {
    // Just below the plot and just left of it (short of the axis texts):
    // the floor and the wall, or the panel.
    auto floorAndWall = [this] {
        const QImage img = shot();
        const QRect r = plot(img);
        return std::make_pair(img.pixel(r.center().x() + 3, r.bottom() + 3),
                              img.pixel(r.left() - 3, r.center().y()));
    };
    EXPECT_EQ(floorAndWall(),
              std::make_pair(qRgb(160, 160, 160), qRgb(192, 192, 192))); // 3D unless it says otherwise
    chart->setBoolean(u"View3DWalls", false);
    EXPECT_EQ(floorAndWall(), std::make_pair(qRgb(255, 255, 255), qRgb(255, 255, 255)));
    chart->setBoolean(u"View3D", false);
    const auto flat = floorAndWall();
    EXPECT_EQ(flat.first, flat.second); // the panel's colour on both sides
    EXPECT_NE(flat.first, qRgb(255, 255, 255));
    EXPECT_NE(flat.first, qRgb(160, 160, 160));
}

} // namespace
