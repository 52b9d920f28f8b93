/*
 * Shows one day of a variable's archive in a window that stays on top, as a table on one tab and a
 * line chart on the other. open sets the variable name and date and loads both tabs. Changing a
 * tab's date, the chart's time window or pressing reload loads that tab again. Every load flushes
 * the append pool first, so pending records are in the file before it is read. While the window
 * exists, the history's onRecord hook feeds each new record to livePoint, which extends the chart
 * when it shows today. The destructor removes the hook.
 */
#include "ui/tform_grafik_ghurnal.h"

#include "archives/appendpool.h"
#include "archives/historyfiles.h"
#include "archives/historyread.h"
#include "common/clock.h"
#include "common/datetime.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace kordan::ui {

namespace {
// Tooltip of the Excel button while no export function is set.
const char* kNotYet = "Недоступно в этой сборке программы";
}

// Closing hides the window without deleting it. The Excel button stays disabled until
// setExcelExport supplies a function.
TForm_grafik_ghurnal::TForm_grafik_ghurnal(HistoryFiles& history, AppendPool& pool, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), history_(history), pool_(pool) {
    setObjectName(QStringLiteral("Form_grafik_ghurnal"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    // --- "Таблица"
    auto* tablePage = new QWidget;
    auto* tl = new QVBoxLayout(tablePage);
    auto* tbar = new QHBoxLayout;
    tableDate_ = new QDateEdit(tablePage);
    tableDate_->setObjectName(QStringLiteral("DateTimePicker1"));
    tableDate_->setCalendarPopup(true);
    tableDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    excel_ = new QPushButton(QStringLiteral("Экспорт в Excel"), tablePage);
    excel_->setObjectName(QStringLiteral("BtnExcel"));
    excel_->setEnabled(false);
    excel_->setToolTip(QString::fromUtf8(kNotYet));
    // Shows a busy cursor for the duration of the export, which receives the table with its header
    // row.
    connect(excel_, &QPushButton::clicked, this, [this] {
        if (!excelExport_) return;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        excelExport_(name_, tableRows());
        QApplication::restoreOverrideCursor();
    });
    tbar->addWidget(tableDate_);
    tbar->addStretch();
    tbar->addWidget(excel_);
    tl->addLayout(tbar);
    // Three columns for time, value and note. Cells cannot be edited.
    table_ = new QTableWidget(0, 3, tablePage);
    table_->setObjectName(QStringLiteral("StringGrid1"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Значение"), QStringLiteral("Примечание")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    tl->addWidget(table_);
    tabs_->addTab(tablePage, QStringLiteral("Таблица"));
    // Each date change reloads the table tab only.
    connect(tableDate_, &QDateEdit::dateChanged, this, [this] { loadTable(); });

    // --- "График"
    auto* chartPage = new QWidget;
    auto* cl = new QVBoxLayout(chartPage);
    auto* cbar = new QHBoxLayout;
    chartDate_ = new QDateEdit(chartPage);
    chartDate_->setObjectName(QStringLiteral("DateTimePicker2"));
    chartDate_->setCalendarPopup(true);
    chartDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    length_ = new QComboBox(chartPage);
    length_->setObjectName(QStringLiteral("ComboBox1"));
    // The combo index selects the entry of kHistoryWindowMs in loadChart, so the two tables must
    // stay in the same order.
    for (const char* n : kHistoryWindowNames)
        length_->addItem(QString::fromUtf8(n));
    auto* reload = new QPushButton(QStringLiteral("Обновить данные"), chartPage);
    cbar->addWidget(chartDate_);
    cbar->addWidget(length_);
    cbar->addWidget(reload);
    cbar->addStretch();
    // The lambda captures chartPage and cbar by reference, so it may only run inside this
    // constructor. Each button's click calls fn with the window as context.
    auto tool = [&](const QString& text, const QString& icon, auto fn) {
        auto* b = new QToolButton(chartPage);
        b->setText(text);
        b->setToolTip(text);
        b->setIcon(QIcon::fromTheme(icon));
        connect(b, &QToolButton::clicked, this, fn);
        cbar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("Сохранить изображение в файл"), QStringLiteral("document-save"), [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить изображение в файл"),
                                                       QStringLiteral("Picture.svg"), QStringLiteral("SVG (*.svg)"));
        if (!f.isEmpty()) saveImage(f);
    });
    tool(QStringLiteral("Копировать изображение в буфер обмена"), QStringLiteral("edit-copy"), [this] { copyImage(); });
    tool(QStringLiteral("Печатать изображение"), QStringLiteral("document-print"), [this] { printImage(); });
    // Each step zooms in by 1.1 or out by 0.9 around the chart's centre.
    tool(QStringLiteral("Увеличить масштаб"), QStringLiteral("zoom-in"), [this] { zoom(1.1); });
    tool(QStringLiteral("уменьшить масштаб"), QStringLiteral("zoom-out"), [this] { zoom(0.9); });
    tool(QStringLiteral("Восстановить масштаб"), QStringLiteral("zoom-original"), [this] { undoZoom(); });
    cl->addLayout(cbar);

    chart_ = new QChart;
    chart_->legend()->hide();
    series_ = new QLineSeries;
    QPen pen(Qt::red);
    pen.setWidth(2);
    series_->setPen(pen);
    chart_->addSeries(series_);
    // The X axis takes milliseconds since the epoch, the form in which loadChart and livePoint
    // store their points.
    axisX_ = new QDateTimeAxis;
    axisX_->setFormat(QStringLiteral("HH:mm:ss"));
    axisY_ = new QValueAxis;
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    view_ = new QChartView(chart_, chartPage);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFocusPolicy(Qt::NoFocus);
    cl->addWidget(view_);
    tabs_->addTab(chartPage, QStringLiteral("График"));
    connect(chartDate_, &QDateEdit::dateChanged, this, [this] { loadChart(); });
    connect(length_, &QComboBox::currentIndexChanged, this, [this] { loadChart(); });
    connect(reload, &QPushButton::clicked, this, [this] { loadChart(); });

    // Assigning replaces any earlier hook, so only one window receives live records at a time.
    history_.onRecord = [this](const QString& n, double when, double value) { livePoint(n, when, value); };
}

// Clears the hook so the history no longer calls into a destroyed window.
TForm_grafik_ghurnal::~TForm_grafik_ghurnal() { history_.onRecord = nullptr; }

QString TForm_grafik_ghurnal::fileOf(const QDate& day) const { return history_.historyFile(name_, day); }

// Returns false for an empty name or a missing file for that day, leaving the window as it was.
// Signals are blocked while setting the dates so each tab loads once, explicitly, even when the
// date did not change.
bool TForm_grafik_ghurnal::open(const QString& name, const QDate& day) {
    pool_.flush();
    if (name.isEmpty() || !QFileInfo::exists(history_.historyFile(name, day))) return false;
    name_ = name;
    setWindowTitle(QStringLiteral("Архив. Переменная ") + name);
    const QSignalBlocker b1(tableDate_), b2(chartDate_);
    tableDate_->setDate(day);
    chartDate_->setDate(day);
    loadTable();
    loadChart();
    return true;
}

// An empty function disables the button again and restores the tooltip.
void TForm_grafik_ghurnal::setExcelExport(
    std::function<void(const QString&, const std::vector<QStringList>&)> fn) {
    excelExport_ = std::move(fn);
    excel_->setEnabled(bool(excelExport_));
    excel_->setToolTip(excelExport_ ? QString() : QString::fromUtf8(kNotYet));
}

// The first row holds the column headers, then each table row. Cells without an item become empty
// strings, as with notes that were never set or the "Нет файла" message.
std::vector<QStringList> TForm_grafik_ghurnal::tableRows() const {
    std::vector<QStringList> rows;
    QStringList heading;
    for (int c = 0; c < table_->columnCount(); ++c) {
        const QTableWidgetItem* h = table_->horizontalHeaderItem(c);
        heading << (h ? h->text() : QString());
    }
    rows.push_back(heading);
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table_->columnCount(); ++c) {
            const QTableWidgetItem* it = table_->item(r, c);
            row << (it ? it->text() : QString());
        }
        rows.push_back(row);
    }
    return rows;
}

// When the day has no readable file, the table shows two rows: the message and the native path.
// clearContents keeps the row count, and setRowCount then sets it to the number of rows. Updates
// are off while filling so the table repaints once.
void TForm_grafik_ghurnal::loadTable() {
    pool_.flush();
    const QString path = fileOf(tableDate_->date());
    const auto records = readHistoryDay(path, tableDate_->date());
    table_->clearContents();
    if (!records) {
        table_->setRowCount(2);
        table_->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Нет файла")));
        table_->setItem(1, 0, new QTableWidgetItem(QDir::toNativeSeparators(path)));
        return;
    }
    const auto rows = historyTable(*records);
    table_->setUpdatesEnabled(false);
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        table_->setItem(r, 0, new QTableWidgetItem(rows[size_t(r)].time));
        table_->setItem(r, 1, new QTableWidgetItem(rows[size_t(r)].value));
        // Empty notes leave no item, so the cell stays blank.
        if (!rows[size_t(r)].note.isEmpty()) table_->setItem(r, 2, new QTableWidgetItem(rows[size_t(r)].note));
    }
    table_->setUpdatesEnabled(true);
}

// The combo index is clamped to 0..11, so no selection (-1) uses the first window. Without records
// the chart stays empty, and fitAxes then shows the whole day with values 0 to 1.
void TForm_grafik_ghurnal::loadChart() {
    pool_.flush();
    series_->clear();
    const QDate day = chartDate_->date();
    qsizetype inFile = 0;
    const auto records = readHistoryDay(fileOf(day), day, &inFile);
    if (records) {
        const int k = std::clamp(length_->currentIndex(), 0, 11);
        const auto pts = historySeries(*records, inFile, day, kHistoryWindowMs[k], Clock::instance().now());
        QList<QPointF> list(pts.begin(), pts.end());
        series_->replace(list);
    }
    fitAxes();
}

// Axes cover the first to last point and the lowest to highest value. A single instant gets a
// 1-second span. A flat series is widened by 1 each way, so a constant 5 shows 4 to 6.
void TForm_grafik_ghurnal::fitAxes() {
    const auto pts = series_->points();
    const QDate day = chartDate_->date();
    QDateTime from(day, QTime(0, 0)), to(day, QTime(23, 59, 59));
    double lo = 0, hi = 1;
    if (!pts.isEmpty()) {
        from = QDateTime::fromMSecsSinceEpoch(qint64(pts.front().x()));
        to = QDateTime::fromMSecsSinceEpoch(qint64(pts.back().x()));
        if (from == to) to = from.addSecs(1);
        lo = hi = pts.front().y();
        for (const QPointF& p : pts) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        if (lo == hi) {
            lo -= 1;
            hi += 1;
        }
    }
    axisX_->setRange(from, to);
    axisY_->setRange(lo, hi);
}

// Only a visible window showing this variable takes the point, and only when the chart's date is
// both the point's date and today. The axes only ever grow to include new points.
void TForm_grafik_ghurnal::livePoint(const QString& name, double when, double value) {
    if (!isVisible() || name != name_) return;
    const QDateTime t = windowsDateToDateTime(when);
    if (chartDate_->date() != t.date() || t.date() != Clock::instance().now().date()) return;
    series_->append(double(t.toMSecsSinceEpoch()), value);
    if (axisX_->max() < t) axisX_->setMax(t);
    if (value > axisY_->max()) axisY_->setMax(value);
    if (value < axisY_->min()) axisY_->setMin(value);
}

// The SVG has the view's pixel size. The file is complete once the painter ends at the end of the
// function.
void TForm_grafik_ghurnal::saveImage(const QString& file) {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(view_->size());
    svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
    svg.setTitle(windowTitle());
    QPainter p(&svg);
    view_->render(&p);
}

void TForm_grafik_ghurnal::copyImage() { QApplication::clipboard()->setPixmap(view_->grab()); }

// The chart fills 80% of the page width from a 10% margin, and from one third to nine tenths of
// the height. On a 1000×1500 viewport that is 800×850 at (100,500).
void TForm_grafik_ghurnal::printImage() {
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return;
    QPainter p(&printer);
    const QRect page = p.viewport();
    // The chart goes in the lower part of the page, as the archive prints were laid out.
    const QRect target(page.width() / 10, page.height() / 3, page.width() * 8 / 10, page.height() * 9 / 10 - page.height() / 3);
    view_->render(&p, target);
}

void TForm_grafik_ghurnal::zoom(double factor) { chart_->zoom(factor); }

// After the reset, the axes are refitted to the current points, live points included.
void TForm_grafik_ghurnal::undoZoom() {
    chart_->zoomReset();
    fitAxes();
}

// The fraction is of the plot area's pixel size. For example, 0.1 of a 600-pixel-high plot scrolls
// by 60 pixels.
void TForm_grafik_ghurnal::scroll(bool horizontal, double fraction) {
    const QRectF area = chart_->plotArea();
    if (horizontal)
        chart_->scroll(area.width() * fraction, 0);
    else
        chart_->scroll(0, area.height() * fraction);
}

// Space restores the view. Page keys scroll by 10% of the height and arrows by 1%. With Shift,
// Left and Up zoom in while Right and Down zoom out. Other keys go to QWidget and are not accepted
// here.
void TForm_grafik_ghurnal::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Space:
        undoZoom();
        break;
    case Qt::Key_PageUp:
        scroll(false, 0.1);
        break;
    case Qt::Key_PageDown:
        scroll(false, -0.1);
        break;
    case Qt::Key_Left:
        shift ? zoom(1.1) : scroll(true, -0.01);
        break;
    case Qt::Key_Up:
        shift ? zoom(1.1) : scroll(false, 0.01);
        break;
    case Qt::Key_Right:
        shift ? zoom(0.9) : scroll(true, 0.01);
        break;
    case Qt::Key_Down:
        shift ? zoom(0.9) : scroll(false, -0.01);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

} // namespace kordan::ui
