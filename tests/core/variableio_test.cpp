/*
 * Tests import and export of variables as semicolon-separated exchange files, the splitting of one
 * exchange line, the named-array helpers and the defaults of a new scheme variable. The VariableIo
 * fixture gives each test a temporary folder, an empty VariableTable, and helpers that write a
 * text file, read its raw bytes and append a variable by name. The import tests check which lines
 * become variables and how replace mode updates the last variable of a name while keeping fields
 * the line lacks. They also check that an import over the table limit changes nothing. The
 * round-trip tests export quotes and semicolons in every field and expect each field back
 * unchanged.
 */
#include "model/variableio.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/textfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace kordan;

namespace {

// Turns source literals holding Cyrillic into QString as UTF-8 explicitly.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

class VariableIo : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VariableTable table;

    // A failed write is only an expectation failure, so the test goes on and fails later at the
    // import.
    QString file(const QStringList& lines, const QString& name = "tags.csv") {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeTextLines(path, lines));
        return path;
    }
    QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets only the name and value; the index returned by append is the one perem() takes, and
    // these tables start counting at 1.
    int add(const QString& name, const QString& value = QString()) {
        Tx2 v;
        v.Perem = name;
        v.Value = value;
        return table.append(v);
    }
};

} // namespace

TEST_F(VariableIo, ImportSkipsHeaderCommentsAndShortLines) {
    // Of the ten lines only four become variables, yet r.skipped is 1, so most rejected lines are
    // dropped without being counted.
    const ImportResult r =
        ImportVariables(table,
                        file({
                            "Header;a;b;c;1;", // line 1 is never data
                            "",
                            ";Commented;a;b;c;1;",
                            " Indented;a;b;c;1;",       // skipped silently
                            "Four;a;b;c;",              // four fields: nothing
                            ";;;;;",                    // starts with ";"
                            "Kind;app;topic;item;abc;", // kind not a number -> 1
                            u8("Полная;app;topic;item;7;x+1;\" \";Ток;Ячейка 1;Cell1;J1;extra;"),
                            "Six;a;b;c;14;host",
                            "Empty;;;;20",
                        }),
                        false);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(table.PeremCount(), 4);

    // Kind is perem(1) because no earlier line added anything; its non-numeric kind became slot 1
    // and every field it lacked stays empty or zero.
    const Tx2& k = table.perem(1);
    EXPECT_EQ(k.Perem, "Kind");
    EXPECT_EQ(k.AppName, "app");
    EXPECT_EQ(k.TopicName, "topic");
    EXPECT_EQ(k.ItemName, "item");
    EXPECT_EQ(k.slot, 1);
    EXPECT_EQ(k.Path, QString());
    EXPECT_EQ(k.Value, QString());
    EXPECT_EQ(k.Line_No, 0);
    EXPECT_EQ(k.Visible, 0);

    // Fields come in the order name, app, topic, item, slot, path, script, Rus_name, Obj_Rus_Name,
    // Obj_Eng_Name, Reg_Name; the twelfth field is ignored and the script keeps its quotes.
    const Tx2& f = table.perem(2);
    EXPECT_EQ(f.Perem, u8("Полная"));
    EXPECT_EQ(f.slot, 7);
    EXPECT_EQ(f.Path, "x+1");
    EXPECT_EQ(f.Script, "\" \"");
    EXPECT_EQ(f.Rus_name, u8("Ток"));
    EXPECT_EQ(f.Obj_Rus_Name, u8("Ячейка 1"));
    EXPECT_EQ(f.Obj_Eng_Name, "Cell1");
    EXPECT_EQ(f.Reg_Name, "J1");

    // With six fields the sixth is the Path.
    EXPECT_EQ(table.perem(3).Path, "host");
    EXPECT_EQ(table.perem(3).slot, 14);
    EXPECT_EQ(table.perem(4).AppName, QString());
    EXPECT_EQ(table.perem(4).slot, 20);
}

TEST_F(VariableIo, ImportWithoutReplaceKeepsExistingNames) {
    add("P1", "5");
    const ImportResult r =
        ImportVariables(table, file({"h", "P1;new;new;new;14;new", "P2;a;b;c;1", "P2;x;y;z;2"}), false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.skipped, 2);
    ASSERT_EQ(table.PeremCount(), 2);
    EXPECT_EQ(table.perem(1).AppName, QString());
    EXPECT_EQ(table.perem(1).slot, 0);
    EXPECT_EQ(table.perem(2).AppName, "a"); // the first line of a name wins
}

TEST_F(VariableIo, ImportWithReplaceOverwritesTheLastOfTheName) {
    add("P1", "first");
    const int last = add("P1", "second");
    // The last P1 is the replace target; these fields are set so the test can see which ones the
    // import leaves alone.
    Tx2& v = table.perem(last);
    v.Path = "keep path";
    v.Script = "keep";
    v.Line_No = 4;
    v.Visible = 1;

    const ImportResult r = ImportVariables(table, file({"h", "P1;srv;grp.item;x*2;14", "P9;a;b;c;1"}), true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(table.perem(1).AppName, QString()); // the first P1 is not touched
    EXPECT_EQ(v.AppName, "srv");
    EXPECT_EQ(v.TopicName, "grp.item");
    EXPECT_EQ(v.ItemName, "x*2");
    EXPECT_EQ(v.slot, 14);
    EXPECT_EQ(v.Value, "second");
    EXPECT_EQ(v.Path, "keep path"); // not on the line: kept
    EXPECT_EQ(v.Script, "keep");
    EXPECT_EQ(v.Line_No, 4);
    EXPECT_EQ(v.Visible, 1);

    ImportVariables(table, file({"h", "P1;a;b;c;7;;;;;;"}), true);
    EXPECT_EQ(v.Path, QString()); // present but empty: cleared
    EXPECT_EQ(v.Script, QString());
}

// The expected bytes show the layout: the header line, then one line per variable with eleven
// ';'-terminated fields, CR-LF endings and text in toCp1251. A script that already holds quotes is
// written unchanged, and an empty variable gives ";;;;0;;;;;;;".
TEST_F(VariableIo, ExportWritesTheExchangeFormat) {
    const int i = add("P1", "12");
    Tx2& v = table.perem(i);
    v.AppName = "Matrikon";
    v.slot = 14;
    v.Path = "localhost";
    v.Script = "\"Cmd(\"\"a\"\",\"\"b c\"\")\"";
    v.Rus_name = u8("Ток");
    add("");
    const QString path = dir.filePath("tag.csv");
    QString error;
    ASSERT_TRUE(ExportVariables(table, path, &error)) << error.toStdString();
    const QByteArray expected = QByteArray(kExportHeader) + "\r\n" +
                                "P1;Matrikon;;;14;localhost;\"Cmd(\"\"a\"\",\"\"b c\"\")\";" +
                                toCp1251(u8("Ток")) + ";;;;\r\n" + ";;;;0;;;;;;;\r\n";
    EXPECT_EQ(bytes(path), expected);
}

TEST_F(VariableIo, ExportImportRoundTripKeepsTrickyFields) {
    const QStringList scripts = {
        "\" \"",
        "\"Показать_сообщение(\"\"Всегда\"\",\"\"a;b\"\")\",\"x := 1;\"",
        "\"Cmd(\"\"x\"\")\"",
        "\"\"\"quoted first line\"\"\"",
        "a;;b;",
        "\"",
        "\"abc",
        ";",
        "",
        "\"a\"\"",
        "\"\"",
        "\"x\"y",
        "\"\"\"",
    };
    // Each field mixes ';' and '"' in a different way for each k, so the exporter has to quote
    // some fields and leave others literal, and the importer has to tell them apart.
    for (int k = 0; k < scripts.size(); ++k) {
        Tx2 v;
        v.Perem = QString("V%1").arg(k);
        v.AppName = k % 2 ? "app;x" : "\"app\"";
        v.TopicName = u8("Топик \"1\"");
        v.ItemName = "item";
        v.slot = static_cast<uint8_t>(k * 3);
        v.Path = k % 3 ? "\"abc" : "def\"";
        v.Script = scripts[k];
        v.Rus_name = "r;";
        v.Obj_Rus_Name = u8("Объект");
        v.Obj_Eng_Name = "\"";
        v.Reg_Name = "J";
        table.append(v);
    }
    const QString path = dir.filePath("tag.csv");
    ASSERT_TRUE(ExportVariables(table, path));

    VariableTable back;
    const ImportResult r = ImportVariables(back, path, true);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(back.PeremCount(), table.PeremCount());
    for (int i = 1; i <= table.PeremCount(); ++i) {
        const Tx2& a = table.perem(i);
        const Tx2& b = back.perem(i);
        EXPECT_EQ(b.Perem, a.Perem);
        EXPECT_EQ(b.AppName, a.AppName) << i;
        EXPECT_EQ(b.TopicName, a.TopicName) << i;
        EXPECT_EQ(b.ItemName, a.ItemName) << i;
        EXPECT_EQ(b.slot, a.slot) << i;
        EXPECT_EQ(b.Path, a.Path) << i;
        EXPECT_EQ(b.Script, a.Script) << i;
        EXPECT_EQ(b.Rus_name, a.Rus_name) << i;
        EXPECT_EQ(b.Obj_Rus_Name, a.Obj_Rus_Name) << i;
        EXPECT_EQ(b.Obj_Eng_Name, a.Obj_Eng_Name) << i;
        EXPECT_EQ(b.Reg_Name, a.Reg_Name) << i;
    }
}

// In these cases a trailing ';' adds no empty field. A quoted field loses its quotes and has its
// doubled quotes halved only when its text holds a ';' or itself starts with a quote. Otherwise it
// is kept as written, and an unclosed quote or text after the closing quote makes ';' split as
// plain text.
TEST(ExchangeLine, SplitsAsBeforeUnlessQuotingWasNeeded) {
    struct Case {
        const char* line;
        QStringList fields;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"a;b;", {"a", "b"}},
        {"a;;b;", {"a", "", "b"}},
        {"a;;", {"a", ""}},
        {"\"a;b\";c;", {"a;b", "c"}},
        {"\"say \"\"hi\"\"; now\";", {"say \"hi\"; now"}},
        {"\"\"\"x\"\"\";y", {"\"x\"", "y"}},
        // Comma text of scripts as older files hold it reads literally.
        {"\"x y\";c", {"\"x y\"", "c"}},
        {"\"Cmd(\"\"a\"\",\"\"b\"\")\";", {"\"Cmd(\"\"a\"\",\"\"b\"\")\""}},
        {"\"a b\",\"c d\";e", {"\"a b\",\"c d\"", "e"}},
        {"\"open;x", {"\"open", "x"}},
        {"\"a;b\"x;c", {"\"a", "b\"x", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitExchangeLine(QString::fromUtf8(c.line)), c.fields) << c.line;
}

TEST_F(VariableIo, ImportPastTheLimitIsRefusedWithNothingLost) {
    // The table is two short of kMaxPerems, so three new names cannot fit.
    for (int i = 0; i < VariableTable::kMaxPerems - 2; ++i)
        add(QString("T%1").arg(i), "v");
    const QString tooMany =
        file({"h", "T0;changed;b;c;1", "N1;a;b;c;1", "N2;a;b;c;1", "N3;a;b;c;1", "N1;a;b;c;1"});
    ImportResult r = ImportVariables(table, tooMany, true);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("12600")) << r.error.toStdString();
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(table.PeremCount(), VariableTable::kMaxPerems - 2);
    // The whole import is refused before anything changes, so even the replace of the existing T0
    // is not applied.
    EXPECT_EQ(table.perem(1).AppName, QString()); // the replace did not happen either

    // Existing names and repeated new names do not count against the limit.
    const QString fits =
        file({"h", "T0;changed;b;c;1", "N1;a;b;c;1", "N2;a;b;c;1", "N1;a;b;c;1"}, "fits.csv");
    // N1 and N2 fill the table exactly; T0 and the repeated N1 line are the two updates.
    r = ImportVariables(table, fits, true);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.updated, 2);
    EXPECT_EQ(table.PeremCount(), VariableTable::kMaxPerems);
}

TEST_F(VariableIo, UnreadableFilesReportAnError) {
    add("Keep");
    // The error names the missing file and the table is left as it was.
    const ImportResult r = ImportVariables(table, dir.filePath("missing.csv"), false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("missing.csv"));
    EXPECT_EQ(table.PeremCount(), 1);

    QString error;
    // Export fails when the target folder does not exist, and it sets a non-empty error.
    EXPECT_FALSE(ExportVariables(table, dir.filePath("no/folder/tag.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(VariableIo, ArrayList) {
    QString error;
    // An empty name is refused with 0; otherwise the new array's index comes back, here 1.
    EXPECT_EQ(addNamedArray(table, "", &error), 0);
    EXPECT_EQ(addNamedArray(table, "X", &error), 1);
    addNamedArray(table, "Y");
    addNamedArray(table, "X");
    addNamedArray(table, "Z");
    addNamedArray(table, "X");
    // The arrays are X, Y, X, Z, X, so clearing the name of index 4 drops Z from the list.
    table.array(4).Arr_Name.clear(); // unnamed arrays are not listed
    // Each row is the name, " L= " and the length, with 1000 as the default; repeated names get a
    // row each.
    EXPECT_EQ(arrayListRows(table), (QStringList{"X L= 1000", "Y L= 1000", "X L= 1000", "X L= 1000"}));
    EXPECT_EQ(arrayNameOfRow(u"X L= 1000"), "X");
    // Only the last " L= " suffix is cut off, so a name that itself holds one keeps it.
    EXPECT_EQ(arrayNameOfRow(u"A L= 5 L= 7"), "A L= 5");

    // All three X arrays go, leaving Y and the unnamed one; FindArray gives 0 once a name is gone.
    EXPECT_EQ(deleteArraysNamed(table, u"X"), 3);
    ASSERT_EQ(table.ArrayCount(), 2);
    EXPECT_EQ(table.FindArray(u"X"), 0);
    EXPECT_NE(table.FindArray(u"Y"), 0);
    EXPECT_EQ(arrayListRows(table), QStringList{"Y L= 1000"});

    while (table.ArrayCount() < VariableTable::kMaxArrays)
        addNamedArray(table, "F");
    // At kMaxArrays a new array is refused with 0 and an error that names 100.
    EXPECT_EQ(addNamedArray(table, "G", &error), 0);
    EXPECT_TRUE(error.contains("100")) << error.toStdString();
}

TEST_F(VariableIo, ArrayLengthFromText) {
    struct Case {
        const char* text;
        int length;
        bool refused;
    } cases[] = {
        {"abc", 1000, false}, {"", 1000, false},    {"500", 500, false}, {" 20000 ", 20000, false},
        {"0", 0, false},      {"20001", 700, true}, {"-1", 700, true},   {"1e3", 1000, false},
    };
    for (const auto& c : cases) {
        T_arrays a;
        a.Arr_Length = 700;
        const QString message = setArrayLengthFromText(a, QString::fromUtf8(c.text));
        EXPECT_EQ(a.Arr_Length, c.length) << c.text;
        EXPECT_EQ(!message.isEmpty(), c.refused) << c.text;
        if (c.refused) {
            EXPECT_TRUE(message.contains("20000")) << message.toStdString();
        }
    }
}

TEST(NewSchemeVariable, Defaults) {
    RandomSource random;
    // A fixed seed makes the drawn names and values repeatable.
    random.seed(7);
    const Tx2 v = makeNewSchemeVariable("Arial", 12, random);
    EXPECT_EQ(v.slot, 2);
    EXPECT_EQ(v.Visible, 0);
    EXPECT_EQ(toCp1251(v.Value), QByteArray("\xEC\xE5\xF2\xEA"
                                            "a")); // Cyrillic "метк", Latin "a"
    EXPECT_EQ(v.Font.Name, "Arial");
    EXPECT_EQ(v.Font.Size, 12);
    EXPECT_EQ(v.Font.Color, 12);
    EXPECT_EQ(v.Line_No, 1);
    EXPECT_EQ(v.Left, 0);
    EXPECT_EQ(v.Top, 0);

    const QRegularExpression name("^Per(0|[1-9][0-9]*)$");
    int highest = 0;
    // Over 20000 draws every name is Per plus a number with no leading zeros, and the highest
    // number lands between 9990 and 9998.
    for (int k = 0; k < 20000; ++k) {
        const QString n = makeNewSchemeVariable("Arial", 12, random).Perem;
        ASSERT_TRUE(name.match(n).hasMatch()) << n.toStdString();
        highest = std::max(highest, n.mid(3).toInt());
    }
    EXPECT_LE(highest, 9998);
    EXPECT_GE(highest, 9990);
}

TEST_F(VariableIo, RoundTripOfRandomQuoteAndSemicolonTexts) {
    // Every combination of the characters that matter, in short texts, in
    // every field at once: whatever the neighbours, each field comes back.
    std::mt19937 gen(12345);
    const QString alphabet = "\";a ,";
    auto text = [&] {
        QString s;
        // Each text has from 0 to 6 characters drawn from quote, semicolon, letter, space and
        // comma.
        const int n = static_cast<int>(gen() % 7);
        for (int k = 0; k < n; ++k)
            s += alphabet[static_cast<int>(gen() % alphabet.size())];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        Tx2 v;
        // The "V" and row number keep names distinct and non-empty, so the replace import neither
        // merges rows nor skips them.
        v.Perem = "V" + QString::number(i) + text();
        v.AppName = text();
        v.TopicName = text();
        v.ItemName = text();
        v.slot = static_cast<uint8_t>(gen() % 30);
        v.Path = text();
        v.Script = text();
        v.Rus_name = text();
        v.Obj_Rus_Name = text();
        v.Obj_Eng_Name = text();
        v.Reg_Name = text();
        table.append(v);
    }
    const QString path = dir.filePath("tag.csv");
    ASSERT_TRUE(ExportVariables(table, path));
    VariableTable back;
    ASSERT_TRUE(ImportVariables(back, path, true).ok);
    ASSERT_EQ(back.PeremCount(), table.PeremCount());
    for (int i = 1; i <= table.PeremCount(); ++i) {
        const Tx2& a = table.perem(i);
        const Tx2& b = back.perem(i);
        // Comparing whole field lists shows every differing field of a row at once, and the ASSERT
        // stops at the first bad row.
        const QStringList fa = {a.Perem,   a.AppName, a.TopicName, a.ItemName,     QString::number(a.slot),
                                a.Path,    a.Script,  a.Rus_name,  a.Obj_Rus_Name, a.Obj_Eng_Name,
                                a.Reg_Name};
        const QStringList fb = {b.Perem,   b.AppName, b.TopicName, b.ItemName,     QString::number(b.slot),
                                b.Path,    b.Script,  b.Rus_name,  b.Obj_Rus_Name, b.Obj_Eng_Name,
                                b.Reg_Name};
        ASSERT_EQ(fb, fa) << i;
    }
}
