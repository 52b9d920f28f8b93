// "Вид графика" opened by a double click on a moving trend in a real scheme
// window, edited, closed, and the scheme saved and read again; the trend window.
#include "host/workstation.h"
#include "model/schemes/objecttext.h"
#include "model/schemes/schemefile.h"
#include "schemes/editing.h"
#include "trends/trendchart.h"
#include "trends/trendservice.h"
#include "ui/editor/chartviewdialog.h"
#include "ui/editor/schemeeditview.h"
#include "ui/tform1.h"
#include "ui/tgrafik.h"
#include "uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace kordan;
using namespace kordan::ui;

namespace {

// Builds a TFastLineSeries child with the given name and a Title property, the form a chart's
// series take in scheme text.
TextObject series(const char* name, const char* title) {
    TextObject s;
    s.name = QString::fromLatin1(name);
    s.className = QStringLiteral("TFastLineSeries");
    s.props.push_back({QStringLiteral("Title"), PropValue::ofString(QString::fromUtf8(title))});
    return s;
}

// Returns the first push button whose text matches exactly, including any & accelerator, or
// nullptr; callers click the result directly.
QPushButton* button(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(ChartDialog, DoubleClickEditCloseSaveAndReopen) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Scheme scheme;
    SchemeObject o(QStringLiteral("TChartTimer"), QStringLiteral("Trend1"));
    o.setLeft(20);
    o.setTop(20);
    o.setWidth(300);
    o.setHeight(200);
    o.setStrings(u"Peremens.Strings", {QStringLiteral("U"), QStringLiteral("I"), QStringLiteral("P")});
    o.setInteger(u"Interval", 1000);
    o.set(u"Zoom.Pen.Mode", PropValue::ofIdent(QStringLiteral("pmNotXor"))); // unknown: kept
    o.text().children = {series("Series1", "Напряжение"), series("Series2", "Ток"), series("Series3", "Мощность")};
    SchemeObject* chart = scheme.addObject(std::move(o));
    CreationTool tool;
    TForm1 form(scheme, nullptr, tool);
    form.resize(640, 480);
    SchemeEditor editor(scheme);
    // Parented to the form, the edit view joins the form to editor, whose undo history is checked
    // at the end.
    new SchemeEditView(&form, &editor);
    QWidget* w = form.widgetFor(chart);
    ASSERT_NE(w, nullptr);

    QString told;
    bool seen = false;
    // Every step on the dialog runs in this callback, since it is modal and opened by the double
    // click below; seen proves it was shown.
    auto modal = uitest::onNextModal([&](QWidget* shown) {
        auto* dlg = qobject_cast<TGraphViewDialog*>(shown);
        ASSERT_NE(dlg, nullptr);
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Вид графика"));
        // message and input replace the dialog's message box and name prompt, so the test reads
        // what it was told and answers the rename.
        dlg->message = [&](const QString& m) { told = m; };
        dlg->input = [](const QString& caption, const QString&, const QString& initial) {
            EXPECT_EQ(caption, QStringLiteral("Название переменной"));
            EXPECT_EQ(initial, QStringLiteral("P"));
            return std::optional<QString>(QStringLiteral("P_T1"));
        };
        dlg->lengthBox()->setValue(30); // at once
        EXPECT_EQ(chart->integer(u"DinaGrafika"), 30);
        // "Удалить" takes the series' expression along.
        dlg->selectSeries(1);
        // Deleting series 1, Ток, also drops its expression I, leaving U and P.
        button(dlg, QStringLiteral("Удалить"))->click();
        EXPECT_EQ(told, QStringLiteral("Линия Ток удалилась."));
        EXPECT_EQ(chart->strings(u"Peremens.Strings"), QStringList({QStringLiteral("U"), QStringLiteral("P")}));
        dlg->selectSeries(1);
        // Moving P up puts it at index 0, which renameVariable then renames from P to P_T1 through
        // input.
        button(dlg, QStringLiteral("Вверх"))->click();
        EXPECT_EQ(dlg->selectedSeries(), 0);
        EXPECT_EQ(dlg->variableList()->item(0)->text(), QStringLiteral("P"));
        dlg->renameVariable();
        // After the move the series are Мощность and Напряжение; unchecking Напряжение is saved as
        // Active False on the second child.
        dlg->seriesList()->item(1)->setCheckState(Qt::Unchecked);
        // A wrong number keeps the dialog open and loses nothing.
        dlg->legendBox()->setChecked(false);
        dlg->autoBox()->setChecked(false);
        // "-" is not a number, so closing is refused with a message naming the field.
        dlg->maximumEdit()->setText(QStringLiteral("-"));
        button(dlg, QStringLiteral("&Закрыть"))->click();
        EXPECT_EQ(told, QStringLiteral("Неверное число: Максимум"));
        EXPECT_TRUE(dlg->isVisible());
        // 250,5 with a decimal comma is accepted and saved as 250.5.
        dlg->maximumEdit()->setText(QStringLiteral("250,5"));
        dlg->periodValueBox()->setEditText(QStringLiteral("5"));
        // Unit index 1 is saved as Period_Type 1 and mask index 1 as MsMinutes.
        dlg->periodUnitBox()->setCurrentIndex(1);
        dlg->maskBox()->setCurrentIndex(1);
        button(dlg, QStringLiteral("&Закрыть"))->click();
    });
    // A double click at (10,10) inside the trend's own widget opens the dialog.
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    ASSERT_TRUE(seen);

    // One undoable edit that marked the scheme modified.
    EXPECT_TRUE(scheme.modified);
    const QString path = dir.filePath(QStringLiteral("t.shm"));
    // The scheme is written and read into a fresh Scheme so the assertions below check the file.
    ASSERT_TRUE(writeSchemeFile(scheme, path).ok);
    Scheme again;
    ASSERT_TRUE(readSchemeFile(again, path).ok);
    const SchemeObject* r = again.findObject(u"Trend1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->integer(u"DinaGrafika"), 30);
    // P_T1 comes first after the move and rename, U after it.
    EXPECT_EQ(r->strings(u"Peremens.Strings"), QStringList({QStringLiteral("P_T1"), QStringLiteral("U")}));
    EXPECT_EQ(r->integer(u"Period_Val"), 5);
    EXPECT_EQ(r->integer(u"Period_Type"), 1);
    EXPECT_EQ(r->ident(u"Mask"), QStringLiteral("MsMinutes"));
    EXPECT_EQ(r->real(u"LeftAxis.Maximum"), 250.5);
    EXPECT_EQ(r->ident(u"Legend.Visible"), QStringLiteral("False"));
    EXPECT_EQ(r->ident(u"Zoom.Pen.Mode"), QStringLiteral("pmNotXor"));
    EXPECT_FALSE(r->has(u"Delitel")); // defaults are left out
    ASSERT_EQ(r->children().size(), 2u);
    EXPECT_EQ(r->children()[0].find(u"Title")->value.text, QStringLiteral("Мощность"));
    EXPECT_EQ(r->children()[1].find(u"Active")->value.text, QStringLiteral("False"));

    // A single undo brings back all three expressions.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(chart->strings(u"Peremens.Strings").size(), 3);
    EXPECT_FALSE(editor.undo()); // the dialog was one edit
}

} // namespace

namespace {

TEST(TrendWindow, ShowsTheVariablesAndHidesInsteadOfClosing) {
    uitest::AppGuard guard;
    Workstation ws;
    TrendService trends(ws);
    addProjectScheme(ws.project(), std::make_unique<Scheme>());
    Tx2 v;
    v.Perem = QStringLiteral("U_110");
    ws.vars().append(v);
    TGrafik window(trends);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("График изменения значений переменных во времени"));
    window.show();
    // Clicking fills the list from the workstation's variables, here U_110 alone.
    button(&window, QStringLiteral("Показать переменные"))->click();
    ASSERT_EQ(window.list()->count(), 1);
    EXPECT_EQ(window.list()->item(0)->text(), QStringLiteral("U_110"));
    // Checking an item is reflected at once in the service's windowList.
    window.list()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(trends.windowList()[0].checked);
    // close returns false because the close is refused and the window is hidden instead.
    EXPECT_FALSE(window.close()); // only hidden
    EXPECT_FALSE(window.isVisible());
}

} // namespace
