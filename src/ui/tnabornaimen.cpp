/*
 * A dialog for editing a list of pairs, each an entered name and the scheme it opens. The
 * constructor builds a toolbar and a three-column grid whose column 0 holds read-only row numbers.
 * fill() turns TNames_Goto entries into rows and passes them to setRows(); table() reads columns 1
 * and 2 of every grid row back and hands them to navigationFromRows(). loadCsv() replaces the
 * grid's rows with those of a file. The chooseCsvFile and message hooks, when set, take the place
 * of the file dialog and the error box.
 */
#include "ui/tnabornaimen.h"

#include "ui/okcancel.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordan::ui {
namespace {

// A cell that was never given an item, such as one in a row made by addRow(), reads as an empty
// string.
QString cell(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it ? it->text() : QString();
}

// An existing item is reused, so it keeps its flags; a new item is created only when the cell has
// none.
void setCell(QTableWidget* g, int row, int col, const QString& text) {
    if (QTableWidgetItem* it = g->item(row, col))
        it->setText(text);
    else
        g->setItem(row, col, new QTableWidgetItem(text));
}

// Column 0 numbers the rows and cannot be edited.
void setRowNumber(QTableWidget* g, int row) {
    auto* fixed = new QTableWidgetItem(QString::number(row + 1));
    // With only ItemIsEnabled set, the number can be neither edited nor selected.
    fixed->setFlags(Qt::ItemIsEnabled);
    g->setItem(row, 0, fixed);
}

} // namespace

Tnabor_naimen::Tnabor_naimen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("nabor_naimen"));
    setWindowTitle(QStringLiteral("Переход в окно набором наименования"));
    auto* v = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    // Each button is connected with this dialog as context, so its slot is dropped together with
    // the dialog.
    auto tool = [&](const QString& hint, const char* name, QStyle::StandardPixmap icon, auto slot) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setStatusTip(hint);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    BtnAdd = tool(QStringLiteral("Добавить строку"), "BtnAddRow", QStyle::SP_FileDialogNewFolder,
                  [this] { addRow(); });
    BtnDelete =
        tool(QStringLiteral("Удалить строку"), "BtnDeleteRow", QStyle::SP_TrashIcon, [this] { deleteRow(); });
    BtnLoadCsv =
        tool(QStringLiteral("Загрузить из csv-файла"), "BtnLoadCsv", QStyle::SP_DialogOpenButton, [this] {
            // An empty path means the choice was cancelled, and the grid is left as it is.
            const QString path =
                chooseCsvFile
                    ? chooseCsvFile()
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить из csv-файла"), {},
                                                   QStringLiteral("CSV (*.csv);;Все файлы (*)"));
            if (!path.isEmpty()) loadCsv(path);
        });
    v->addWidget(bar);

    // Column 0 stands for the fixed column of row numbers; the vertical
    // header would repeat them.
    StringGrid_nabor = new QTableWidget(1, 3, this);
    StringGrid_nabor->setObjectName(QStringLiteral("StringGrid_nabor"));
    StringGrid_nabor->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Вводимый параметр"), QStringLiteral("Название схемы")});
    StringGrid_nabor->verticalHeader()->hide();
    StringGrid_nabor->verticalHeader()->setDefaultSectionSize(20);
    // Columns may be dragged into another visual order; the code always addresses them by logical
    // index 1 and 2.
    StringGrid_nabor->horizontalHeader()->setSectionsMovable(true);
    StringGrid_nabor->setColumnWidth(0, 20);
    StringGrid_nabor->setColumnWidth(1, 203);
    StringGrid_nabor->setColumnWidth(2, 347);
    v->addWidget(StringGrid_nabor);

    auto* buttons = okCancelButtons(this);
    // Enter accepts the dialog.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    v->addWidget(buttons);
    resize(620, 420);
}

// The grid's row 0 is the caption row of the stored layout; here the header
// carries the captions, so grid row r of the table widget is data row r + 1.
void Tnabor_naimen::setRows(const std::vector<NavigationRow>& rows) {
    // Rows past the new count are removed; each remaining row gets its number rewritten.
    StringGrid_nabor->clearContents();
    StringGrid_nabor->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        setRowNumber(StringGrid_nabor, r);
        setCell(StringGrid_nabor, r, 1, rows[size_t(r)].entered);
        setCell(StringGrid_nabor, r, 2, rows[size_t(r)].scheme);
    }
}

void Tnabor_naimen::fill(const std::vector<TNames_Goto>& table) {
    std::vector<NavigationRow> rows;
    rows.reserve(table.size() + 1);
    for (const TNames_Goto& g : table)
        rows.push_back({g.EnteredName, g.SchemeName});
    // The grid always ends with a blank row ready for typing: two entries give three grid rows,
    // numbered 1 to 3.
    rows.push_back({});
    setRows(rows);
}

std::vector<TNames_Goto> Tnabor_naimen::table() const {
    std::vector<NavigationRow> rows;
    for (int r = 0; r < StringGrid_nabor->rowCount(); ++r)
        rows.push_back({cell(StringGrid_nabor, r, 1), cell(StringGrid_nabor, r, 2)});
    // Every row, the trailing blank one included, is passed on; navigationFromRows() decides which
    // of them become entries.
    return navigationFromRows(rows);
}

void Tnabor_naimen::addRow() {
    // The new row is always appended at the end, whichever row is current, and the cursor moves to
    // its first editable cell.
    const int r = StringGrid_nabor->rowCount();
    StringGrid_nabor->insertRow(r);
    setRowNumber(StringGrid_nabor, r);
    StringGrid_nabor->setCurrentCell(r, 1);
}

void Tnabor_naimen::deleteRow() {
    const int row = StringGrid_nabor->currentRow();
    if (row < 0) return;
    // Texts below move up one row; the row numbers stay in place.
    for (int r = row; r + 1 < StringGrid_nabor->rowCount(); ++r) {
        setCell(StringGrid_nabor, r, 1, cell(StringGrid_nabor, r + 1, 1));
        setCell(StringGrid_nabor, r, 2, cell(StringGrid_nabor, r + 1, 2));
    }
    StringGrid_nabor->setRowCount(StringGrid_nabor->rowCount() - 1);
}

void Tnabor_naimen::loadCsv(const QString& path) {
    QString error;
    const auto rows = readNavigationCsv(path, &error);
    // On failure the grid is not touched and only the reader's error text is shown.
    if (!rows) {
        if (message)
            message(error);
        else
            QMessageBox::critical(this, windowTitle(), error);
        return;
    }
    // Unlike fill(), no blank row is appended after the rows read from the file.
    setRows(*rows);
}

} // namespace kordan::ui
