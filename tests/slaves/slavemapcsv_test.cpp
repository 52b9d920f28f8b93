// Slave map rows from CSV files: header and comment lines, optional fields.
#include "slaves/slavemapcsv.h"

#include <gtest/gtest.h>

using namespace kordan;

// Seven lines give six rows: the header is dropped and each later line keeps its position, so
// blank, comment and blank-led lines leave empty rows instead of shifting later ones.
TEST(SlaveMapCsv, LinesFillRowsByTheirNumber) {
    const QStringList lines = {"Адрес;Переменная", "10;P1",          "",  "; comment",
                               " 12;P3",           "13 ; P4 ;extra", "14"};
    const auto rows = parseSlaveMapCsv(lines, SlaveTable::Registers);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (QStringList{"10", "P1"}));
    EXPECT_TRUE(rows[1].isEmpty());
    EXPECT_TRUE(rows[2].isEmpty());
    EXPECT_TRUE(rows[3].isEmpty()); // a line starting with a blank is skipped
    // For registers, fields are trimmed and a third field is dropped.
    EXPECT_EQ(rows[4], (QStringList{"13", "P4"}));
    // A missing variable still yields a two-field row.
    EXPECT_EQ(rows[5], (QStringList{"14", ""}));
}

TEST(SlaveMapCsv, DiscreteInputsWithOptionalTypeAndInverse) {
    const QStringList lines = {"header", "1;101;A;3;B", "2;0;C", "3;;D;7", "4;;E;2"};
    const auto rows = parseSlaveMapCsv(lines, SlaveTable::DiscreteInputs);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"1", "101", "A", "3", "B"}));
    // A missing fourth field becomes "1" and a missing fifth becomes empty.
    EXPECT_EQ(rows[1], (QStringList{"2", "0", "C", "1", ""}));
    // A fourth field of 7 comes back as "1", while 3 and 2 are kept.
    EXPECT_EQ(rows[2], (QStringList{"3", "", "D", "1", ""}));
    EXPECT_EQ(rows[3], (QStringList{"4", "", "E", "2", ""}));
}
