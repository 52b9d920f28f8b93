// The desktop's Excel parts, offscreen: the report list and editor, the
// recording dialog, the main menu entries and the archive window's export.
#include "archives/archives.h"
#include "archives/excel/excelexport.h"
#include "archives/excel/workbookreader.h"
#include "common/clock.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "ui/archivewindows.h"
#include "ui/texcel.h"
#include "ui/tform1.h"
#include "ui/tform_grafik_ghurnal.h"
#include "ui/tmain.h"
#include "ui/tspisokotchet.h"
#include "uitest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace kordan::ui {
namespace {

using uitest::u8;

// The texts of all items in the list widget, in row order.
QStringList names(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

TEST(ReportDialogs, TheListAddsChangesAndDeletesThroughTheEditor) {
    uitest::AppGuard guard;
    std::vector<T_reports> reports;
    TSpisok_otchet dlg(reports);
    EXPECT_EQ(dlg.windowTitle(), u8("Список массивов"));
    QStringList messages;
    // Messages go to this list instead of a message box.
    dlg.message = [&](const QString& m) { messages << m; };
    Tfrm_otchet& ed = dlg.editor();
    EXPECT_EQ(ed.windowTitle(), u8("Редактор отчета"));
    // 6 columns and 20 rows give 6 * 100 + 20 = 620.
    EXPECT_EQ(ed.StringGrid->columnCount() * 100 + ed.StringGrid->rowCount(), 620);
    // The editor as a user fills it: a 2 x 3 grid, one cell named.
    dlg.runEditor = [](Tfrm_otchet& e) {
        e.SE_colcount->setValue(2);
        e.SE_RowCount->setValue(3);
        e.findChild<QPushButton*>(QStringLiteral("BtnGenerate"))->click();
        e.StringGrid->setItem(3, 2, new QTableWidgetItem(QStringLiteral("Ток")));
        e.Ed_File_xlt->setText(QStringLiteral("смена.xlt"));
        return true;
    };
    dlg.findChild<QPushButton*>(QStringLiteral("BtnAdd"))->click();
    ASSERT_EQ(reports.size(), 1u);
    // After Generate, cell (0, 2) and cell (3, 0) read "2" and "3", which together make "23".
    EXPECT_EQ(ed.StringGrid->item(0, 2)->text() + ed.StringGrid->item(3, 0)->text(), QStringLiteral("23"));
    EXPECT_EQ(reports[0].Name, QStringLiteral("otchet0"));
    // ColCount 2 and RowCount 3 give 2 * 10 + 3 = 23.
    EXPECT_EQ(reports[0].ColCount * 10 + reports[0].RowCount, 23);
    // Grid row 3, column 2 is stored as Cells[2][3], column first.
    EXPECT_EQ(reports[0].Cells[2][3], u8("Ток"));
    EXPECT_EQ(reports[0].Template, u8("смена.xlt"));

    dlg.runEditor = [](Tfrm_otchet& e) {
        // Change loads the selected report into the editor before the user edits it, and the list
        // then shows the new name.
        EXPECT_EQ(e.StringGrid->item(3, 2)->text(), u8("Ток")); // the report was loaded
        e.Ed_nameO->setText(QStringLiteral("Смена"));
        return true;
    };
    dlg.list()->setCurrentRow(0);
    dlg.findChild<QPushButton*>(QStringLiteral("BtnChange"))->click();
    EXPECT_EQ(names(dlg.list()), QStringList{u8("Смена")});

    // With 100 reports the limit is reached. Add refuses, adds nothing and gives one message;
    // Delete still works and leaves 99.
    reports.resize(100);
    dlg.findChild<QPushButton*>(QStringLiteral("BtnAdd"))->click();
    EXPECT_EQ(reports.size(), 100u);
    EXPECT_EQ(messages, QStringList{u8("Не более 100 отчетов")});
    dlg.list()->setCurrentRow(0);
    dlg.findChild<QPushButton*>(QStringLiteral("BtnDelete"))->click();
    EXPECT_EQ(reports.size(), 99u);
}

TEST(RecordingDialog, ListsSourcedVariablesAndUsedElementsAndRefusesABadInterval) {
    uitest::AppGuard guard;
    Workstation ws;
    for (auto [name, slot] : {std::pair{"A", 14}, {"NoSource", 0}, {"B", 1}}) {
        Tx2 v;
        v.Perem = QString::fromUtf8(name);
        v.slot = uint8_t(slot);
        ws.vars().append(v);
    }
    Scheme s;
    DrawnElement used, unused;
    used.name = QStringLiteral("Q1");
    unused.name = QStringLiteral("Q2");
    unused.used = false;
    // Only the used element Q1 is listed, after the variables. Q2 is left out because used is
    // false.
    s.elements = {used, unused};
    s.recording.excelVariables = {QStringLiteral("B")};
    s.recording.excelMode = 2;
    Ttexcel dlg(ws, s);
    QStringList messages;
    dlg.message = [&](const QString& m) { messages << m; };
    EXPECT_EQ(dlg.windowTitle(), u8("Сохранение значений переменных в EXCEL"));
    EXPECT_EQ(names(dlg.CheckBox), (QStringList{"A", "B", "Q1"}));
    // B is checked because it is already in excelVariables, and excelMode 2 selects RadioButton2.
    EXPECT_EQ(dlg.CheckBox->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(dlg.RadioButton2->isChecked());
    dlg.RadioButton1->setChecked(true);
    dlg.CheckBox->item(2)->setCheckState(Qt::Checked);
    dlg.Interv->setEditText(QStringLiteral("0"));
    dlg.show();
    // An interval of 0 is refused with one message, and the dialog stays visible.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(messages.size(), 1);
    dlg.Interv->setEditText(QStringLiteral("5000"));
    // With 5000 the dialog closes. The checked names B and Q1 are stored with the interval in both
    // the scheme and the project.
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(s.recording.excelVariables, (QStringList{"B", "Q1"}));
    EXPECT_EQ(s.recording.excelInterval, 5000);
    EXPECT_EQ(ws.project().ExcelInterval, 5000);
}

TEST(ExcelMenus, CtrlKAndReportsOpenTheirDialogsInEditMode) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    TMain w(ws, dir.path());
    w.newScheme();
    QStringList seen;
    // Each dialog opens modally and blocks trigger(), so a zero-delay timer is queued before each
    // trigger. It runs inside the dialog's event loop, records the dialog's title and closes it.
    auto closeNext = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                seen << m->windowTitle();
                m->close();
            }
        });
    };
    ASSERT_TRUE(w.item("N_Excel")->isEnabled());
    EXPECT_EQ(w.item("N_Excel")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    closeNext();
    w.item("N_Excel")->trigger();
    closeNext();
    w.item("N_Reports")->trigger();
    EXPECT_EQ(seen, (QStringList{u8("Сохранение значений переменных в EXCEL"), u8("Список массивов")}));
}

TEST(ArchiveExport, TheButtonHandsTheTableToTheWorkbook) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    // A fixed clock makes the export file name predictable: 10:00 on 2024-05-06 becomes
    // "2024-05-06 10-00-00".
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    Clock::setInstance(clock);
    ws.project().fileName = dir.filePath("p.kpr");
    ws.settings().programFolder = dir.path();
    Archives archives(ws);
    ExcelExport excel(ws);
    QStringList opened;
    // The exported path is recorded instead of being opened, so the workbook can be read back.
    excel.opener = [&](const QString& p) { opened << p; };
    QWidget main;
    auto* windows = new ArchiveWindows(ws, archives, &main);
    Tx2 v;
    v.Perem = QStringLiteral("P1");
    v.slot = 14;
    // append returns the new variable's index, which the archive view is opened with.
    const int p1 = ws.vars().append(v);
    archives.history().WriteHistory("P1", 1, 1.5);
    ASSERT_TRUE(ws.services().archiveViews->showVariableArchive(p1, QDate(2024, 5, 6)));
    TForm_grafik_ghurnal* w = windows->archiveWindow();
    ASSERT_TRUE(w->excelButton()->isEnabled());
    w->excelButton()->click();
    // The real clock is restored right after the export, before any assertion that could end the
    // test early.
    Clock::setInstance(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("P1 2024-05-06 10-00-00.xlsx"));
    QString error;
    const auto b = readXlsx(opened[0], &error);
    ASSERT_TRUE(b) << error.toStdString();
    EXPECT_EQ(b->sheetName, u8("Отчет"));
    // Row 4 holds the headers. Row 5 holds the one archived value, at the fixed clock's time with
    // value 1.5.
    EXPECT_EQ(b->at(4, 2)->text, u8("Значение"));
    EXPECT_EQ(b->at(5, 1)->text, QStringLiteral("10:00:00"));
    EXPECT_EQ(b->at(5, 2)->number, 1.5);
}

} // namespace
} // namespace kordan::ui
