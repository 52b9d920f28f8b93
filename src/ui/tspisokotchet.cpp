/*
 * Tfrm_otchet edits one report as a grid. Row 0 and column 0 are read-only number headers, and the
 * cells from (1,1) on hold the report's Cells, indexed [column][row]. load copies a T_reports into
 * the name, template and grid, and report reads them back. TSpisok_otchet lists the reports of a
 * vector it is handed, one row per report in vector order. It uses a single editor for both add
 * and change, run through the runEditor hook when that is set and modally otherwise.
 */
#include "ui/tspisokotchet.h"

#include "archives/excel/excelsettings.h"
#include "ui/okcancel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kordan::ui {

Tfrm_otchet::Tfrm_otchet(QWidget* parent)
    : QDialog(parent), Ed_nameO(new QLineEdit(this)), Ed_File_xlt(new QLineEdit(this)),
      SE_colcount(new QSpinBox(this)), SE_RowCount(new QSpinBox(this)),
      StringGrid(new QTableWidget(20, 6, this)) {
    setObjectName(QStringLiteral("frm_otchet"));
    setWindowTitle(QStringLiteral("Редактор отчета"));
    Ed_nameO->setObjectName(QStringLiteral("Ed_nameO"));
    Ed_File_xlt->setObjectName(QStringLiteral("Ed_File_xlt"));
    SE_colcount->setObjectName(QStringLiteral("SE_colcount"));
    SE_RowCount->setObjectName(QStringLiteral("SE_RowCount"));
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    for (QSpinBox* b : {SE_colcount, SE_RowCount})
        b->setRange(1, T_reports::kMaxCells);
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя отчета"), Ed_nameO);
    form->addRow(QStringLiteral("Файл шаблона отчета xlt"), Ed_File_xlt);
    form->addRow(QStringLiteral("Количество колонок"), SE_colcount);
    form->addRow(QStringLiteral("Количество строк"), SE_RowCount);
    auto* gen = new QPushButton(QStringLiteral("Генерировать таблицу"), this);
    gen->setObjectName(QStringLiteral("BtnGenerate"));
    gen->setAutoDefault(false);
    connect(gen, &QPushButton::clicked, this, &Tfrm_otchet::generate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(gen);
    layout->addWidget(StringGrid);
    layout->addWidget(okCancelButtons(this));
    SE_colcount->setValue(5);
    SE_RowCount->setValue(19);
    generate();
}

namespace {
void setText(QTableWidget* g, int row, int column, const QString& text) {
    QTableWidgetItem* it = g->item(row, column);
    // The item is created on first use, so cells that are still empty after a resize can be
    // written.
    if (!it) g->setItem(row, column, it = new QTableWidgetItem);
    it->setText(text);
    // Row 0 and column 0 form the header band, which is read-only and grey.
    if (row == 0 || column == 0) {
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        it->setBackground(QColor(240, 240, 240));
    }
}
} // namespace

void Tfrm_otchet::generate() {
    // The extra row and column hold the header numbers. Shrinking the grid drops the cells beyond
    // the new size, and growing it keeps the cells already there.
    StringGrid->setRowCount(SE_RowCount->value() + 1);
    StringGrid->setColumnCount(SE_colcount->value() + 1);
    for (int r = 1; r < StringGrid->rowCount(); ++r)
        setText(StringGrid, r, 0, QString::number(r));
    for (int c = 1; c < StringGrid->columnCount(); ++c)
        setText(StringGrid, 0, c, QString::number(c));
}

void Tfrm_otchet::load(const T_reports& r) {
    // Counts outside the range are clamped. For example, a ColCount of 0 shows one data column.
    const int cols = std::clamp(int(r.ColCount), 1, T_reports::kMaxCells);
    const int rows = std::clamp(int(r.RowCount), 1, T_reports::kMaxCells);
    Ed_nameO->setText(r.Name);
    // clearContents removes the previous report's items, so any cell the new report leaves empty
    // shows nothing.
    StringGrid->clearContents();
    StringGrid->setColumnCount(cols + 1);
    StringGrid->setRowCount(rows + 1);
    SE_colcount->setValue(cols);
    SE_RowCount->setValue(rows);
    for (int c = 1; c <= cols; ++c)
        for (int row = 1; row <= rows; ++row)
            setText(StringGrid, row, c, r.Cells[size_t(c)][size_t(row)]);
    Ed_File_xlt->setText(r.Template);
}

T_reports Tfrm_otchet::report() const {
    T_reports r;
    r.Name = Ed_nameO->text();
    // The size comes from the grid, not from the counters. Changing a counter without generating
    // does not change the stored size.
    r.ColCount = std::clamp(StringGrid->columnCount() - 1, 1, T_reports::kMaxCells);
    r.RowCount = std::clamp(StringGrid->rowCount() - 1, 1, T_reports::kMaxCells);
    // Cells without an item keep the default value of T_reports. Typed text is trimmed.
    for (int c = 1; c <= r.ColCount && c < StringGrid->columnCount(); ++c)
        for (int row = 1; row <= r.RowCount && row < StringGrid->rowCount(); ++row)
            if (const QTableWidgetItem* it = StringGrid->item(row, c))
                r.Cells[size_t(c)][size_t(row)] = it->text().trimmed();
    r.Template = Ed_File_xlt->text();
    return r;
}

TSpisok_otchet::TSpisok_otchet(std::vector<T_reports>& reports, QWidget* parent)
    : QDialog(parent), reports_(reports), ListBoxPerems(new QListWidget(this)),
      editor_(new Tfrm_otchet(this)) {
    setObjectName(QStringLiteral("Spisok_otchet"));
    setWindowTitle(QStringLiteral("Список массивов"));
    ListBoxPerems->setObjectName(QStringLiteral("ListBoxPerems"));
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name, void (TSpisok_otchet::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("Добавить"), "BtnAdd", &TSpisok_otchet::addReport);
    button(QStringLiteral("Изменить"), "BtnChange", &TSpisok_otchet::changeReport);
    button(QStringLiteral("Удалить"), "BtnDelete", &TSpisok_otchet::deleteReport);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxPerems);
    layout->addLayout(buttons);
    refill();
}

void TSpisok_otchet::refill() {
    const int row = ListBoxPerems->currentRow();
    ListBoxPerems->clear();
    for (const T_reports& r : reports_)
        ListBoxPerems->addItem(r.Name);
    if (ListBoxPerems->count() > 0)
        ListBoxPerems->setCurrentRow(std::clamp(row, 0, ListBoxPerems->count() - 1));
}

bool TSpisok_otchet::edit() {
    // When the hook is set, it decides whether the edit was accepted; otherwise the modal result
    // decides.
    return runEditor ? runEditor(*editor_) : editor_->exec() == QDialog::Accepted;
}

void TSpisok_otchet::addReport() {
    if (!edit()) return;
    // When addReport returns false, the user is told of the kMaxReports limit.
    if (!kordan::addReport(reports_, editor_->report()))
        showMessage(message, this, QStringLiteral("Не более %1 отчетов").arg(T_reports::kMaxReports));
    refill();
}

void TSpisok_otchet::changeReport() {
    const int i = ListBoxPerems->currentRow();
    // Because refill adds one row per report in vector order, the current row is the vector
    // position.
    if (i < 0 || i >= int(reports_.size()) || !ListBoxPerems->currentItem()) return;
    editor_->load(reports_[size_t(i)]);
    // Cancelling leaves the stored report as it was.
    if (!edit()) return;
    storeReport(reports_, i, editor_->report());
    refill();
}

void TSpisok_otchet::deleteReport() {
    const int i = ListBoxPerems->currentRow();
    if (i < 0 || !ListBoxPerems->currentItem()) return;
    // The row number is passed as the vector position.
    kordan::deleteReport(reports_, i);
    refill();
}

} // namespace kordan::ui
