/*
 * Tests for VariableTable, the 1-based store of Tx2 variables and arrays. Its name lookup gives
 * the first and last index that holds an exact name, or 0 when no entry holds it. Appends return
 * the new index. remove fills the freed place with the last entry, and remove and rename report
 * through the onRemove and onRename hooks. The per-slot old texts are kept apart from the entries
 * and do not move with them. The tests check FindPerem and FindLastPerem after each kind of
 * change, after import, save and reopen, and against a plain scan over random change sequences.
 */
#include "model/projectfile.h"
#include "model/variableio.h"
#include "model/variabletable.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <tuple>

using namespace kordan;

namespace {

// Builds a variable with only its name and value set; the other Tx2 fields keep their defaults.
Tx2 named(const QString& name, const QString& value = QString()) {
    Tx2 v;
    v.Perem = name;
    v.Value = value;
    return v;
}

} // namespace

// Lookup is exact and case-sensitive, so "p1" and " P1" are separate names. P1 sits at 2 and 4:
// FindPerem gives 2 (value "first") and FindLastPerem gives 4. A name not in the table, including
// the empty one here, gives 0.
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

// Removing index 3 of 10 moves V10 from 10 into 3, so V3 is no longer found, while the old text at
// 3 stays "old3". The hook receives the index and the removed variable.
TEST(VariableTable, DeleteMovesTheLastIntoThePlace) {
    VariableTable t;
    for (int i = 1; i <= 10; ++i) {
        t.append(named(QString("V%1").arg(i)));
        // oldValue(i) returns a writable reference, which lets the test seed a per-slot old text.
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
    // Index 0, and index 9 once only 8 entries are left, are out of range; neither changes the
    // count.
    t.remove(0);
    t.remove(9);
    EXPECT_EQ(t.PeremCount(), 8);

    // A variable appended later starts without an old text, not with the
    // one its slot held before.
    EXPECT_EQ(t.append(named("New")), 9);
    EXPECT_EQ(t.oldValue(9), QString());
}

// onRename gets the old and new name only when the index exists and the name really changes. The
// second rename to B and the rename of the missing index 2 make no call.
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

// The append after kMaxPerems entries throws LimitError and leaves the count and the last entry as
// they were. Arrays have their own limit, kMaxArrays, checked the same way.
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

// Arrays are 1-based as well. A new array has Arr_Length 1000 and kMaxLength + 1 value slots, and
// FindArray is case-sensitive. removeArray(1) on A, B, C leaves C in place 1, the same move-last
// rule that remove uses.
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

// Lookups after every kind of change: a name index that missed one of them
// would answer with a stale place, or miss a name, or find a gone one.
TEST(VariableTable, LookupsFollowEveryChange) {
    // Each case builds a fresh table through change and lists names with their expected first and
    // last index, 0 meaning absent.
    struct Case {
        const char* what;
        std::function<void(VariableTable&)> change;
        std::vector<std::tuple<const char*, int, int>> expected; // name, first, last
    };
    auto table = [](VariableTable& t, std::initializer_list<const char*> names) {
        for (const char* n : names)
            t.append(named(n));
    };
    const Case cases[] = {
        {"delete moves the last entry into the freed place",
         [&](VariableTable& t) {
             table(t, {"A", "B", "C", "D"});
             t.remove(2);
         },
         {{"B", 0, 0}, {"D", 2, 2}, {"A", 1, 1}, {"C", 3, 3}}},
        {"delete of the last entry",
         [&](VariableTable& t) {
             table(t, {"A", "B"});
             t.remove(2);
         },
         {{"B", 0, 0}, {"A", 1, 1}}},
        {"delete of the first of two namesakes",
         [&](VariableTable& t) {
             table(t, {"A", "X", "A", "Z"});
             t.remove(1); // Z moves to 1
         },
         {{"A", 3, 3}, {"Z", 1, 1}}},
        {"the last entry moved ahead of its namesake",
         [&](VariableTable& t) {
             table(t, {"Q", "A", "X", "A"});
             t.remove(1); // the second A moves to 1
         },
         {{"A", 1, 2}}},
        {"rename away and to a new name",
         [&](VariableTable& t) {
             table(t, {"A", "B"});
             t.rename(1, "C");
         },
         {{"A", 0, 0}, {"C", 1, 1}, {"B", 2, 2}}},
        {"rename onto a later namesake's name",
         [&](VariableTable& t) {
             table(t, {"A", "B", "C"});
             t.rename(1, "C");
         },
         {{"C", 1, 3}, {"A", 0, 0}}},
        {"rename of the first namesake: the next takes over",
         [&](VariableTable& t) {
             // Renaming index 1 of A, A, A leaves A at 2 and 3, so the first-index answer must
             // move on to the next namesake.
             table(t, {"A", "A", "A"});
             t.rename(1, "B");
         },
         {{"A", 2, 3}, {"B", 1, 1}}},
        {"names differ in case only",
         [&](VariableTable& t) {
             table(t, {"Ua", "UA", "ua"});
         },
         {{"UA", 2, 2}, {"ua", 3, 3}, {"uA", 0, 0}}},
        {"clear, then the same names again",
         [&](VariableTable& t) {
             table(t, {"A", "B"});
             t.clear();
             table(t, {"B", "A", "B"});
         },
         {{"A", 2, 2}, {"B", 1, 3}}},
        {"empty names are names too",
         [&](VariableTable& t) {
             // Removing index 2 moves the trailing empty name into 2, so "" is found at 2 both
             // first and last, and B stays at 3.
             table(t, {"A", "", "B", ""});
             t.remove(2);
         },
         {{"", 2, 2}, {"B", 3, 3}}},
        {"a copy of the table answers for itself",
         [&](VariableTable& t) {
             // Assignment copies other's entries; renaming other afterwards must not reach t,
             // which still finds A at 1 and no Z.
             VariableTable other;
             table(other, {"A", "B"});
             t = other;
             other.rename(1, "Z");
         },
         {{"A", 1, 1}, {"Z", 0, 0}}},
    };
    // A new table per case keeps changes from leaking between cases; the case text and the name go
    // into the failure message.
    for (const Case& c : cases) {
        VariableTable t;
        c.change(t);
        for (const auto& [name, first, last] : c.expected) {
            EXPECT_EQ(t.FindPerem(QString::fromUtf8(name)), first) << c.what << ": " << name;
            EXPECT_EQ(t.FindLastPerem(QString::fromUtf8(name)), last) << c.what << ": " << name;
        }
    }
}

// Exports B, New and B2, then imports them into a table where B was moved from 2 to 1 by the
// removal of A. B is found at 1, New and B2 follow at 2 and 3, and the reopen count of 3 shows
// that B was not added a second time.
TEST(VariableTable, ImportAndReopenAreFoundByName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VariableTable source;
    for (const char* n : {"B", "New", "B2"})
        source.append(named(n));
    const QString file = dir.filePath("vars.csv");
    ASSERT_TRUE(ExportVariables(source, file));

    Project p;
    for (const char* n : {"A", "B"})
        p.vars.append(named(n));
    p.vars.remove(1); // B moves to 1
    const ImportResult r = ImportVariables(p.vars, file, false);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(p.vars.FindPerem(u"B"), 1);
    EXPECT_EQ(p.vars.FindPerem(u"New"), 2);
    EXPECT_EQ(p.vars.FindPerem(u"B2"), 3);
    EXPECT_EQ(p.vars.FindPerem(u"A"), 0);

    const QString project = dir.filePath("p.kpr");
    ASSERT_TRUE(saveProject(p, project));
    // This rename after saving must be undone by reopening: Gone is no longer found and New is
    // back at 2.
    p.vars.rename(2, "Gone");
    for (int round = 0; round < 2; ++round) { // opening again replaces, never doubles
        ASSERT_TRUE(openProject(p, project).opened);
        EXPECT_EQ(p.vars.PeremCount(), 3);
        EXPECT_EQ(p.vars.FindPerem(u"New"), 2);
        EXPECT_EQ(p.vars.FindLastPerem(u"B2"), 3);
        EXPECT_EQ(p.vars.FindPerem(u"Gone"), 0);
    }
}

// Random sequences of changes, with a plain scan as the reference: the
// indexed lookups must give the same answer for every name after every step.
TEST(VariableTable, IndexedLookupsEqualAScanAfterRandomChanges) {
    auto scanFirst = [](const VariableTable& t, const QString& n) {
        for (int i = 1; i <= t.PeremCount(); ++i)
            if (t.perem(i).Perem == n) return i;
        return 0;
    };
    auto scanLast = [](const VariableTable& t, const QString& n) {
        for (int i = t.PeremCount(); i >= 1; --i)
            if (t.perem(i).Perem == n) return i;
        return 0;
    };
    // Few names, so duplicates are common; letter case differs among them.
    const QStringList names = {"A", "a", "B", "C", "Ток", "ток", "", "D1"};
    // The fixed seed makes the sequence repeatable, so a failure at a reported run and step can be
    // reproduced.
    std::mt19937 gen(20261213);
    for (int run = 0; run < 40; ++run) {
        VariableTable t;
        for (int step = 0; step < 300; ++step) {
            const int n = t.PeremCount();
            const QString name = names[qsizetype(gen() % names.size())];
            // The weights are out of 8: three append, two remove, two rename, and the remaining
            // one clears the table with a chance of 1 in 10.
            switch (gen() % 8) {
            case 0:
            case 1:
            case 2:
                t.append(named(name));
                break;
            case 3:
            case 4:
                // Indexes are drawn from 1..n; the n > 0 guard avoids a modulo by zero on an empty
                // table.
                if (n > 0) t.remove(1 + int(gen() % n));
                break;
            case 5:
            case 6:
                if (n > 0) t.rename(1 + int(gen() % n), name);
                break;
            default:
                if (gen() % 10 == 0) t.clear();
                break;
            }
            for (const QString& q : names) {
                ASSERT_EQ(t.FindPerem(q), scanFirst(t, q)) << "run " << run << " step " << step;
                ASSERT_EQ(t.FindLastPerem(q), scanLast(t, q)) << "run " << run << " step " << step;
            }
        }
    }
}
