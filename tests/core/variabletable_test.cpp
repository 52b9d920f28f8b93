#include "core/variabletable.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

Tx2 named(const QString& name, const QString& value = QString()) {
    Tx2 v;
    v.Perem = name;
    v.Value = value;
    return v;
}

} // namespace

TEST(VariableTable, DuplicateNamesTakeTheFirst) {
    VariableTable t;
    t.append(named("P0"));
    t.append(named("P1", "first"));
    t.append(named("p1"));
    t.append(named("P1", "second"));
    t.append(named(" P1"));
    EXPECT_EQ(t.FindPerem(u"P1"), 2);
    EXPECT_EQ(t.perem(t.FindPerem(u"P1")).Value, "first");
    EXPECT_EQ(t.FindLastPerem(u"P1"), 4);
    EXPECT_EQ(t.FindPerem(u"p1"), 3);
    EXPECT_EQ(t.FindPerem(u"P2"), 0);
    EXPECT_EQ(t.FindPerem(u""), 0);
}

TEST(VariableTable, DeleteMovesTheLastIntoThePlace) {
    VariableTable t;
    for (int i = 1; i <= 10; ++i) {
        t.append(named(QString("V%1").arg(i)));
        t.oldValue(i) = QString("old%1").arg(i);
    }
    std::vector<std::pair<int, QString>> removed;
    t.onRemove = [&](int i, const Tx2& v) { removed.emplace_back(i, v.Perem); };

    t.remove(3);
    EXPECT_EQ(t.PeremCount(), 9);
    EXPECT_EQ(t.perem(3).Perem, "V10");
    EXPECT_EQ(t.FindPerem(u"V3"), 0);
    EXPECT_EQ(t.oldValue(3), "old3"); // old texts stay where they are
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], std::make_pair(3, QString("V3")));

    t.remove(9); // the last one: nothing moves
    EXPECT_EQ(t.PeremCount(), 8);
    EXPECT_EQ(t.perem(8).Perem, "V8");
    t.remove(0);
    t.remove(9);
    EXPECT_EQ(t.PeremCount(), 8);

    // A variable appended later starts without an old text, not with the
    // one its slot held before.
    EXPECT_EQ(t.append(named("New")), 9);
    EXPECT_EQ(t.oldValue(9), QString());
}

TEST(VariableTable, RenameAsksTheHookFirst) {
    VariableTable t;
    t.append(named("A"));
    QStringList calls;
    t.onRename = [&](const QString& from, const QString& to) { calls << from + "->" + to; };
    t.rename(1, "B");
    t.rename(1, "B");
    t.rename(2, "C");
    EXPECT_EQ(t.perem(1).Perem, "B");
    EXPECT_EQ(calls, QStringList{"A->B"});
}

TEST(VariableTable, LimitsAreRefusedWithoutLoss) {
    VariableTable t;
    for (int i = 0; i < VariableTable::kMaxPerems; ++i)
        t.append(named(QString::number(i)));
    EXPECT_THROW(t.append(named("one too many")), LimitError);
    EXPECT_EQ(t.PeremCount(), VariableTable::kMaxPerems);
    EXPECT_EQ(t.perem(VariableTable::kMaxPerems).Perem, QString::number(VariableTable::kMaxPerems - 1));

    for (int i = 0; i < VariableTable::kMaxArrays; ++i)
        t.addArray(QString("A%1").arg(i));
    EXPECT_THROW(t.addArray("one too many"), LimitError);
    EXPECT_EQ(t.ArrayCount(), VariableTable::kMaxArrays);
}

TEST(VariableTable, Arrays) {
    VariableTable t;
    EXPECT_EQ(t.ArrayCount(), 0);
    EXPECT_EQ(t.addArray("A"), 1);
    EXPECT_EQ(t.addArray("B"), 2);
    EXPECT_EQ(t.addArray("C"), 3);
    EXPECT_EQ(t.array(1).Arr_Length, 1000);
    EXPECT_EQ(t.array(1).Arr_Values.size(), size_t(T_arrays::kMaxLength + 1));
    EXPECT_EQ(t.FindArray(u"B"), 2);
    EXPECT_EQ(t.FindArray(u"b"), 0);
    t.removeArray(1);
    EXPECT_EQ(t.ArrayCount(), 2);
    EXPECT_EQ(t.array(1).Arr_Name, "C");
}
