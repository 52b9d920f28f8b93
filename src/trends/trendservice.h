#pragma once
// Moving trends and the trend window's channels. At the start of run mode
// every moving trend (TChartTimer) of the open schemes gets a ticker; each
// tick samples one expression per series and appends the points, keeping the
// newest ones in view, or pictures a value array in a fixed number of points.
// The same points serve the script chart commands, which this service also
// answers. Everything runs on the main thread; the points are never stored.
#include "engine/services.h"
#include "trends/trendchart.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kordan {

class Engine;
class Scheme;

class TrendService : public QObject, public TrendSampler, public ChartService {
    Q_OBJECT
public:
    explicit TrendService(Engine& ws);
    ~TrendService() override;

    // ---- moving trends
    void StartTrends();
    void StopTrends();
    // One tick of a chart's ticker; tests call it directly with a set clock.
    void TrendTick(SchemeObject& chart);
    // After the index-th point (counted from 1 since the series was cleared)
    // was added to a series of a moving trend: the newest DinaGrafika points
    // stay in view and a series keeps at most MaxCount points.
    void TrendPointAdded(SchemeObject& chart, int series, qint64 index);
    // The ticker interval for an Interval: whole seconds for 1001..59999,
    // the value itself otherwise, 0 (no ticker) for none at all.
    static int tickerInterval(int interval);
    // The interval a chart's ticker runs at; 0 when it has none.
    int runningInterval(const SchemeObject& chart) const;
    int runningTickers() const { return int(tickers_.size()); }
    // A sample: the expression's value rounded to 15 significant digits, 0
    // for an infinite or undefined result or an expression that fails.
    double sample(const QString& expression, bool* failed = nullptr);

    // ---- the trend window
    struct ListItem {
        QString name;
        bool checked = false;
    };
    std::vector<ListItem>& windowList() { return list_; }
    // "Показать переменные": the list and the channel table built anew from
    // the open schemes and the variables.
    void showVariables();
    // The trend list of a scheme (kept in memory only); showing the window
    // checks the items it names.
    QStringList& schemeTrendList(const Scheme* scheme) { return schemeLists_[scheme]; }
    void checkFromScheme(const Scheme* scheme);
    // Start of run mode: channels bound by name and shown as their list items are checked.
    void applyCheckMarks();
    void sampleChannels() override;

    // ---- script chart commands
    void addPoint(SchemeObject& chart, int series, double value, const QString& label) override;
    void setSeriesTitle(SchemeObject& chart, int series, const QString& title) override;
    // Series a chart may be given by an archive's columns.
    static constexpr int kMaxAddedSeries = 256;
    void clear(SchemeObject& chart) override;
    void saveMetafile(SchemeObject& chart, const QString& file) override;
    void saveBitmap(SchemeObject& chart, const QString& file) override;
    void saveAs(SchemeObject& chart) override;
    void undoZoom(SchemeObject& chart) override;
    void scroll(SchemeObject& chart, bool horizontal, int percent) override;
    void zoom(SchemeObject& chart, int percent) override;
    void deleteOldest(SchemeObject& chart) override;

    // The desktop draws charts; without it the picture commands are logged
    // as not available. `render` gives the chart as its window shows it.
    std::function<QImage(SchemeObject& chart)> render;
    // The save dialog of "Сохранить_график_в_файл": the chosen file, empty when cancelled.
    std::function<QString(const QString& proposedName)> askSaveFile;

signals:
    void windowListChanged();

private:
    struct Ticker;
    bool isOpen(const SchemeObject* chart) const;
    void arm(Ticker& t);
    void pointAdded(const TrendSettings& s, TrendChart& tc, int series, qint64 index);
    void sampleArray(SchemeObject& chart, const TrendSettings& s, TrendChart& tc);
    void logOnce(const QString& key, const QString& line);
    QString pictureFolder() const;
    bool pictureName(const SchemeObject& chart, const QString& name);
    bool savePicture(SchemeObject& chart, const QString& path, const char* format);
    void saveMetafileAt(SchemeObject& chart, const QString& path, bool enhanced);

    Engine& ws_;
    std::vector<std::unique_ptr<Ticker>> tickers_;
    std::vector<ListItem> list_;
    std::map<const Scheme*, QStringList> schemeLists_;
    std::set<QString> logged_;
};

} // namespace kordan
