// What the commands act on is what shows the handles; binding writes only
// where the class has NamePerem; geometry stays on a canvas; the class's own
// published properties are listed with their defaults.
#include "model/schemes/objectkinds.h"
#include "model/variabletable.h"
#include "schemes/editing.h"
#include "schemes/editingproperties.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Builds an object of class cls at (left, top) with a fixed 40×20 size and returns the pointer
// from addObject, which the tests compare with the editor's frame and current object.
SchemeObject* add(Scheme& s, const char* cls, const QString& name, int left, int top) {
    SchemeObject o(QString::fromLatin1(cls), name);
    o.setLeft(left);
    o.setTop(top);
    o.setWidth(40);
    o.setHeight(20);
    return s.addObject(std::move(o));
}

// Members are built in declaration order: scheme and vars first, then the editor over them, then A
// and B added to the scheme the editor already watches.
struct Selection : ::testing::Test {
    Scheme scheme;
    VariableTable vars;
    SchemeEditor editor{scheme, &vars};
    // A covers x 50..90 and y 50..70, and B covers x 300..340 and y 300..320. So the band from
    // (10,10) to (200,200) holds all of A and none of B.
    SchemeObject* a = add(scheme, "TStaticTextVs", "A", 50, 50);
    SchemeObject* b = add(scheme, "TStaticTextVs", "B", 300, 300);

    // Drags a selection band as a user would, with a press, one move and a release at the end
    // point, in that order.
    void band(QPoint from, QPoint to) {
        editor.press(from);
        editor.mouseMove(to);
        editor.release(to);
    }
    // Names in scheme order, so one comparison shows both which objects deletion or undo left and
    // their order.
    QStringList names() {
        QStringList out;
        for (const auto& o : scheme.objects())
            out << o->name();
        return out;
    }
};

TEST_F(Selection, BandThenClickThenDeleteActsOnWhatIsFramed) {
    band({10, 10}, {200, 200});
    EXPECT_EQ(editor.frame(), std::vector<SchemeObject*>{a});
    EXPECT_EQ(editor.currentObject(), a);
    // A click on B moves the frame to B; Delete takes B, not A.
    editor.objectPressed(b);
    EXPECT_EQ(editor.frame(), std::vector<SchemeObject*>{b});
    ASSERT_TRUE(editor.deleteSelection());
    EXPECT_EQ(names(), QStringList{"A"});
    EXPECT_TRUE(editor.frame().empty());

    // Band over A, Delete: A goes; a press on empty canvas leaves nothing to delete.
    band({10, 10}, {200, 200});
    ASSERT_TRUE(editor.deleteSelection());
    EXPECT_TRUE(names().isEmpty());
    // One undo brings A back, so the delete of the banded frame was recorded as a single edit.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(names(), QStringList{"A"});
    // The restored object is taken from the scheme, and pressing it makes it current again before
    // the empty-canvas press.
    editor.objectPressed(scheme.objects().front().get());
    // A press and release at (600,600) with no move between them lands on no object, so the
    // current object is cleared and Delete has nothing to act on.
    editor.press({600, 600});
    editor.release({600, 600});
    EXPECT_EQ(editor.currentObject(), nullptr);
    EXPECT_FALSE(editor.deleteSelection());
    EXPECT_EQ(names(), QStringList{"A"});
}

TEST_F(Selection, FramedObjectsMoveAndDeleteTogetherAsOneEdit) {
    // Select All frames both objects, so the nudge moves each by one pixel to the right: A goes
    // from 50 to 51 and B from 300 to 301.
    ASSERT_TRUE(editor.selectAll());
    EXPECT_EQ(editor.frame().size(), 2u);
    ASSERT_TRUE(editor.nudge(Direction::Right));
    EXPECT_EQ(a->left(), 51);
    EXPECT_EQ(b->left(), 301);
    ASSERT_TRUE(editor.deleteSelection());
    EXPECT_TRUE(names().isEmpty());
    // One undo restores both objects in their former order, which shows the two deletions were one
    // edit.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(names(), (QStringList{"A", "B"}));
}

TEST_F(Selection, PastedObjectsJoinTheFrameAndDeleteWithItAsOneEdit) {
    editor.objectPressed(a);
    const QString text = editor.copyText();
    // The pasted copy of A is appended to the frame after A and becomes current. Delete then
    // removes A and the copy but leaves B, and undo brings the count back to three.
    const PasteResult r = editor.paste(text);
    ASSERT_EQ(r.pasted.size(), 1u);
    EXPECT_EQ(editor.frame(), (std::vector<SchemeObject*>{a, r.pasted[0]}));
    EXPECT_EQ(editor.currentObject(), r.pasted[0]);
    ASSERT_TRUE(editor.deleteSelection());
    EXPECT_EQ(names(), QStringList{"B"});
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(names().size(), 3);
}

TEST_F(Selection, BindingWritesNamePeremOnlyWhereTheClassHasIt) {
    SchemeObject* button = add(scheme, "TButton", "bt1", 10, 400);
    SchemeObject* shape = add(scheme, "TShape", "Shp1", 10, 450);
    SchemeObject* trend = add(scheme, "TChartTimer", "Trend1", 10, 500);
    // None of these three classes publishes NamePerem. So binding must fail without adding the
    // property, and the error text names the object and its class.
    for (SchemeObject* o : {button, shape, trend}) {
        QString error;
        EXPECT_FALSE(editor.bindVariable(o, "Q1", &error)) << qPrintable(o->className());
        EXPECT_FALSE(o->has(u"NamePerem"));
        EXPECT_EQ(error,
                  QStringLiteral("У объекта %1 (%2) нет свойства NamePerem").arg(o->name(), o->className()));
    }
    // The failed binds leave nothing on the undo stack.
    EXPECT_FALSE(editor.undoStack().canUndo());

    ASSERT_TRUE(editor.bindVariable(a, "Q1"));
    EXPECT_EQ(a->namePerem(), "Q1");
    EXPECT_TRUE(scheme.modified);
    // Undo removes NamePerem entirely rather than leaving it empty, because A had no such property
    // before the bind.
    ASSERT_TRUE(editor.undo());
    EXPECT_FALSE(a->has(u"NamePerem"));

    // Nothing is bound in run mode.
    editor.setRunMode(true);
    EXPECT_FALSE(editor.bindVariable(a, "Q2"));
    EXPECT_FALSE(a->has(u"NamePerem"));
}

TEST_F(Selection, GeometryStaysOnACanvas) {
    struct Case {
        const char* prop;
        PropValue value;
        bool ok;
    } cases[] = {
        {"Width", PropValue::ofInt(99999999999), false}, {"Height", PropValue::ofInt(20001), false},
        {"Width", PropValue::ofInt(-1), false},          {"Left", PropValue::ofInt(-20001), false},
        {"Top", PropValue::ofReal(1e12), false},         {"Width", PropValue::ofInt(20000), true},
        {"Left", PropValue::ofInt(-20), true},
    };
    for (const Case& c : cases) {
        QString error;
        // Width 20000 and Left -20 are accepted. Height 20001, Left -20001, Width -1, an
        // out-of-range integer and a real Top of 1e12 are all rejected.
        EXPECT_EQ(editor.setProperty(a, QString::fromLatin1(c.prop), c.value, &error), c.ok) << c.prop;
        if (!c.ok) {
            // A rejection message begins with the property name followed by a fixed range phrase.
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.prop) + ": допустимо от")) << c.prop;
        }
    }
    // Width holds the only accepted width, 20000. Height keeps its starting 20 because the
    // rejected 20001 changed nothing.
    EXPECT_EQ(a->width(), 20000);
    EXPECT_EQ(a->height(), 20);
}

TEST(ClassProperties, ValueTextListsEveryPublishedPropertyWithItsDefault) {
    SchemeObject text(QStringLiteral("TStaticTextVs"), QStringLiteral("t"));
    QStringList names;
    for (const PropertyRow& r : propertyRows(text))
        names << r.name;
    for (const char* p :
         {"NamePerem", "HiHiLevel", "HiLevel", "LoLevel", "LoLoLevel", "LevelWave", "AlarmLevWave",
          "Decnimal", "SetDecim", "AlarmText", "NormalText", "PredupredText", "AlarmColor", "NormalColor",
          "PredLevelColor", "TextRegim", "Formula", "HintOnStatusBar", "Ustavka"})
        EXPECT_TRUE(names.contains(QLatin1String(p))) << p;
    // A name that is not listed yields a default PropertyRow, so a missing row fails the type and
    // text checks below rather than crashing.
    auto row = [&](const char* name) {
        for (const PropertyRow& r : propertyRows(text))
            if (r.name == QLatin1String(name)) return r;
        return PropertyRow{};
    };
    EXPECT_EQ(row("HiLevel").type, PropertyType::Number);
    EXPECT_EQ(row("AlarmColor").type, PropertyType::Colour);
    EXPECT_EQ(row("Ustavka").type, PropertyType::Boolean);
    EXPECT_EQ(row("Formula").type, PropertyType::Text);
    // These properties were never set, so propertyText gives the class default: clRed for
    // AlarmColor and 2 for Decnimal.
    EXPECT_EQ(propertyText(text, row("AlarmColor")), "clRed");
    EXPECT_EQ(propertyText(text, row("Decnimal")), "2");

    SchemeObject trend(QStringLiteral("TChartTimer"), QStringLiteral("tr"));
    PropertyRow dina;
    for (const PropertyRow& r : propertyRows(trend))
        if (r.name == u"DinaGrafika") dina = r;
    ASSERT_EQ(dina.name, "DinaGrafika");
    EXPECT_EQ(propertyText(trend, dina), "10");

    // classHasProperty works from the class name alone, and TStaticText differs from TStaticTextVs
    // in lacking NamePerem.
    for (const char* cls : {"TButton", "TShape", "TChartTimer", "TStaticText"})
        EXPECT_FALSE(classHasProperty(QString::fromLatin1(cls), u"NamePerem")) << cls;
    for (const char* cls : {"TStaticTextVs", "TimageVS", "TImageVS2", "TPTrackBarVs", "TAbTank", "TRxSwitch"})
        EXPECT_TRUE(classHasProperty(QString::fromLatin1(cls), u"NamePerem")) << cls;
    // TAbTrend carries a numbered variant, NamePerem8.
    EXPECT_TRUE(classHasProperty(u"TAbTrend", u"NamePerem8"));
}

} // namespace
