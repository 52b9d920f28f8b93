// The archive window of a variable, the viewers of the menu "Архив" and the
// recording dialogs, offscreen over real history files.
#include "archives/archives.h"
#include "common/clock.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "ui/archivedialogs.h"
#include "ui/archivewindows.h"
#include "ui/tform_grafik_ghurnal.h"
#include "uitest.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kordan::ui {
namespace {

using uitest::u8;

// Builds a variable with the given name, slot and value; the slot is narrowed to uint8_t.
Tx2 variable(const QString& name, int slot, const QString& value) {
    Tx2 v;
    v.Perem = name;
    v.slot = uint8_t(slot);
    v.Value = value;
    return v;
}

class ArchiveWindowsTest : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    // Held as a shared pointer so the tests can advance the same clock the code reads; it starts
    // at 2024-05-06 10:00.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    std::unique_ptr<Archives> archives;
    std::unique_ptr<QWidget> main;
    // Owned by main through its parent, so it is deleted when main is reset.
    ArchiveWindows* windows = nullptr;

    void SetUp() override {
        Clock::setInstance(clock);
        // The project file name and program folder both point into dir before Archives is built
        // from ws.
        ws.project().fileName = dir.filePath("p.kpr");
        ws.settings().programFolder = dir.path();
        archives = std::make_unique<Archives>(ws);
        main = std::make_unique<QWidget>();
        // The first test reaches these windows through ws.services().archiveViews.
        windows = new ArchiveWindows(ws, *archives, main.get());
    }
    void TearDown() override {
        // main goes first so the windows, built on a reference to archives, are gone before
        // archives is destroyed.
        main.reset();
        archives.reset();
        Clock::setInstance(nullptr);
    }
    int addVar(const QString& name) {
        // Each added variable is an OPC variable valued 0; the returned index is what the viewers
        // are given.
        Tx2 v = variable(name, Slot_OPC, QStringLiteral("0"));
        return ws.vars().append(v);
    }
};

TEST_F(ArchiveWindowsTest, ArchiveWindowShowsTheDayAsTableAndChart) {
    const int p1 = addVar("P1");
    const int p2 = addVar("P2");
    HistoryFiles& h = archives->history();
    // The second argument 1 gives a normal row, while the 0 written a minute later is shown as Не
    // достоверно in column 2 of row 1.
    h.WriteHistory("P1", 1, 1.5);
    clock->advanceMs(60000);
    h.WriteHistory("P1", 0, 2);
    // P2 has no history, and showVariableArchive returns false for it.
    EXPECT_FALSE(ws.services().archiveViews->showVariableArchive(p2, QDate(2024, 5, 6)));
    ASSERT_TRUE(ws.services().archiveViews->showVariableArchive(p1, QDate(2024, 5, 6)));
    TForm_grafik_ghurnal* w = windows->archiveWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u8("Архив. Переменная P1"));
    EXPECT_EQ(w->tabs()->tabText(0) + "/" + w->tabs()->tabText(1), u8("Таблица/График"));
    QTableWidget* t = w->table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 0)->text() + " " + t->item(0, 1)->text(), "10:00:00 1.5");
    EXPECT_EQ(t->item(1, 2)->text(), u8("Не достоверно"));
    EXPECT_EQ(w->windowLength()->count(), 12);
    EXPECT_EQ(w->series()->count(), 2);

    // A new record of today arrives as a live point.
    clock->advanceMs(60000);
    // The record at 10:02 falls on the day the window shows, so the chart gains a third point
    // without reloading.
    h.WriteHistory("P1", 1, 3);
    EXPECT_EQ(w->series()->count(), 3);

    // Zoom, then Space restores the axes.
    auto* axis = qobject_cast<QDateTimeAxis*>(w->series()->attachedAxes().value(0));
    ASSERT_NE(axis, nullptr);
    // The chart tab is selected and loaded so the axis has its range before the zoom.
    w->tabs()->setCurrentIndex(1);
    w->loadChart();
    QApplication::processEvents(); // the chart is laid out before it zooms
    const QDateTime from = axis->min();
    // Zooming by 1.1 moves the axis minimum; Space must return it to the value saved in from.
    w->zoom(1.1);
    EXPECT_NE(axis->min(), from);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(w, &space);
    EXPECT_EQ(axis->min(), from);

    const QString svg = dir.filePath("Picture.svg");
    // The check only looks for an svg tag in the written file.
    w->saveImage(svg);
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<svg"));

    // A day without a file: the table says so and shows the path.
    w->tableDate()->setDate(QDate(2024, 5, 5));
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 0)->text(), u8("Нет файла"));
    EXPECT_TRUE(t->item(1, 0)->text().endsWith("P1.dtx"));
}

TEST_F(ArchiveWindowsTest, OwnViewersShowTodaysJournalAndIntervalArchive) {
    const int i = addVar("Q1");
    // Arch_Interval 1 puts Q1 into the interval archive, so the tick at 10:00 writes one row with
    // its value 0.
    ws.vars().perem(i).Arch_Interval = 1;
    archives->history().writeJournal(0, u8("Первое"), true, QString());
    archives->history().intervalTick(QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0)));
    // The journal viewer follows new entries: the second writeJournal appears without reopening
    // it.
    windows->showJournal();
    QPlainTextEdit* j = windows->journalViewer();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->toPlainText(), u8("10:00:00 Первое"));
    archives->history().writeJournal(0, u8("Второе"), true, QString());
    EXPECT_EQ(j->toPlainText(), u8("10:00:00 Первое\n10:00:00 Второе"));
    windows->showMeasurements();
    QTableWidget* m = windows->measurementViewer();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rowCount(), 1);
    // Column 0 holds the time and each variable gets its own column, Q1 at 1.
    EXPECT_EQ(m->horizontalHeaderItem(1)->text(), "Q1");
    EXPECT_EQ(m->item(0, 0)->text() + " " + m->item(0, 1)->text(), "10:00:00 0");
}

TEST_F(ArchiveWindowsTest, RecordingDialogsStoreTheirChoices) {
    addVar("A");
    addVar("B");
    // Only Const has the constant slot and it is left out, so the list holds A and B.
    ws.vars().append(variable("Const", Slot_Constant, "1")); // not offered
    TArchiveDataDlg d(ws.project(), ws.DataToFil);
    ASSERT_EQ(d.list()->count(), 2);
    // Checking row 1 alone selects B.
    d.list()->item(1)->setCheckState(Qt::Checked);
    d.fileName()->setText("rec");
    d.interval()->setValue(5000);
    // The short format hh is stored as hh:nn:ss on accept.
    d.timeFormat()->setText("hh");
    d.accept();
    EXPECT_EQ(ws.project().Archive.List, QStringList{"B"});
    EXPECT_EQ(ws.project().Archive.FileName, "rec");
    EXPECT_EQ(ws.project().Archive.TimeFormat, "hh:nn:ss");
    // The interval is applied to ws.DataToFil.
    EXPECT_EQ(ws.DataToFil.interval(), 5000);

    Scheme s;
    s.refreshInterval = 700;
    DrawnElement e;
    e.name = "E1";
    s.elements.push_back(e);
    TProcessRecordDlg p(ws.project(), s, ws.DataToFil);
    // The process list has three entries with the scheme element E1 last; checking it alone gives
    // fileVariables E1.
    ASSERT_EQ(p.list()->count(), 3);
    p.list()->item(2)->setCheckState(Qt::Checked);
    p.path()->setText("/tmp/x.txt");
    // The on-change choice is stored as fileMode 2.
    p.onChange()->setChecked(true);
    p.accept();
    EXPECT_EQ(s.recording.fileVariables, QStringList{"E1"});
    EXPECT_EQ(s.recording.fileMode, 2);
    EXPECT_EQ(s.recording.fileName, "/tmp/x.txt");
    // With this dialog DataToFil takes the scheme's refreshInterval 700 in place of the 5000 set
    // above.
    EXPECT_EQ(ws.DataToFil.interval(), 700);
}

} // namespace
} // namespace kordan::ui
