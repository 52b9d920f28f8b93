/*
 * Tests toCommaText and fromCommaText, which join a string list into one comma-separated text and
 * split it back. Writing quotes an item only when it is empty, contains a space, a comma or a
 * quote, and doubles any quote inside. Reading splits on commas and on unquoted blanks, trims the
 * space around items and undoes the quoting. The round-trip test checks that script lines with
 * commas, quotes and spaces come back unchanged.
 */
#include "common/commatext.h"

#include <gtest/gtest.h>

using namespace kordan;

// An empty list gives an empty text and a single empty item is written as "", yet two empty items
// give just ",". Cyrillic text is written without quotes.
TEST(CommaText, Write) {
    struct Case {
        QStringList items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "b"}, "a,b"},
        {{" "}, "\" \""},
        {{"a b", "c"}, "\"a b\",c"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"x,y"}, "\"x,y\""},
        {{"if x>1 then", "  y:=2"}, "\"if x>1 then\",\"  y:=2\""},
        {{"Тест"}, "Тест"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCommaText(c.items), QString::fromUtf8(c.text));
}

// Trailing blanks differ from a trailing comma: "a," gives a second empty item but "a, " gives
// none. An unterminated quote takes the rest of the text, and text right after a closing quote
// starts a new item.
TEST(CommaText, Read) {
    struct Case {
        const char* text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"\"\"", {""}},
        {"\" \"", {" "}},
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"x \"\"y\"\"\",z", {"x \"y\"", "z"}},
        {"\"unterminated", {"unterminated"}},
        {"\"a\"b", {"a", "b"}},
        {"a, ", {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(CommaText, RoundTripOfScripts) {
    const QStringList scripts[] = {
        {"a:=1;", "if b then c:=\"x, y\";"}, {" "}, {"", "x"}, {"Значение, \"кавычки\""}};
    for (const auto& s : scripts)
        EXPECT_EQ(fromCommaText(toCommaText(s)), s);
}
