/*
 * Checks schemeContentCount, which adds the visible variables of the whole variable table, the
 * used drawn elements and one for a background picture. It also checks canvasRepaintAllowed, which
 * reads the stored contentCount rather than recounting. The last test shows that startRunMode
 * stores the count on every project scheme and hides the canvases of schemes that count zero. It
 * also shows that returnToEditMode shows those canvases again.
 */
#include "host/workstation.h"
#include "schemes/contentcount.h"
#include "schemes/displayservice.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Visible is stored as an int, 1 or 0.
Tx2 variable(const char* name, bool visible) {
    Tx2 v;
    v.Perem = QString::fromLatin1(name);
    v.Visible = visible ? 1 : 0;
    return v;
}

DrawnElement element(bool used) {
    DrawnElement e;
    e.used = used;
    e.x2 = 10;
    e.y2 = 10;
    return e;
}

// Run mode starts timers: they need an application object.
void ensureApp() {
    // QCoreApplication keeps references to argc and argv, so both are static. The object is never
    // deleted and lives for the rest of the process, so every later call returns here.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_schemes";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace

TEST(ContentCount, VisibleVariablesUsedElementsAndTheBackground) {
    struct Case {
        const char* what;
        int visible, hidden, used, unused;
        bool background;
        int expected;
    };
    // In the last row, 1 visible variable, 2 used elements and the background give 4; the hidden
    // variable and the unused element add nothing.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, false, 0},
        {"hidden variables and unused elements count nothing", 0, 3, 0, 2, false, 0},
        {"visible variables of the whole table", 2, 1, 0, 0, false, 2},
        {"used elements", 0, 0, 3, 1, false, 3},
        {"a background picture alone", 0, 0, 0, 0, true, 1},
        {"all of them", 1, 1, 2, 1, true, 4},
    };
    for (const Case& c : cases) {
        VariableTable vars;
        for (int i = 0; i < c.visible; ++i)
            vars.append(variable("v", true));
        for (int i = 0; i < c.hidden; ++i)
            vars.append(variable("h", false));
        Scheme s;
        for (int i = 0; i < c.used; ++i)
            s.elements.push_back(element(true));
        for (int i = 0; i < c.unused; ++i)
            s.elements.push_back(element(false));
        s.hasBackground = c.background;
        EXPECT_EQ(schemeContentCount(s, vars), c.expected) << c.what;
    }
}

TEST(ContentCount, GatesTheCanvasRepaint) {
    Scheme empty, full;
    full.contentCount = 2;
    // Reading the rows: with the second flag set, only a scheme whose stored count is not zero may
    // repaint. With it clear, a set third flag refuses and a clear one allows even an empty
    // scheme.
    EXPECT_FALSE(canvasRepaintAllowed(empty, true, false));
    EXPECT_TRUE(canvasRepaintAllowed(full, true, false));
    EXPECT_TRUE(canvasRepaintAllowed(full, true, true)); // autorun matters in edit mode only
    EXPECT_FALSE(canvasRepaintAllowed(full, false, true));
    EXPECT_TRUE(canvasRepaintAllowed(empty, false, false));
}

TEST(ContentCount, TakenWhenRunModeStartsAndCanvasesShownAgainAfter) {
    ensureApp();
    Workstation ws;
    SchemeDisplay display(ws);
    auto withElement = std::make_unique<Scheme>();
    withElement->elements.push_back(element(true));
    Scheme& a = addProjectScheme(ws.project(), std::move(withElement));
    Scheme& b = addProjectScheme(ws.project(), std::make_unique<Scheme>());
    // P1 is hidden, so it adds nothing yet; it is the table's first variable and is reached below
    // as perem(1).
    ws.vars().append(variable("P1", false));

    ws.startRunMode();
    EXPECT_EQ(a.contentCount, 1);
    EXPECT_EQ(b.contentCount, 0);
    EXPECT_TRUE(a.canvasVisible);
    EXPECT_FALSE(b.canvasVisible);
    // Taken once per start: a label shown later does not count until the next start.
    ws.vars().perem(1).Visible = 1;
    EXPECT_EQ(b.contentCount, 0);

    ASSERT_TRUE(ws.returnToEditMode());
    EXPECT_TRUE(b.canvasVisible);
    ws.startRunMode();
    // P1 now counts for every scheme, since the whole table is read. a gets its element plus P1, b
    // gets P1 alone, so b's canvas stays shown in run mode.
    EXPECT_EQ(a.contentCount, 2);
    EXPECT_EQ(b.contentCount, 1);
    EXPECT_TRUE(b.canvasVisible);
    ws.returnToEditMode();
}
