/*
 * Tests how scheme objects and drawn elements are tied to variables. buildBoundControls fills each
 * variable's Bound_Controls from the objects of every scheme and returns the alarm lists, and
 * clearBoundControls empties them again. Drawn elements and names are found by scanning or, while
 * running, through an ElementIndex. bindObjectToVariable finds or creates the variable an object
 * names, asking its questions through BindingQuestions. Throughout, the scheme added last is
 * searched first.
 */
#include "common/clock.h"
#include "engine/prompts.h"
#include "printers.h"
#include "schemes/bindings.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Each name in the list becomes the variable name of the next channel, counting from 1. An empty
// string still uses up its channel number.
SchemeObject obj(const char* cls, const char* name, std::initializer_list<const char*> names) {
    SchemeObject o(QString::fromLatin1(cls), QString::fromLatin1(name));
    int ch = 1;
    for (const char* n : names)
        o.setNamePerem(QString::fromUtf8(n), ch++);
    return o;
}

Tx2 var(const char* name) {
    Tx2 v;
    v.Perem = QString::fromUtf8(name);
    return v;
}

// Two schemes and four variables. The empty name and the repeated P test how lookups treat blanks
// and duplicates.
struct BindingsFixture : ::testing::Test {
    VariableTable vars;
    SchemeSet schemes;
    Scheme* first = nullptr;  // opened first: the last of the window list
    Scheme* second = nullptr; // opened last

    void SetUp() override {
        first = &schemes.add(std::make_unique<Scheme>());
        second = &schemes.add(std::make_unique<Scheme>());
        first->addObject(obj("TStaticTextVs", "a1", {"P"}));
        first->addObject(obj("TAlarmListBox", "al1", {}));
        first->addObject(obj("TButton", "b1", {"P"})); // not a bound class
        second->addObject(obj("TimageVS", "b1", {"P"}));
        second->addObject(obj("TAbMiniTrend", "m1", {"P", "P"}));
        second->addObject(obj("TAbTrend", "t1", {"Q", "", "P", "", "P"}));
        second->addObject(obj("TRxSwitch", "s1", {"Q"}));
        second->addObject(obj("TAlarmListBox", "al2", {}));
        vars.append(var("P"));
        vars.append(var("Q"));
        vars.append(var(""));
        vars.append(var("P")); // a second variable of the same name
    }
    static QStringList names(const std::vector<SchemeObject*>& list) {
        QStringList out;
        for (const SchemeObject* o : list)
            out << o->name();
        return out;
    }
};

} // namespace

TEST_F(BindingsFixture, BoundControlsLastOpenedFirst) {
    // A null entry put in beforehand, to show that the build replaces the list instead of
    // appending to it.
    vars.perem(3).Bound_Controls.push_back(nullptr); // stale entries go
    const auto alarms = buildBoundControls(vars, schemes);
    // P's list takes the second scheme's objects before the first's. m1 appears once per channel
    // naming P, t1 only once although two of its channels name P, and the first scheme's TButton
    // b1 is absent.
    EXPECT_EQ(names(vars.perem(1).Bound_Controls), (QStringList{"b1", "m1", "m1", "t1", "a1"}));
    EXPECT_EQ(names(vars.perem(2).Bound_Controls), (QStringList{"t1", "s1"}));
    // The variable with an empty name gets nothing, even though t1 has empty channels.
    EXPECT_TRUE(vars.perem(3).Bound_Controls.empty());
    // Both variables named P get the same list.
    EXPECT_EQ(vars.perem(4).Bound_Controls, vars.perem(1).Bound_Controls);
    EXPECT_EQ(names(alarms), (QStringList{"al2", "al1"}));
    clearBoundControls(vars);
    EXPECT_TRUE(vars.perem(1).Bound_Controls.empty());
}

TEST_F(BindingsFixture, ElementsByName) {
    DrawnElement e;
    e.name = QStringLiteral("Q5");
    e.state = 1;
    first->elements.push_back(e);
    e.state = 0;
    second->elements.push_back(e);
    e.name = QStringLiteral("P"); // a variable has this name too
    first->elements.push_back(e);

    SchemeElementLookup lookup(schemes);
    QString text;
    ASSERT_TRUE(lookup.findElement(u"Q5", text));
    EXPECT_EQ(text, QStringLiteral("0")); // the last opened scheme first
    // Element names are matched with case.
    EXPECT_FALSE(lookup.findElement(u"q5", text));

    FoundName f = findByName(vars, schemes, u"P");
    EXPECT_EQ(f.kind, FoundName::Variable);
    // A variable wins over an element of the same name. Of the two variables named P, the first
    // one, number 1, is returned.
    EXPECT_EQ(f.variable, 1);
    f = findByName(vars, schemes, u"Q5");
    EXPECT_EQ(f.kind, FoundName::Element);
    EXPECT_EQ(f.scheme, second);
    EXPECT_EQ(f.element, 0);
    // FoundName tests false when nothing matches, including the empty name.
    EXPECT_FALSE(findByName(vars, schemes, u"nothing"));
    EXPECT_FALSE(findByName(vars, schemes, u""));

    // The evaluator finds the element when no variable has the name.
    ScriptContext ctx;
    Evaluator ev(vars, ctx);
    ev.setElementLookup(&lookup);
    // No variable is named Q5, so the evaluator takes the element's text "0" from the second
    // scheme, and Q5+2 gives 2.
    EXPECT_EQ(ev.evaluate(QStringLiteral("Q5+2"), 0), 2);
    EXPECT_EQ(ev.Eval_Error, 0);
}

// While running, drawn elements are found through an index: the same answers
// as the scan, also after a scheme opens or an element list grows.
TEST_F(BindingsFixture, ElementIndexWhileRunning) {
    DrawnElement e;
    e.name = QStringLiteral("E1");
    e.state = 1;
    first->elements.push_back(e);
    ElementIndex index;
    SchemeElementLookup lookup(schemes, &index);
    // The index is built at start, yet later changes below are still seen through it.
    index.start(schemes);
    QString text;
    ASSERT_TRUE(lookup.findElement(u"E1", text));
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(lookup.findElement(u"e1", text));
    EXPECT_FALSE(lookup.findElement(u"", text));

    e.state = 0;
    // An element added after the start is found, and from the scheme added last.
    second->elements.push_back(e); // the last opened scheme comes first now
    FoundName f = index.find(schemes, u"E1");
    EXPECT_EQ(f.scheme, second);
    EXPECT_EQ(f.element, 0);

    Scheme& third = schemes.add(std::make_unique<Scheme>());
    e.name = QStringLiteral("E2");
    third.elements.push_back(e);
    f = index.find(schemes, u"E2");
    EXPECT_EQ(f.scheme, &third);
    f = index.find(schemes, u"E1");
    EXPECT_EQ(f.scheme, second);
    // Removing the second scheme makes the first scheme's E1 the answer again.
    schemes.remove(second);
    f = index.find(schemes, u"E1");
    EXPECT_EQ(f.scheme, first);

    index.stop(); // edit mode: the scan again, which sees a rename at once
    first->elements[0].name = QStringLiteral("Renamed");
    EXPECT_EQ(index.find(schemes, u"Renamed").scheme, first);
}

TEST_F(BindingsFixture, BindingANewValueText) {
    RandomSource random;
    random.seed(1);
    SchemeObject* o = second->addObject(obj("TStaticTextVs", "SttxVs9", {}));
    o->setCaption(QStringLiteral("0000"));
    QStringList asked;
    BindingQuestions ask;
    ask.input = [&](const QString& caption, const QString&,
                    const QString& initial) -> std::optional<QString> {
        asked << caption << initial;
        return initial;
    };
    // The stub returns the proposed name unchanged, so the variable is created under it.
    const BindResult r = bindObjectToVariable(*o, *second, vars, schemes, ask, random);
    // 2 schemes x (4 variables + 0 elements + 1)
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Введите имя новой переменной"), QStringLiteral("pot10")}));
    ASSERT_EQ(r.kind, BindResult::Created);
    EXPECT_EQ(r.variable, 5);
    EXPECT_EQ(vars.PeremCount(), 5);
    const Tx2& v = vars.perem(5);
    EXPECT_EQ(v.Perem, QStringLiteral("pot10"));
    EXPECT_EQ(o->namePerem(), QStringLiteral("pot10"));
    // The new variable takes the object's caption as its value, sits at left and top 0 with a
    // positive extent, and is hidden.
    EXPECT_EQ(v.Value, QStringLiteral("0000"));
    EXPECT_EQ(v.Left, 0);
    EXPECT_EQ(v.Top, 0);
    EXPECT_EQ(v.Visible, 0);
    EXPECT_GT(v.Right, 0);
    EXPECT_GT(v.Bottom, 0);

    // Bound again: the variable is found, nothing is added.
    const BindResult again = bindObjectToVariable(*o, *second, vars, schemes, ask, random);
    EXPECT_EQ(again.kind, BindResult::Found);
    EXPECT_EQ(again.variable, 5);
    EXPECT_EQ(vars.PeremCount(), 5);
}

TEST_F(BindingsFixture, BindingCancelledOrOtherObjects) {
    RandomSource random;
    QStringList messages;
    BindingQuestions ask;
    // Every input question is cancelled.
    ask.input = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };
    ask.message = [&](const QString& m) { messages << m; };

    SchemeObject slider(QStringLiteral("TPTrackBarVs"), QStringLiteral("PTrckBr1"));
    // A slider naming no variable binds nothing once the question is cancelled, and no variable is
    // added.
    EXPECT_EQ(bindObjectToVariable(slider, *first, vars, schemes, ask, random).kind, BindResult::Nothing);
    EXPECT_EQ(vars.PeremCount(), 4);
    // A slider that names a missing variable gets it with the label "???".
    slider.setNamePerem(QStringLiteral("Уставка1"));
    // A slider that names a missing variable gets it without being asked.
    EXPECT_EQ(bindObjectToVariable(slider, *first, vars, schemes, ask, random).kind, BindResult::Created);
    EXPECT_EQ(vars.perem(5).Value, QStringLiteral("???"));
    SchemeObject picture(QStringLiteral("TimageVS"), QStringLiteral("ImgVS1"));
    // By the same count as above, 2 schemes x (5 variables + 0 elements + 1) gives 12 now that
    // five variables exist.
    EXPECT_EQ(proposedVariableName(picture, *first, vars, schemes), QStringLiteral("img12"));

    SchemeObject dial(QStringLiteral("TAbDial"), QStringLiteral("vsDial1"));
    // A dial that names no variable is not offered a new one. The message is shown and nothing
    // binds.
    EXPECT_EQ(bindObjectToVariable(dial, *first, vars, schemes, ask, random).kind, BindResult::Nothing);
    EXPECT_EQ(messages, QStringList{QStringLiteral("К объекту не привязана переменная!")});
    dial.setNamePerem(QStringLiteral("Q"));
    // Q is variable 2, so binding finds it and adds nothing.
    const BindResult r = bindObjectToVariable(dial, *first, vars, schemes, ask, random);
    EXPECT_EQ(r.kind, BindResult::Found);
    EXPECT_EQ(r.variable, 2);
    EXPECT_EQ(vars.PeremCount(), 5);
}

TEST(Bindings, LabelTools) {
    VariableTable vars;
    RandomSource random;
    random.seed(3);
    int counter = 0;
    // The plain variable tool places a visible label at the given corner.
    const int i = createLabelVariable(vars, LabelTool::Variable, 40, 60, random);
    const Tx2& v = vars.perem(i);
    EXPECT_TRUE(v.Perem.startsWith(u"Per"));
    EXPECT_EQ(v.Value, QStringLiteral("метк") + u'a');
    EXPECT_EQ(v.Font.Size, 12);
    EXPECT_EQ(v.slot, 2);
    EXPECT_EQ(v.Visible, 1);
    EXPECT_EQ(v.Left, 40);
    EXPECT_GT(v.Right, 40);
    EXPECT_GT(v.Bottom, 60);
    // The counter is shared by the Number labels, so the second of them gets Position 2.
    createLabelVariable(vars, LabelTool::Number, 0, 0, random, &counter);
    createLabelVariable(vars, LabelTool::Number, 5, 5, random, &counter);
    EXPECT_EQ(vars.perem(3).Position, 2);
    // Number labels are hidden and use slot 10, unlike the visible slot-2 label from the variable
    // tool.
    EXPECT_EQ(vars.perem(2).Visible, 0);
    EXPECT_EQ(vars.perem(2).slot, 10);
    createLabelVariable(vars, LabelTool::Element, 1, 1, random);
    EXPECT_EQ(vars.perem(4).Font.Color, 15767190);
}

TEST(Bindings, QuestionsThroughPrompts) {
    VariableTable vars;
    SchemeSet schemes;
    Scheme& s = schemes.add(std::make_unique<Scheme>());
    RandomSource random;
    ScriptedPrompts prompts;
    prompts.texts << QStringLiteral("Ток_А");
    SchemeObject* o = s.addObject(SchemeObject(QStringLiteral("TimageVS"), QStringLiteral("ImgVS1")));
    // bindingQuestions routes the input question through the prompts, which record it with the
    // "input: " prefix.
    const BindResult r = bindObjectToVariable(*o, s, vars, schemes, bindingQuestions(prompts), random);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("input: Введите имя новой переменной")});
    ASSERT_EQ(r.kind, BindResult::Created);
    EXPECT_EQ(vars.perem(1).Perem, QStringLiteral("Ток_А"));
    EXPECT_EQ(vars.perem(1).Value, QStringLiteral("Ток_А")); // a picture's label is its name

    // Headless nobody answers: the object stays unbound and nothing is added.
    HeadlessPrompts headless;
    SchemeObject* o2 = s.addObject(SchemeObject(QStringLiteral("TStaticTextVs"), QStringLiteral("SttxVs1")));
    // HeadlessPrompts gives no input, so the object stays unbound and the count stays at 1.
    EXPECT_EQ(bindObjectToVariable(*o2, s, vars, schemes, bindingQuestions(headless), random).kind,
              BindResult::Nothing);
    EXPECT_EQ(vars.PeremCount(), 1);
    SchemeObject* o3 = s.addObject(SchemeObject(QStringLiteral("TButton"), QStringLiteral("bt1")));
    // A TButton binds nothing, and its message reaches the prompts as a message call.
    bindObjectToVariable(*o3, s, vars, schemes, bindingQuestions(prompts), random);
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("message: К объекту не привязана переменная!"));
}
