#include "engine/setpoint.h"

#include <gtest/gtest.h>

using namespace kordan;

TEST(SetPoint, TrackBarRunsFromTheUpperLimitDown) {
    struct Case {
        SetPointRange range;
        const char* value;
        int position;
    };
    const Case cases[] = {
        {{0, 100}, "30", 70},   {{0, 100}, "0", 100},
        {{0, 100}, "100", 0},   {{10, 20}, "12.5", 18}, // rounded half to even: 12
        {{10, 20}, "13.5", 16},                         // 14
        {{10, 20}, "True", 20}, // a number where one is needed: 1, held at the lower limit
        {{10, 20}, "abc", 20},  // no number: the lower limit
        {{10, 20}, "500", 10},  // beyond the upper limit
        {{-50, 50}, "-20", 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setPointPosition(c.range, QString::fromLatin1(c.value)), c.position) << c.value;
    EXPECT_EQ(setPointValueText({0, 100}, 70), "30");
    EXPECT_EQ(setPointValueText({-50, 50}, 20), "-20");
    EXPECT_EQ(setPointValueText({2147483000, 2147483600}, 2147483000), "2147483600");
}

TEST(SetPoint, LimitsLiveInTheNodeFieldsInOrder) {
    Tx2 v;
    setSetPointRange(v, {80, 20});
    EXPECT_EQ(v.Node_Begin, 20);
    EXPECT_EQ(v.Node_End, 80);
    EXPECT_EQ(setPointRange(v), (SetPointRange{20, 80}));
}
