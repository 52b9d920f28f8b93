/*
 * Tests reading and writing object text: single property values, whole objects with nested
 * children, and error reporting. A value goes through writePropValue and readPropValue, and an
 * object through writeObjectText and readObjectText. Most checks are round trips, where the
 * written text must read back as an equal value. Malformed input must give no result and an
 * ObjectTextError with a 1-based line number and a non-empty message.
 */
#include "model/schemes/objecttext.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Joins the lines with CRLF and adds no trailing line break, which matches how multi-line values
// are expected to be written.
QString crlf(std::initializer_list<const char*> lines) {
    QStringList l;
    for (const char* s : lines)
        l << QString::fromUtf8(s);
    return l.join(QStringLiteral("\r\n"));
}

// Pairs a value with the exact text the writer must give for it, which the reader must then turn
// back into the same value.
struct ValueCase {
    const char* name;
    PropValue value;
    QString text; // as written
};

// The suffix is written right after the digits, as in 1.500000000000000000s, and must survive a
// read back.
PropValue realWithSuffix(double v, char s) {
    PropValue p = PropValue::ofReal(v);
    p.realSuffix = s;
    return p;
}

// Builds a collection of two items. The first has two properties, one of them dotted. The second
// has only the index 3, which is written as "item [3]" with no properties.
PropValue collection() {
    PropValue p;
    p.kind = PropValue::Kind::Collection;
    CollectionItem a;
    a.props.push_back({QStringLiteral("Width"), PropValue::ofInt(5)});
    a.props.push_back({QStringLiteral("Title.Caption"), PropValue::ofString(QStringLiteral("Ток"))});
    CollectionItem b;
    b.index = 3;
    p.items = {a, b};
    return p;
}

// Reals in normal range are written with 18 fraction digits; very small or large ones use 15
// digits and a four-digit signed exponent. Printable ASCII is quoted, and other characters become
// #code outside the quotes. A 70-character string is broken into pieces of 64 and 6 joined by "
// +", starting on a new line. For binary values, 33 bytes give one line of 32 bytes (64 hex
// digits) and a last line with one byte.
std::vector<ValueCase> valueCases() {
    const QString longAscii = QString(70, u'a');
    return {
        {"int", PropValue::ofInt(-42), "-42"},
        {"int64", PropValue::ofInt(Q_INT64_C(1099511627776)), "1099511627776"},
        {"real", PropValue::ofReal(4), "4.000000000000000000"},
        {"realFraction", PropValue::ofReal(-0.1), "-0.100000000000000000"},
        {"realSmall", PropValue::ofReal(1e-20), "1.000000000000000E-0020"},
        {"realBig", PropValue::ofReal(1.5e20), "1.500000000000000E+0020"},
        {"real17", PropValue::ofReal(0.30000000000000004), "0.300000000000000040"},
        {"realSingle", realWithSuffix(1.5, 's'), "1.500000000000000000s"},
        {"ident", PropValue::ofIdent(QStringLiteral("clBtnFace")), "clBtnFace"},
        {"bool", PropValue::ofBool(true), "True"},
        {"set", PropValue::ofSet({QStringLiteral("fsBold"), QStringLiteral("fsItalic")}),
         "[fsBold, fsItalic]"},
        {"emptySet", PropValue::ofSet({}), "[]"},
        {"emptyString", PropValue::ofString(QString()), "''"},
        {"quote", PropValue::ofString(QStringLiteral("it's")), "'it'#39's'"},
        {"cyrillic", PropValue::ofString(QStringLiteral("Ток А")), "#1058#1086#1082' '#1040"},
        {"control", PropValue::ofString(QStringLiteral("a\r\nb")), "'a'#13#10'b'"},
        {"nonBmp", PropValue::ofString(QStringLiteral("x\U0001F600")), "'x'#128512"},
        {"longString", PropValue::ofString(longAscii),
         crlf({"", "  'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +", "  'aaaaaa'"})},
        {"longCyrillic", PropValue::ofString(QString(65, QChar(0x0416))),
         crlf({"",
               QString(QStringLiteral("  ") + QString(QStringLiteral("#1046")).repeated(64) + " +")
                   .toUtf8()
                   .constData(),
               "  #1046"})},
        {"strings", PropValue::ofStrings({QStringLiteral("a"), QStringLiteral("Б")}),
         crlf({"(", "  'a'", "  #1041)"})},
        {"emptyList", PropValue::ofStrings({}), "()"},
        // a long item starts on a line of its own, leaving the item's line blank
        {"longItem", PropValue::ofStrings({longAscii, QStringLiteral("b")}),
         crlf({"(", "  ", "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +",
               "    'aaaaaa'", "  'b')"})},
        {"shortBinary", PropValue::ofBinary(QByteArray::fromHex("00ff10")), "{00FF10}"},
        {"binary",
         PropValue::ofBinary(
             QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20")),
         crlf({"{", "  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "  20}"})},
        {"emptyBinary", PropValue::ofBinary(QByteArray()), "{}"},
        {"collection", collection(),
         crlf({"<", "  item", "    Width = 5", "    Title.Caption = #1058#1086#1082", "  end", "  item [3]",
               "  end>"})},
    };
}

} // namespace

TEST(ObjectTextValue, EachKindBothWays) {
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        // The writer must give exactly the listed text, and reading that text must give a value
        // equal to the original.
        EXPECT_EQ(writePropValue(c.value), c.text);
        ObjectTextError err;
        auto back = readPropValue(c.text, &err);
        ASSERT_TRUE(back.has_value()) << err.text().toStdString();
        EXPECT_TRUE(*back == c.value) << writePropValue(*back).toStdString();
    }
}

// The reader also accepts spellings the writer never produces: $ hex integers, reals without the
// 18 digits, strings joined by + across lines, #$ hex character codes, doubled quotes, unescaped
// Cyrillic inside quotes, extra spaces in sets, lower-case hex and line breaks inside binary, and
// dotted identifiers.
TEST(ObjectTextValue, ReaderAcceptsOtherSpellings) {
    struct Case {
        const char* text;
        PropValue value;
    } cases[] = {
        {"$FF", PropValue::ofInt(255)},
        {"-$10", PropValue::ofInt(-16)},
        {"1.5", PropValue::ofReal(1.5)},
        {"2E3", PropValue::ofReal(2000)},
        {"'ab' +\r\n   'cd'", PropValue::ofString(QStringLiteral("abcd"))},
        {"'a'#$41'b'", PropValue::ofString(QStringLiteral("aAb"))},
        {"'don''t'", PropValue::ofString(QStringLiteral("don't"))},
        {"'Ток'", PropValue::ofString(QStringLiteral("Ток"))},
        {"[ fsBold ,fsUnderline ]",
         PropValue::ofSet({QStringLiteral("fsBold"), QStringLiteral("fsUnderline")})},
        {"{ 0a 0B\r\n 0c }", PropValue::ofBinary(QByteArray::fromHex("0a0b0c"))},
        {"Form1.PopupMenu1", PropValue::ofIdent(QStringLiteral("Form1.PopupMenu1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = readPropValue(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(*v == c.value) << writePropValue(*v).toStdString();
    }
}

// Nested objects and the inline header are not counted in props; they go to children, so props
// holds exactly six entries. Writing the parsed object must reproduce the CRLF text byte for byte.
TEST(ObjectText, NestedObjectRoundTripsByteForByte) {
    const QString text = crlf({
        "object Chart1: TChart",
        "  Left = 10",
        "  Top = -20",
        "  Title.Text.Strings = (",
        "    #1043#1088#1072#1092#1080#1082)",
        "  Hint = ",
        "    'a, b and a rather long hint that does not fit on one line of the' +",
        "    ' text'",
        "  Font.Style = [fsBold]",
        "  BottomAxis.Maximum = 100.000000000000000000",
        "  object Series1: TLineSeries",
        "    SeriesColor = clRed",
        "    Pointer.Visible = False",
        "  end",
        "  inline Frame2: TFrame2 [1]",
        "  end",
        "end",
    });
    ObjectTextError err;
    auto o = readObjectText(text, &err);
    ASSERT_TRUE(o.has_value()) << err.text().toStdString();
    EXPECT_EQ(o->name, "Chart1");
    EXPECT_EQ(o->className, "TChart");
    ASSERT_EQ(o->props.size(), 6u);
    EXPECT_EQ(o->props[3].name, "Hint");
    EXPECT_EQ(o->props[3].value.text,
              "a, b and a rather long hint that does not fit on one line of the text");
    ASSERT_EQ(o->children.size(), 2u);
    EXPECT_EQ(o->children[0].className, "TLineSeries");
    EXPECT_EQ(o->children[1].header, TextObject::Header::Inline);
    // The [1] after an inline header is read into childPos.
    EXPECT_EQ(o->children[1].childPos, 1);
    EXPECT_EQ(writeObjectText(*o).join(QStringLiteral("\r\n")), text);
}

// Keywords are matched without regard to case. A header with no colon gives a class name and an
// empty object name, and the writer puts the keywords back in lower case.
TEST(ObjectText, UnnamedObjectAndCaseOfKeywords) {
    auto o = readObjectText(QStringLiteral("OBJECT TPanel\n  Visible = False\nEND"));
    ASSERT_TRUE(o.has_value());
    EXPECT_TRUE(o->name.isEmpty());
    EXPECT_EQ(writeObjectText(*o), QStringList({"object TPanel", "  Visible = False", "end"}));
}

TEST(ObjectText, MalformedTextGivesLineAndMessage) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"", 1},
        {"object A: TB\n  Left 5\nend", 2},
        {"object A: TB\n  Left = 5\n", 3},
        {"object A: TB\n  Caption = 'abc\nend", 2},
        {"object A: TB\n  Caption = 'a' +\nend", 3},
        {"object A: TB\n  Data = {0A0}\nend", 2},
        {"object A: TB\n  Data = {0X}\nend", 2},
        {"object A: TB\n  S = [a b]\nend", 2},
        {"object A: TB\n  L = (\n 'a'\nend", 4},
        {"object A: TB\n  C = <\n item\n  X = 1\n", 5},
        {"object A: TB\n  C = < foo >\nend", 2},
        {"object A: TB\n  N = 99999999999999999999\nend", 2},
        {"object A: TB\n  N = #99999999\nend", 2},
        {"object A: TB\n  N = 12abc\nend", 2},
        {"object A: TB\nend\nextra", 3},
        {"thing A: TB\nend", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ObjectTextError err;
        EXPECT_FALSE(readObjectText(QString::fromUtf8(c.text), &err).has_value());
        EXPECT_EQ(err.line, c.line) << err.message.toStdString();
        EXPECT_FALSE(err.message.isEmpty());
    }
}

TEST(ObjectText, DeepNestingIsRefusedNotOverflowed) {
    QString deepObjects, deepLists = QStringLiteral("object A: TB\n  X = ");
    for (int i = 0; i < 10000; ++i)
        deepObjects += QStringLiteral("object A: TB\n");
    for (int i = 0; i < 10000; ++i)
        deepLists += u'(';
    ObjectTextError err;
    EXPECT_FALSE(readObjectText(deepObjects, &err).has_value());
    EXPECT_FALSE(err.message.isEmpty());
    EXPECT_FALSE(readObjectText(deepLists, &err).has_value());
    EXPECT_EQ(err.line, 2);
}

// Every prefix shorter than the whole text must fail with a line inside that prefix.
TEST(ObjectText, EveryPrefixAndByteFlipFailsCleanly) {
    PropValue v = collection();
    TextObject o;
    o.name = QStringLiteral("A");
    o.className = QStringLiteral("TB");
    o.props.push_back({QStringLiteral("C"), v});
    o.props.push_back({QStringLiteral("D"), PropValue::ofBinary(QByteArray(40, 'x'))});
    o.props.push_back({QStringLiteral("S"), PropValue::ofString(QString(70, u'Ж'))});
    const QString text = writeObjectText(o).join(u'\n');
    // A failure names a line of the text it was given and says what is wrong.
    auto expectCleanFailure = [](QStringView t, const ObjectTextError& err, qsizetype at) {
        EXPECT_GE(err.line, 1) << at;
        EXPECT_LE(err.line, t.count(u'\n') + 1) << at;
        EXPECT_FALSE(err.message.isEmpty()) << at;
    };
    for (qsizetype n = 0; n < text.size(); ++n) {
        ObjectTextError err;
        const QStringView prefix = QStringView(text).left(n);
        const auto r = readObjectText(prefix, &err);
        EXPECT_FALSE(r.has_value()) << n;
        expectCleanFailure(prefix, err, n);

        // A changed character either fails the same clean way or reads as an
        // object that writes and reads back to itself.
        QString flipped = text;
        // n % 14 cycles through the fourteen characters in the literal, so each position gets a
        // quote, a bracket, an operator or a plain letter in turn.
        flipped[n] = QChar(u"'#{}<>()[]+=:x"[n % 14]);
        ObjectTextError flipErr;
        const auto f = readObjectText(flipped, &flipErr);
        if (!f) {
            expectCleanFailure(flipped, flipErr, n);
            continue;
        }
        // When the changed text still reads, writing it and reading that back must give the same
        // lines, so the writer's output is stable.
        const QStringList written = writeObjectText(*f);
        const auto again = readObjectText(written.join(u'\n'));
        ASSERT_TRUE(again.has_value()) << n;
        EXPECT_EQ(writeObjectText(*again), written) << n;
    }
    // Only the full text reads successfully.
    EXPECT_TRUE(readObjectText(text).has_value());
}
