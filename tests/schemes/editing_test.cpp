#include "model/schemes/objectkinds.h"
#include "model/schemes/schemefile.h"
#include "model/variabletable.h"
#include "printers.h"
#include "schemes/editing.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

DrawnElement element(int x1, int y1, int x2, int y2, int kind = 4) {
    DrawnElement e;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    e.p1x = x1;
    e.p1y = y1;
    e.p2x = x2;
    e.p2y = y2;
    e.p3x = x1;
    e.p3y = y2;
    e.kind = kind;
    return e;
}

// A line from (xa, ya) right to xb, then down to yb and straight on (the later points coincide).
DrawnLine line(int xa, int ya, int xb, int yb) {
    DrawnLine l;
    l.xa = xa;
    l.ya = ya;
    l.xb = xb;
    l.yb = yb;
    l.xc = xb;
    l.yd = yb;
    l.xe = xb;
    l.yf = yb;
    return l;
}

SchemeObject* addText(Scheme& s, const QString& name, int left, int top) {
    SchemeObject o(QStringLiteral("TStaticTextVs"), name);
    o.setLeft(left);
    o.setTop(top);
    o.setWidth(40);
    o.setHeight(20);
    return s.addObject(std::move(o));
}

struct EditingFixture : ::testing::Test {
    Scheme scheme;
    VariableTable vars;
    SchemeEditor editor{scheme, &vars};

    void SetUp() override {
        scheme.elements = {element(100, 100, 140, 130), element(300, 100, 340, 130, 50)};
        scheme.lines = {line(140, 115, 300, 115)};
        scheme.resizeIncidence();
        Tx2 v;
        v.Perem = QStringLiteral("U1");
        v.Left = 500;
        v.Top = 500;
        v.Right = 540;
        v.Bottom = 515;
        vars.append(v);
        Tx2 sp = v;
        sp.Perem = QStringLiteral("Set1");
        sp.slot = Slot_SetPoint;
        sp.Top = 600;
        sp.Bottom = 615;
        vars.append(sp);
        addText(scheme, QStringLiteral("A"), 50, 50);
        addText(scheme, QStringLiteral("B"), 200, 200);
        addText(scheme, QStringLiteral("C"), 400, 400);
        scheme.modified = false;
    }
    SchemeObject* obj(const char* name) { return scheme.findObject(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(EditingFixture, HitTestsInOrderAndMenus) {
    struct Case {
        QPoint at;
        HitKind kind;
        int index;
        CanvasMenu menu;
    } cases[] = {
        {{138, 115}, HitKind::Element, 1, CanvasMenu::Element}, // element wins over the line near it
        {{320, 110}, HitKind::Element, 2, CanvasMenu::Substation},
        {{200, 120}, HitKind::Line, 1, CanvasMenu::Line},      // 5 units off the segment
        {{200, 121}, HitKind::Nothing, 0, CanvasMenu::Object}, // 6 units off
        {{520, 510}, HitKind::Label, 1, CanvasMenu::Label},
        {{520, 610}, HitKind::Label, 2, CanvasMenu::NumericLabel},
        {{10, 10}, HitKind::Nothing, 0, CanvasMenu::Object},
    };
    for (const Case& c : cases) {
        const Hit h = hitTest(scheme, &vars, c.at);
        EXPECT_EQ(h.kind, c.kind) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(h.index, c.index) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(canvasMenuFor(scheme, &vars, h), c.menu) << c.at.x() << "," << c.at.y();
    }
    // An element out of use cannot be hit.
    scheme.elements[0].used = false;
    EXPECT_EQ(hitTest(scheme, &vars, {138, 115}).kind, HitKind::Line);
}

TEST_F(EditingFixture, RubberBandTakesObjectsOnlyDrawnTowardsBottomRight) {
    // Top-left to bottom-right: B (200,200) is strictly inside, C on the edge is not.
    editor.press({150, 150});
    editor.mouseMove({300, 300});
    EXPECT_TRUE(editor.bandActive());
    editor.release({400, 400});
    ASSERT_EQ(editor.frame().size(), 1u);
    EXPECT_EQ(editor.frame()[0], obj("B"));

    // The same band drawn from bottom-right to top-left selects no objects.
    editor.press({399, 399});
    editor.release({150, 150});
    EXPECT_FALSE(editor.bandActive());
    EXPECT_TRUE(editor.frame().empty());

    // Drawn elements are taken by an edge inside the band, whichever way it was drawn.
    editor.press({90, 90});
    editor.release({130, 120});
    EXPECT_EQ(editor.elementSelection(), std::vector<int>{1});
    editor.press({145, 135});
    editor.release({90, 90});
    EXPECT_EQ(editor.elementSelection(), std::vector<int>{1});
    // Invisible objects are not taken.
    obj("B")->setVisible(false);
    editor.press({150, 150});
    editor.release({300, 300});
    EXPECT_TRUE(editor.frame().empty());
}

TEST_F(EditingFixture, DraggingElementAndLineSegment) {
    // The element keeps the press offset; its connection points go with it.
    editor.press({110, 105});
    editor.mouseMove({150, 150});
    EXPECT_EQ(editor.elementOutline(), QRect(QPoint(140, 145), QPoint(180, 175)));
    editor.release({210, 305});
    const DrawnElement& e = scheme.elements[0];
    EXPECT_EQ(drawnElementRect(e), QRect(QPoint(200, 300), QPoint(240, 330)));
    EXPECT_EQ(QPoint(e.p2x, e.p2y), QPoint(240, 330));
    EXPECT_TRUE(scheme.modified);

    // The horizontal segment follows the mouse vertically; the incidence table follows.
    EXPECT_EQ(scheme.incidenceAt(1, 0), 0);
    editor.press({250, 116});
    EXPECT_EQ(editor.selectedLine(), 1);
    EXPECT_EQ(editor.selectedSegment(), 1);
    editor.mouseMove({255, 118});
    editor.release({260, 101});
    EXPECT_EQ(scheme.lines[0].ya, 100);
    EXPECT_EQ(scheme.lines[0].xb, 300);     // a horizontal segment does not move sideways
    EXPECT_EQ(scheme.incidenceAt(1, 0), 1); // now it runs across the substation's top edge
    EXPECT_EQ(scheme.incidenceAt(0, 0), 0); // element 1 moved away

    // A vertical segment moves sideways.
    ASSERT_TRUE(moveDrawnLineSegment(scheme, 1, 2, 7, 50));
    EXPECT_EQ(scheme.lines[0].xb, 307);
    EXPECT_EQ(scheme.lines[0].yb, 115);
}

TEST_F(EditingFixture, TenRightMovesAndOtherSteps) {
    SchemeObject* a = obj("A");
    editor.setCurrentObject(a);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(editor.nudge(Direction::Right));
    EXPECT_EQ(a->left(), 60);
    EXPECT_EQ(a->top(), 50);
    EXPECT_TRUE(scheme.modified);

    // The selected label and element move with the current object.
    editor.press({520, 510}); // label U1
    editor.setCurrentObject(a);
    editor.nudge(Direction::Up);
    EXPECT_EQ(vars.perem(1).Top, 499);
    EXPECT_EQ(vars.perem(1).Bottom, 514);
    EXPECT_EQ(a->top(), 49);
    editor.press({120, 115}); // element 1
    editor.nudge(Direction::Down);
    EXPECT_EQ(scheme.elements[0].y1, 101);
    EXPECT_EQ(scheme.elements[0].p1y, 101);
    // Undo takes the label back too.
    editor.undo();
    editor.undo();
    EXPECT_EQ(vars.perem(1).Top, 500);
    EXPECT_EQ(scheme.elements[0].y1, 100);
}

TEST_F(EditingFixture, FrontAndBackChangeTheStackingOrder) {
    editor.setCurrentObject(obj("A"));
    ASSERT_TRUE(editor.bringToFront());
    EXPECT_EQ(scheme.indexOf(obj("A")), 2);
    editor.setCurrentObject(obj("C"));
    ASSERT_TRUE(editor.sendToBack());
    EXPECT_EQ(scheme.indexOf(obj("C")), 0);
    // The order is what the file keeps.
    const QByteArray bytes = schemeFileBytes(scheme);
    EXPECT_LT(bytes.indexOf("\r\nC\r\n"), bytes.indexOf("\r\nB\r\n"));
    EXPECT_LT(bytes.indexOf("\r\nB\r\n"), bytes.indexOf("\r\nA\r\n"));
}

TEST_F(EditingFixture, DeleteDoesNothingInRunMode) {
    editor.press({120, 115});
    editor.setCurrentObject(obj("B"));
    editor.setRunMode(true);
    EXPECT_FALSE(editor.deleteSelection());
    EXPECT_FALSE(editor.nudge(Direction::Left));
    EXPECT_FALSE(editor.bringToFront());
    EXPECT_TRUE(editor.paste(copyObjectsText({obj("A")})).pasted.empty());
    EXPECT_EQ(scheme.objectCount(), 3);
    EXPECT_TRUE(scheme.elements[0].used);
    EXPECT_FALSE(scheme.modified);
    EXPECT_EQ(editor.press({120, 115}).kind, HitKind::Nothing);

    editor.setRunMode(false);
    int removing = 0;
    QObject::connect(&editor, &SchemeEditor::objectAboutToBeRemoved, [&] { ++removing; });
    EXPECT_TRUE(editor.deleteSelection());
    EXPECT_EQ(scheme.objectCount(), 2);
    EXPECT_EQ(removing, 1);
    EXPECT_FALSE(scheme.elements[0].used); // its place stays for the numbering
    EXPECT_EQ(editor.currentObject(), nullptr);
}

TEST_F(EditingFixture, PasteTwiceGivesTwoRenamedObjectsOffsetBy20) {
    RandomSource random;
    random.seed(7);
    const QString text = copyObjectsText({obj("B")});
    const PasteResult first = editor.paste(text, random);
    const PasteResult second = editor.paste(text, random);
    ASSERT_EQ(first.pasted.size(), 1u);
    ASSERT_EQ(second.pasted.size(), 1u);
    EXPECT_NE(first.pasted[0]->name(), second.pasted[0]->name());
    for (SchemeObject* o : {first.pasted[0], second.pasted[0]}) {
        EXPECT_TRUE(o->name().startsWith(u'B'));
        EXPECT_EQ(o->left(), 180);
        EXPECT_EQ(o->top(), 180);
    }
    EXPECT_EQ(editor.frame().size(), 2u);
    EXPECT_EQ(scheme.objectCount(), 5);
    editor.undo();
    EXPECT_EQ(scheme.objectCount(), 4);
}

TEST_F(EditingFixture, ObjectDragEndRules) {
    SchemeObject* a = obj("A");
    a->setIdent(u"Align", QStringLiteral("alClient"));
    editor.objectPressed(a);
    a->setLeft(70);
    a->setTop(90);
    editor.objectDragged(a);
    EXPECT_FALSE(a->has(u"Align"));
    EXPECT_EQ(a->tag(), 90 * 65535 + 70);
    EXPECT_EQ(editor.currentObject(), a);
    EXPECT_EQ(editor.frame(), std::vector<SchemeObject*>{a});

    // Dropped into a container at (0, 0): back on the scheme at the container's place.
    SchemeObject* b = obj("B");
    b->setLeft(0);
    b->setTop(0);
    editor.objectDragged(b, QPoint(33, 44));
    EXPECT_EQ(b->left(), 33);
    EXPECT_EQ(b->top(), 44);
    // A zero coordinate leaves Tag alone.
    SchemeObject* c = obj("C");
    c->setTag(5);
    c->setLeft(0);
    editor.objectDragged(c);
    EXPECT_EQ(c->tag(), 5);
}

TEST_F(EditingFixture, PropertyEditsAreCheckedAndUndone) {
    const QByteArray original = schemeFileBytes(scheme);
    SchemeObject* a = obj("A");
    QString error;
    struct Bad {
        const char* prop;
        PropValue value;
    } bad[] = {
        {"Name", PropValue::ofString(QStringLiteral("b"))},     // taken (names ignore case)
        {"Name", PropValue::ofString(QStringLiteral("1x"))},    // not an identifier
        {"Left", PropValue::ofString(QStringLiteral("ten"))},   // an integer property
        {"Visible", PropValue::ofInt(1)},                       // a boolean property
        {"Color", PropValue::ofIdent(QStringLiteral("clBlu"))}, // no such colour
        {"HiLevel", PropValue::ofString(QStringLiteral("x"))},  // a real property
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(editor.setProperty(a, QString::fromLatin1(b.prop), b.value, &error)) << b.prop;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(schemeFileBytes(scheme), original);
    EXPECT_FALSE(editor.undoStack().canUndo());

    ASSERT_TRUE(editor.setProperty(a, QStringLiteral("HiLevel"), PropValue::ofInt(5), &error))
        << error.toStdString();
    ASSERT_TRUE(
        editor.setProperty(a, QStringLiteral("Name"), PropValue::ofString(QStringLiteral("Volt")), &error));
    ASSERT_TRUE(editor.setProperty(a, QStringLiteral("Color"), PropValue::ofIdent(QStringLiteral("clRed"))));
    EXPECT_EQ(a->name(), QStringLiteral("Volt"));
    EXPECT_NE(schemeFileBytes(scheme), original);
    EXPECT_TRUE(scheme.modified);
    while (editor.undo()) {
    }
    EXPECT_EQ(schemeFileBytes(scheme), original);
    EXPECT_FALSE(scheme.modified);             // back where the file is
    EXPECT_EQ(a->name(), QStringLiteral("A")); // in place, the same object
    editor.redo();
    EXPECT_TRUE(scheme.modified);
}

TEST_F(EditingFixture, UndoBringsBackDeletedObjectsInTheirPlace) {
    const QByteArray original = schemeFileBytes(scheme);
    SchemeObject* b = obj("B");
    editor.setCurrentObject(b);
    editor.bringToFront();
    editor.nudge(Direction::Left);
    editor.deleteCurrentObject();
    EXPECT_EQ(scheme.objectCount(), 2);
    int added = 0;
    QObject::connect(&editor, &SchemeEditor::objectAdded, [&] { ++added; });
    editor.undo(); // delete
    EXPECT_EQ(added, 1);
    SchemeObject* back = obj("B");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(scheme.indexOf(back), 2);
    editor.undo(); // nudge: the restored object is the one that moves back
    EXPECT_EQ(obj("B"), back);
    EXPECT_EQ(back->left(), 200);
    editor.undo(); // front
    EXPECT_EQ(schemeFileBytes(scheme), original);
    // Redo all the way, then the delete's undo again.
    while (editor.redo()) {
    }
    EXPECT_EQ(scheme.objectCount(), 2);
    editor.undo();
    EXPECT_EQ(obj("B")->left(), 199);
}

TEST_F(EditingFixture, SavingInBetweenKeepsTheModifiedFlagTrue) {
    editor.setCurrentObject(obj("A"));
    editor.nudge(Direction::Right);
    scheme.modified = false; // saved
    editor.undo();
    EXPECT_TRUE(scheme.modified); // differs from the file now
    editor.redo();
    EXPECT_FALSE(scheme.modified);
}

TEST_F(EditingFixture, ObjectTextWindow) {
    SchemeObject* a = obj("A");
    a->setHint(QStringLiteral("a, b"));
    const TextObject before = a->text();
    QStringList lines = a->toTextLines();
    // A parse error names its line and leaves the object unchanged.
    QStringList broken = lines;
    broken.insert(2, QStringLiteral("  Width = 'unclosed"));
    ObjectTextError err;
    EXPECT_FALSE(editor.setObjectText(a, broken.join(u'\n'), &err));
    EXPECT_EQ(err.line, 3);
    EXPECT_EQ(a->text(), before);
    // Another class or a taken name is refused too.
    QStringList other = lines;
    other[0] = QStringLiteral("object A: TButton");
    EXPECT_FALSE(editor.setObjectText(a, other.join(u'\n'), &err));
    other[0] = QStringLiteral("object C: TStaticTextVs");
    EXPECT_FALSE(editor.setObjectText(a, other.join(u'\n'), &err));
    EXPECT_EQ(a->text(), before);
    EXPECT_FALSE(editor.undoStack().canUndo());

    // A good text: changed values and new properties go in; the rest stays.
    const QString good = QStringLiteral("object A2: TStaticTextVs\n  Left = 77\n  NamePerem = 'I1'\nend");
    ASSERT_TRUE(editor.setObjectText(a, good, &err)) << err.text().toStdString();
    EXPECT_EQ(a->name(), QStringLiteral("A2"));
    EXPECT_EQ(a->left(), 77);
    EXPECT_EQ(a->top(), 50);
    EXPECT_EQ(a->namePerem(), QStringLiteral("I1"));
    EXPECT_EQ(a->hint(), QStringLiteral("a, b"));
    editor.undo();
    EXPECT_EQ(a->text(), before);
}

TEST_F(EditingFixture, CreatedObjectsAndGeometryUndo) {
    SchemeObject* made = scheme.addObject(createObject(129, 10, 10, QStringLiteral("N1")));
    editor.objectCreated(made);
    editor.setGeometry({{made, QRect(5, 6, 70, 30)}, {obj("A"), QRect(1, 2, 3, 4)}});
    EXPECT_EQ(made->width(), 70);
    EXPECT_EQ(obj("A")->height(), 4);
    editor.undo();
    EXPECT_EQ(obj("A")->left(), 50);
    editor.undo();
    EXPECT_EQ(scheme.findObject(u"N1"), nullptr);
    EXPECT_EQ(scheme.objectCount(), 3);
}

TEST_F(EditingFixture, HistorySharesCopiesOfUnchangedObjects) {
    const SchemeState before = editor.undoStack().capture();
    editor.setCurrentObject(obj("A"));
    editor.nudge(Direction::Down);
    const SchemeState after = editor.undoStack().capture();
    ASSERT_EQ(before.objects.size(), 3u);
    EXPECT_NE(before.objects[0].object, after.objects[0].object); // A moved
    EXPECT_EQ(before.objects[1].object, after.objects[1].object); // B and C are shared
    EXPECT_EQ(before.objects[2].object, after.objects[2].object);
    EXPECT_EQ(after.objects[0].object->top(), 51);
}
