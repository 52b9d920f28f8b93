// Charts drawn by real widgets under the offscreen platform: colours where
// the values are, a spike among many points, a series after a style change.
#include "schemes/objecttext.h"
#include "trends/trendchart.h"
#include "ui/editor/chartviewdialog.h"
#include "schemes/printers.h"
#include "trends/guiapp.h"
#include "ui/widgets/chartviews.h"

#include <QImage>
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
        while (top > 0 && plotColour(cx, top - 1)) --top;
        while (bottom < img.height() - 1 && plotColour(cx, bottom + 1)) ++bottom;
        while (left > 0 && plotColour(left - 1, cy + 7)) --left;
        while (right < img.width() - 1 && plotColour(right + 1, cy + 7)) ++right;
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
    const QRect r = plot(shot()); // the empty plot: bars cover its middle later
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

} // namespace
