#pragma once
// The archive window of one variable: its value history of a day as a table
// and as a chart, with the chart's tools and keys. It reads the .dtx files
// the history writes; new records of today arrive as live points.
#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QValueAxis;

namespace kordan {
class HistoryFiles;
class AppendPool;
} // namespace kordan

namespace kordan::ui {

class TForm_grafik_ghurnal : public QWidget {
    Q_OBJECT
public:
    TForm_grafik_ghurnal(HistoryFiles& history, AppendPool& pool, QWidget* parent = nullptr);
    ~TForm_grafik_ghurnal() override;

    // Shows variable `name` on `day` in both tabs; false (and nothing loaded)
    // when that day has no value history of the variable.
    bool open(const QString& name, const QDate& day);
    QString variable() const { return name_; }

    void loadTable();
    // "Экспорт в Excel": the table with its heading row first, as the
    // workbook receives it.
    std::vector<QStringList> tableRows() const;
    // Hands the table to the workbook service; unset, the button is disabled.
    void setExcelExport(std::function<void(const QString& name, const std::vector<QStringList>& rows)> fn);
    void loadChart();
    // A record just written (Windows date value): added when the chart shows today.
    void livePoint(const QString& name, double when, double value);

    // Chart tools.
    void saveImage(const QString& file); // SVG
    void copyImage();
    void printImage();
    void zoom(double factor);
    void undoZoom();
    void scroll(bool horizontal, double fraction);

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* table() const { return table_; }
    QPushButton* excelButton() const { return excel_; }
    QLineSeries* series() const { return series_; }
    QDateEdit* tableDate() const { return tableDate_; }
    QDateEdit* chartDate() const { return chartDate_; }
    QComboBox* windowLength() const { return length_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString fileOf(const QDate& day) const;
    void fitAxes();

    HistoryFiles& history_;
    AppendPool& pool_;
    QString name_;
    QTabWidget* tabs_;
    QDateEdit* tableDate_;
    QTableWidget* table_;
    QPushButton* excel_;
    std::function<void(const QString&, const std::vector<QStringList>&)> excelExport_;
    QDateEdit* chartDate_;
    QComboBox* length_;
    QChart* chart_;
    QChartView* view_;
    QLineSeries* series_;
    QDateTimeAxis* axisX_;
    QValueAxis* axisY_;
};

} // namespace kordan::ui
