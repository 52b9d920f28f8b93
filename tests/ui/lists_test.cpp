/*
 * Drives the array-list dialog and the variable-search dialog against a real VariableTable,
 * swapping their prompt, message and callback hooks for lambdas so every click can be scripted and
 * its effects recorded. Each fixture builds its dialog from its own table member, and SetUp
 * installs the hooks before any test body clicks. Buttons are found by object name and clicked.
 * Each list widget is then compared with the expected rows as a single string list.
 */
#include "model/variabletable.h"
#include "ui/tsearchperem.h"
#include "ui/tspisokarrays.h"
#include "uitest.h"

#include <QListWidget>
#include <QPushButton>
#include <deque>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// Collects each row's text in order, so a whole list can be checked with one QStringList
// comparison.
QStringList rows(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Members are built in declaration order, so guard and table already exist when dlg is constructed
// from table.
class ArrayList : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    VariableTable table;
    TSpisok_arrays dlg{table};
    // Replies the input hook hands out front first; std::nullopt acts as a cancelled prompt, while
    // asked logs each prompt as caption/prompt/initial.
    std::deque<std::optional<QString>> answers;
    QStringList asked, messages;

    void SetUp() override {
        dlg.input = [this](const QString& caption, const QString& prompt, const QString& initial) {
            asked << caption + "/" + prompt + "/" + initial;
            // Once the queue is empty, every further prompt gets std::nullopt instead of failing;
            // otherwise the front answer is taken and removed.
            auto a = answers.empty() ? std::nullopt : answers.front();
            if (!answers.empty()) answers.pop_front();
            return a;
        };
        dlg.message = [this](const QString& m) { messages << m; };
    }
    void click(const char* name) { dlg.findChild<QPushButton*>(QLatin1String(name))->click(); }
};

TEST_F(ArrayList, AddSetLengthDeleteWithScriptedAnswers) {
    EXPECT_EQ(dlg.windowTitle(), u8("Список массивов"));
    // The five clicks use the five answers in order: "A" and "B" add rows, "" and nullopt add
    // nothing, and the second "A" adds a duplicate, each with the default length 1000.
    answers = {QString("A"), QString(""), std::nullopt, QString("B"), QString("A")};
    for (int i = 0; i < 5; ++i)
        click("BtnAdd");
    // An empty answer and a cancel add nothing; duplicates are allowed.
    EXPECT_EQ(rows(dlg.list()), (QStringList{"A L= 1000", "B L= 1000", "A L= 1000"}));
    // The first prompt has no initial text, so the logged string ends with the slash.
    EXPECT_EQ(asked.first(), u8("Введите название/название/"));

    // Row 1 is "B", held as table.array(2): list rows are 0-based and table indices 1-based here.
    dlg.list()->setCurrentRow(1);
    answers = {QString("250")};
    click("BtnLength");
    EXPECT_EQ(asked.last(), u8("Введите длину/Длина/1000"));
    answers = {QString("abc")};
    dlg.list()->setCurrentRow(0);
    // Setting the length to 7 behind the dialog shows, through the prompt's initial value, that it
    // is read from the table at click time; after the unparsable "abc" the test expects 1000
    // again.
    table.array(1).Arr_Length = 7;
    click("BtnLength");
    EXPECT_EQ(asked.last(), u8("Введите длину/Длина/7"));
    EXPECT_EQ(table.array(1).Arr_Length, 1000);
    EXPECT_EQ(table.array(2).Arr_Length, 250);

    dlg.list()->setCurrentRow(1);
    // 20001 is refused: array 2 keeps 250 and exactly one message is shown.
    answers = {QString("20001")};
    click("BtnLength");
    EXPECT_EQ(table.array(2).Arr_Length, 250);
    ASSERT_EQ(messages.size(), 1);

    // Deleting "A" removes every array of that name.
    dlg.list()->setCurrentRow(0);
    // Only "B" remains, still with its 250, so the table drops from three arrays to one.
    click("BtnDelete");
    EXPECT_EQ(rows(dlg.list()), QStringList{"B L= 250"});
    EXPECT_EQ(table.ArrayCount(), 1);
}

class VariableList : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    VariableTable table;
    TSearch_perem dlg{table};
    bool run = false;

    void SetUp() override {
        // The unnamed entry is left out of the list, so the rows P1, P2, P1 are table entries 1, 3
        // and 4, not 1, 2, 3.
        for (const char* n : {"P1", "", "P2", "P1"}) {
            Tx2 v;
            v.Perem = n;
            table.append(v);
        }
        dlg.schemeElementNames = [] { return QStringList{"Elem1"}; };
        // The hook reads the member, so a test switches run mode just by setting run.
        dlg.isRunMode = [this] { return run; };
    }
    void click(const char* name) { dlg.findChild<QPushButton*>(QLatin1String(name))->click(); }
};

TEST_F(VariableList, ListsNamesOpensAndDeletesExactlyTheChosenEntry) {
    QStringList opened;
    dlg.openVariable = [&](int i) { opened << "var" + QString::number(i); };
    dlg.openElement = [&](const QString& n) { opened << "elem " + n; };
    QStringList deletedElements;
    dlg.deleteElement = [&](const QString& n) { deletedElements << n; };
    dlg.prepare(TSearch_perem::Mode::List);
    EXPECT_EQ(dlg.windowTitle(), u8("Список переменных:"));
    // The scheme element names follow the variable names in the same list.
    EXPECT_EQ(rows(dlg.list()), (QStringList{"P1", "P2", "P1", "Elem1"}));

    // Row 2 is the second "P1", entry 4, so openVariable gets 4; row 3 is the element and goes to
    // openElement by name.
    dlg.list()->setCurrentRow(2);
    click("BtnOK");
    dlg.list()->setCurrentRow(3);
    click("BtnOK");
    EXPECT_EQ(opened, (QStringList{"var4", "elem Elem1"}));

    // The second "P1" (entry 4) goes; the first stays.
    dlg.list()->setCurrentRow(2);
    click("BtnDelete");
    // Four entries were appended, so removing one leaves 3, the unnamed one included.
    EXPECT_EQ(table.PeremCount(), 3);
    EXPECT_EQ(rows(dlg.list()), (QStringList{"P1", "P2", "Elem1"}));
    // Row 2 is now the element, whose delete goes through deleteElement and leaves the table
    // alone.
    dlg.list()->setCurrentRow(2);
    click("BtnDelete");
    EXPECT_EQ(deletedElements, QStringList{"Elem1"});

    // Run mode deletes nothing.
    run = true;
    // refill rebuilds the rows after run is set; Delete then leaves the count at 3.
    dlg.refill();
    dlg.list()->setCurrentRow(0);
    click("BtnDelete");
    EXPECT_EQ(table.PeremCount(), 3);
}

TEST_F(VariableList, BindModeAssignsTheNameInEditModeOnly) {
    QStringList bound;
    dlg.bindSelected = [&](const QString& n) { bound << n; };
    dlg.prepare(TSearch_perem::Mode::Bind);
    EXPECT_EQ(dlg.windowTitle(), u8("Cвязать объект с переменной:"));
    // Row 1 binds "P2"; the later OK in run mode binds nothing, so bound keeps a single name.
    dlg.list()->setCurrentRow(1);
    click("BtnOK");
    run = true;
    dlg.list()->setCurrentRow(0);
    click("BtnOK");
    EXPECT_EQ(bound, QStringList{"P2"});
}

} // namespace
