// Object widgets: one for every kind of the catalogue, repainting from the
// model, and the behaviour of the own controls.
#include "model/schemes/objectkinds.h"
#include "schemes/ownrules.h"
#include "ui/tform1.h"
#include "ui/widgets/chartviews.h"
#include "ui/widgets/instruments.h"
#include "ui/widgets/orimage.h"
#include "ui/widgets/pictureviews.h"
#include "ui/widgets/progresscyl.h"
#include "ui/widgets/ptrackbarvs.h"
#include "ui/widgets/standardwidgets.h"
#include "ui/widgets/statictextvs.h"
#include "ui/widgets/widgetfactory.h"
#include "uitest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::app;
using kordan::uitest::AppGuard;
using kordan::uitest::sendMouse;
using kordan::uitest::u8;

namespace {

// A press and then a release, each delivered at once through sendEvent.
void sendKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Counts the emissions of a signal.
struct Spy {
    // Connects with a lambda that ignores the arguments, so any signal signature can be counted.
    template <class Sender, class Signal> Spy(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context, [this](auto&&...) { ++n; });
    }
    int count() const { return n; }
    // The connection's receiver, so the connection ends when the Spy is destroyed; a Spy made on
    // the stack cannot outlive its counter.
    QObject context;
    int n = 0;
};

// Pixels of one column of `img` that have colour `c`.
int pixelsInColumn(const QImage& img, int x, const QColor& c) {
    // Only exact colour matches count; smoothed edge pixels in blended colours are left out.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == c) ++n;
    return n;
}

int pixelsInRow(const QImage& img, int y, const QColor& c) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == c) ++n;
    return n;
}

// The width of the columns that hold dark (text) pixels.
int inkWidth(const QImage& img) {
    // Ink is any pixel with lightness below 100. The result spans from the first to the last
    // column with ink, gaps included: ink in columns 3 and 7 gives 5, and no ink gives 0.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y).lightness() < 100) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The guard is the first member, so the application exists before the form, and scheme is declared
// before the form built on it.
struct WidgetsTest : ::testing::Test {
    AppGuard guard;
    WidgetsTest() { app(); }
    Scheme scheme;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(scheme);
};

// The widget class every object class is shown with.
bool madeAs(QWidget* w, const QString& cls) {
    // Instrument classes are matched by look first. Other classes are matched by widget type, with
    // subclasses excluded where two classes share a base: a TimageVS must not be a TImageVS2, a
    // TChart must not be a TChartTimer, and the two trends differ only by channel count, 2 or 8.
    // An unlisted class gives false.
    InstrumentView::Look look;
    if (InstrumentView::lookOf(cls, &look)) {
        auto* iv = dynamic_cast<InstrumentView*>(w);
        return iv && iv->look() == look;
    }
    if (cls == u"TStaticTextVs") return dynamic_cast<TStaticTextVs*>(w);
    if (cls == u"TImageVS2") return dynamic_cast<TImageVS2*>(w);
    if (cls == u"TimageVS") return dynamic_cast<TimageVS*>(w) && !dynamic_cast<TImageVS2*>(w);
    if (cls == u"TImage" || cls == u"TImagePic")
        return dynamic_cast<PictureView*>(w) && !dynamic_cast<TimageVS*>(w);
    if (cls == u"TPTrackBarVs") return dynamic_cast<TPTrackBarVs*>(w);
    if (cls == u"TProgressCyl") return dynamic_cast<TProgressCyl*>(w);
    if (cls == u"TOrImage") return dynamic_cast<TOrImage*>(w);
    if (cls == u"TButton" || cls == u"TBitBtn") return dynamic_cast<ButtonView*>(w);
    if (cls == u"TLabel" || cls == u"TStaticText") return dynamic_cast<LabelView*>(w);
    if (cls == u"TListBox") return dynamic_cast<ListBoxView*>(w);
    if (cls == u"TAlarmListBox") return dynamic_cast<TAlarmListBox*>(w);
    if (cls == u"TStringGrid") return dynamic_cast<StringGridView*>(w);
    if (cls == u"TDateTimePicker") return dynamic_cast<DateTimePickerView*>(w);
    if (cls == u"TShape") return dynamic_cast<ShapeView*>(w);
    if (cls == u"TRxClock") return dynamic_cast<ClockView*>(w);
    if (cls == u"TRxSwitch") return dynamic_cast<RxSwitchView*>(w);
    if (cls == u"TTrackBarVs") return dynamic_cast<TrackBarView*>(w);
    if (cls == u"TProgressBarVs") return dynamic_cast<ProgressBarView*>(w);
    if (cls == u"TChartTimer") return dynamic_cast<TChartTimer*>(w);
    if (cls == u"TChart") return dynamic_cast<ChartView*>(w) && !dynamic_cast<TChartTimer*>(w);
    if (cls == u"TAbMiniTrend")
        return dynamic_cast<TrendView*>(w) && dynamic_cast<TrendView*>(w)->channelCount() == 2;
    if (cls == u"TAbTrend")
        return dynamic_cast<TrendView*>(w) && dynamic_cast<TrendView*>(w)->channelCount() == 8;
    return false;
}

// One object of every catalogue kind is made at its own x; each must get its class, kind code,
// name prefix, position and a real widget on the canvas, not a placeholder.
TEST_F(WidgetsTest, EveryKindGetsItsWidgetNamePrefixAndDefaults) {
    int x = 0;
    for (const ObjectKind& k : objectKinds()) {
        SCOPED_TRACE(k.code);
        SchemeObject* o = form->createObject(k.code, x, 10);
        // x moves on before the checks, so the object's left is compared with x - 3.
        x += 3;
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->className(), QLatin1String(k.className));
        EXPECT_EQ(o->kind(), k.code);
        EXPECT_TRUE(o->name().startsWith(QLatin1String(k.prefix))) << o->name().toStdString();
        EXPECT_EQ(o->left(), x - 3);
        QWidget* w = form->widgetFor(o);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(madeAs(w, o->className())) << typeid(*w).name();
        EXPECT_EQ(w->parentWidget(), form->canvas());
        EXPECT_EQ(w->pos(), QPoint(o->left(), o->top()));
        EXPECT_FALSE(dynamic_cast<PlaceholderView*>(w));
    }
    // Each creation adds exactly one object, and creating objects marks the scheme as modified.
    EXPECT_EQ(scheme.objectCount(), int(objectKinds().size()));
    EXPECT_TRUE(scheme.modified);
}

TEST_F(WidgetsTest, CreationDefaultsAsTheControlsShowThem) {
    // Value texts read "0000" until their first value; a set-point reads its word.
    for (int code : {129, 133, 140})
        EXPECT_EQ(dynamic_cast<TStaticTextVs*>(form->widgetFor(form->createObject(code, 0, 0)))->text(),
                  u8("0000"));
    EXPECT_EQ(dynamic_cast<TStaticTextVs*>(form->widgetFor(form->createObject(137, 0, 0)))->text(),
              u8("Уставка"));
    // Buttons carry "Кн " and their name.
    SchemeObject* bt = form->createObject(105, 0, 0);
    // The caption is "Кн " followed by the name the form gave the object.
    EXPECT_EQ(dynamic_cast<ButtonView*>(form->widgetFor(bt))->text(), u8("Кн ") + bt->name());
    SchemeObject* col = form->createObject(188, 0, 0);
    EXPECT_EQ(col->string(u"TextOn"), u8("Кн ") + col->name());
    // Own controls have the sizes of their constructors.
    EXPECT_EQ(form->widgetFor(form->createObject(151, 0, 0))->size(), QSize(150, 30));
    EXPECT_EQ(form->widgetFor(form->createObject(131, 0, 0))->size(), QSize(150, 22));
    EXPECT_EQ(form->widgetFor(form->createObject(123, 0, 0))->size(), QSize(105, 105));
    // Two-state pictures start with their state words and the placeholder picture.
    SchemeObject* img = form->createObject(136, 0, 0);
    EXPECT_EQ(img->string(u"StringON"), u8("Включен"));
    EXPECT_EQ(img->string(u"StringOFF"), u8("Отключен"));
    EXPECT_TRUE(img->isSwitch());
    // A new two-state picture shows a picture of the placeholder's size and also stores a non-null
    // "Picture".
    EXPECT_EQ(dynamic_cast<TimageVS*>(form->widgetFor(img))->shownPicture().size(),
              placeholderPicture().size());
    EXPECT_FALSE(img->picture(u"Picture").isNull());
    // The loaded big picture is not proportional; the one from the menu is.
    EXPECT_TRUE(form->createObject(155, 0, 0)->boolean(u"Proportional"));
    EXPECT_FALSE(form->createObject(156, 0, 0)->boolean(u"Proportional"));
}

TEST_F(WidgetsTest, UnknownClassGetsPlaceholderNamingTheClassInEditMode) {
    // Added to the scheme directly, not through createObject, so objectChanged is what makes its
    // widget.
    SchemeObject* o = scheme.addObject(SchemeObject(QStringLiteral("TSomethingNew"), QStringLiteral("x1")));
    o->setWidth(120);
    o->setHeight(40);
    form->objectChanged(o);
    auto* w = dynamic_cast<PlaceholderView*>(form->widgetFor(o));
    ASSERT_NE(w, nullptr);
    // The class name is written in edit mode and goes away in run mode.
    EXPECT_GT(inkWidth(w->grab().toImage()), 30);
    form->setRunMode(true);
    EXPECT_EQ(inkWidth(w->grab().toImage()), 0);
}

// A changed model value shows after the change is reported: each case checks
// what the widget draws or holds for the new value.
TEST_F(WidgetsTest, ValueTextBarAndTwoStatePictureRepaintFromTheModel) {
    form->setRunMode(true);
    SchemeObject* text = form->createObject(133, 0, 0);
    SchemeObject* bar = form->createObject(172, 100, 0);
    SchemeObject* cyl = form->createObject(131, 0, 200);
    SchemeObject* pic = form->createObject(141, 200, 0);
    SchemeObject* alarmList = form->createObject(191, 0, 300);
    QImage on(20, 20, QImage::Format_RGB32), off(20, 20, QImage::Format_RGB32);
    on.fill(Qt::red);
    off.fill(Qt::green);
    pic->setPicture(u"PicOn", on);
    pic->setPicture(u"PicOFF", off);
    pic->setBoolean(u"Transparent", false);
    // The colour of the widget's middle pixel, which a filled picture covers.
    auto centre = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); };

    struct Case {
        const char* what;
        SchemeObject* object;
        std::function<void()> change;
        std::function<void(QWidget*)> check;
    };
    const Case cases[] = {
        {"caption", text, [&] { text->setCaption(QStringLiteral("42.50")); },
         [&](QWidget* w) {
             // The drawn ink is as wide as the font's box for "42.50", within 2 pixels.
             EXPECT_NEAR(inkWidth(w->grab().toImage()), w->fontMetrics().boundingRect("42.50").width(), 2);
         }},
        {"background", text, [&] { text->setColorValue(rgbColor(255, 0, 0)); },
         [&](QWidget* w) { EXPECT_EQ(w->grab().toImage().pixelColor(2, 2), QColor(255, 0, 0)); }},
        {"bar level", bar, [&] { bar->setReal(u"Value", 75); },
         [&](QWidget* w) {
             // The track's column: filled (green) for three quarters, empty (grey) above.
             const QImage img = w->grab().toImage();
             // Column 8 is assumed to lie inside the track, where the filled and empty colours are
             // exact.
             const int filled = pixelsInColumn(img, 8, QColor(0, 170, 0));
             const int empty = pixelsInColumn(img, 8, QColor(230, 230, 230));
             ASSERT_GT(filled + empty, 20);
             // For example, 60 filled and 20 empty pixels give 0.75.
             EXPECT_NEAR(double(filled) / (filled + empty), 0.75, 0.04) << filled << " " << empty;
         }},
        {"cylinder", cyl, [&] { cyl->setPosition(60); },
         [&](QWidget* w) {
             auto* c = dynamic_cast<TProgressCyl*>(w);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->position(), 60);
             EXPECT_EQ(c->percent(), 60);
         }},
        {"on", pic, [&] { pic->setShownPicture(SchemeObject::ShownPicture::On); },
         [&](QWidget* w) { EXPECT_EQ(centre(w), QColor(Qt::red)); }},
        {"off", pic, [&] { pic->setShownPicture(SchemeObject::ShownPicture::Off); },
         [&](QWidget* w) { EXPECT_EQ(centre(w), QColor(Qt::green)); }},
        {"placeholder", pic, [&] { pic->setShownPicture(SchemeObject::ShownPicture::Placeholder); },
         [&](QWidget* w) { EXPECT_EQ(dynamic_cast<TimageVS*>(w)->shownPicture(), placeholderPicture()); }},
        {"held alarm greyed", alarmList,
         [&] {
             alarmList->setStrings(u"Items.Strings", {QStringLiteral("current"), QStringLiteral("cleared")});
             alarmList->setDimmedItems({1});
         },
         [&](QWidget* w) {
             auto* list = dynamic_cast<TAlarmListBox*>(w);
             ASSERT_NE(list, nullptr);
             ASSERT_EQ(list->count(), 2);
             EXPECT_EQ(list->item(0)->foreground().style(), Qt::NoBrush);
             EXPECT_EQ(list->item(1)->foreground().color(), QColor(Qt::gray));
         }},
    };
    // The cases share objects and run in order, so each change starts from the state the case
    // before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The widget takes a model change only once objectChanged reports it.
        form->objectChanged(c.object);
        c.check(form->widgetFor(c.object));
    }
}

TEST_F(WidgetsTest, InstrumentsHonourTheirRange) {
    // The range is set to 100..200 before the first grab, so "empty" is drawn at the range's
    // start.
    SchemeObject* o = form->createObject(173, 0, 0); // horizontal bar
    auto* w = dynamic_cast<InstrumentView*>(form->widgetFor(o));
    o->setReal(u"SignalSettings.ValueFrom", 100);
    o->setReal(u"SignalSettings.ValueTo", 200);
    o->setReal(u"Value", 100);
    form->objectChanged(o);
    const QImage empty = w->grab().toImage();
    o->setReal(u"Value", 50); // below the range: drawn as the range's start
    form->objectChanged(o);
    // Only the top half is compared.
    EXPECT_EQ(w->grab().toImage().copy(0, 0, w->width(), w->height() / 2),
              empty.copy(0, 0, w->width(), w->height() / 2));
    o->setReal(u"Value", 200);
    form->objectChanged(o);
    // At the range's end the track is filled (green) from end to end, no grey left.
    const QImage full = w->grab().toImage();
    EXPECT_EQ(pixelsInRow(empty, 8, QColor(0, 170, 0)), 0);
    EXPECT_GT(pixelsInRow(empty, 8, QColor(230, 230, 230)), 20);
    EXPECT_GT(pixelsInRow(full, 8, QColor(0, 170, 0)), 20);
    EXPECT_EQ(pixelsInRow(full, 8, QColor(230, 230, 230)), 0);
}

// ---------------------------------------------------------------- TPTrackBarVs

struct TrackBarTest : WidgetsTest {
    // Its starting range is 0..10: a position of 15 becomes 10.
    SchemeObject* object = form->createObject(150, 0, 0);
    TPTrackBarVs* bar = dynamic_cast<TPTrackBarVs*>(form->widgetFor(object));
};

TEST_F(TrackBarTest, PositionStaysInRangeAndIsStored) {
    bar->setPosition(15);
    // The clamped value is also stored into the object.
    EXPECT_EQ(bar->position(), 10);
    EXPECT_EQ(object->position(), 10);
    bar->setMax(5);
    EXPECT_EQ(bar->position(), 5);
    EXPECT_EQ(object->integer(u"Max"), 5);
    // Raising Min above Max and lowering Max below Min both end on the other bound rather than
    // swapping them.
    bar->setMin(8); // above Max: lowered to Max
    EXPECT_EQ(bar->min(), 5);
    bar->setMin(0);
    bar->setMax(-3); // below Min: raised to Min
    EXPECT_EQ(bar->max(), 0);
    EXPECT_EQ(bar->position(), 0);
}

TEST_F(TrackBarTest, ValuesOfADamagedFileStayUsable) {
    const qint64 huge = std::numeric_limits<qint64>::max();
    object->setInteger(u"Min", -huge);
    object->setInteger(u"Max", huge);
    object->setInteger(u"Position", huge);
    object->setInteger(u"LineSize", huge);
    object->setInteger(u"Padding", huge);
    object->setInteger(u"Thickness", -huge);
    object->setInteger(u"Width", huge);
    object->setInteger(u"Left", -huge);
    form->objectChanged(object);
    // Size and position are capped, at width 20000 and left -100000.
    EXPECT_EQ(bar->width(), 20000);
    EXPECT_EQ(bar->x(), -100000);
    EXPECT_LT(bar->min(), 0);
    EXPECT_GT(bar->max(), 0);
    EXPECT_EQ(bar->position(), bar->max());
    sendKey(bar, Qt::Key_Left);
    // The huge line size is cut to 1000000000, and a step left from Max stays inside the range.
    EXPECT_EQ(bar->position(), bar->max() - 1000000000); // one line, no wrap-around
    sendKey(bar, Qt::Key_Right);
    // The second step right would pass Max and is held there.
    sendKey(bar, Qt::Key_Right);
    EXPECT_EQ(bar->position(), bar->max());
    // A point before the track maps to Min even with this range.
    EXPECT_EQ(bar->positionAt(QPoint(5, 5)), bar->min());
    bar->grab();
}

TEST_F(TrackBarTest, KeysMoveByLineAndPageBothWays) {
    struct Case {
        bool vertical;
        int key;
        int from;
        int expected;
    };
    // Left always steps down one and Right up one. Up, Down, PageUp and PageDown reverse with the
    // orientation, PageUp moving two down when horizontal and two up when vertical, and Home and
    // End swap ends. Steps clamp at the ends: Right from 10 stays 10, and PageUp from 1 gives 0.
    const Case cases[] = {
        {false, Qt::Key_PageUp, 5, 3},  {false, Qt::Key_PageDown, 5, 7}, {false, Qt::Key_End, 5, 10},
        {false, Qt::Key_Home, 5, 0},    {false, Qt::Key_Left, 5, 4},     {false, Qt::Key_Up, 5, 4},
        {false, Qt::Key_Right, 5, 6},   {false, Qt::Key_Down, 5, 6},     {true, Qt::Key_PageUp, 5, 7},
        {true, Qt::Key_PageDown, 5, 3}, {true, Qt::Key_End, 5, 0},       {true, Qt::Key_Home, 5, 10},
        {true, Qt::Key_Left, 5, 4},     {true, Qt::Key_Up, 5, 6},        {true, Qt::Key_Right, 5, 6},
        {true, Qt::Key_Down, 5, 4},     {false, Qt::Key_Right, 10, 10},  {false, Qt::Key_PageUp, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " key " << c.key);
        object->setIdent(u"Orientation",
                         c.vertical ? QStringLiteral("trVertical") : QStringLiteral("trHorizontal"));
        // Reloads the bar from the object so the new orientation takes effect.
        bar->refresh();
        bar->setPosition(c.from);
        // Made after setPosition, so only the key's signals are counted; one begin and one end
        // come even when the position is clamped in place.
        Spy begin(bar, &TPTrackBarVs::beginChange), end(bar, &TPTrackBarVs::endChange);
        sendKey(bar, c.key);
        EXPECT_EQ(bar->position(), c.expected);
        EXPECT_EQ(begin.count(), 1);
        EXPECT_EQ(end.count(), 1);
    }
    Spy begin(bar, &TPTrackBarVs::beginChange);
    sendKey(bar, Qt::Key_A); // other keys are not the slider's
    EXPECT_EQ(begin.count(), 0);
}

TEST_F(TrackBarTest, MouseMapsThroughTheTrackBetweenThePaddings) {
    form->setRunMode(true);
    object->setInteger(u"Max", 100);
    form->objectChanged(object);
    // With padding 10 and a usable length of 200 for 100 steps, x = 110 gives (110 - 10) / 2 = 50.
    // x = 111 gives 50.5, rounded to 50, and x = 113 gives 51.5, rounded to 52.
    bar->resize(220, 30); // usable length 200 with padding 10: two pixels a step
    EXPECT_EQ(bar->positionAt(QPoint(10, 15)), 0);
    EXPECT_EQ(bar->positionAt(QPoint(110, 15)), 50);
    EXPECT_EQ(bar->positionAt(QPoint(111, 15)), 50); // halves round to even
    EXPECT_EQ(bar->positionAt(QPoint(113, 15)), 52);
    EXPECT_EQ(bar->positionAt(QPoint(0, 15)), 0); // before the track: clamped
    EXPECT_EQ(bar->positionAt(QPoint(219, 15)), 100);

    Spy begin(bar, &TPTrackBarVs::beginChange), changed(bar, &TPTrackBarVs::changed),
        end(bar, &TPTrackBarVs::endChange), reported(form.get(), &TForm1::objectValueChanged);
    // The press starts a change at (60 - 10) / 2 = 25 and the move gives 75. After the release,
    // moves are ignored.
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(60, 15));
    EXPECT_EQ(bar->position(), 25);
    sendMouse(bar, QEvent::MouseMove, QPoint(160, 15));
    EXPECT_EQ(bar->position(), 75);
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(160, 15));
    sendMouse(bar, QEvent::MouseMove, QPoint(30, 15)); // no longer tracking
    EXPECT_EQ(bar->position(), 75);
    EXPECT_EQ(begin.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(end.count(), 1);
    // Both operator positions are reported to the form, while the drag brackets them with a single
    // begin and end.
    EXPECT_EQ(reported.count(), 2);
    EXPECT_EQ(object->position(), 75);

    // Vertical: the top end is Max.
    object->setIdent(u"Orientation", QStringLiteral("trVertical"));
    form->objectChanged(object);
    bar->resize(30, 220);
    // Vertical: y = 10 is the top of the track and maps to Max 100; y = 210 maps to 0.
    EXPECT_EQ(bar->positionAt(QPoint(15, 10)), 100);
    EXPECT_EQ(bar->positionAt(QPoint(15, 210)), 0);
    // An empty range maps everything to Min instead of dividing by zero.
    bar->setMax(0);
    EXPECT_EQ(bar->positionAt(QPoint(15, 50)), 0);
}

TEST_F(TrackBarTest, ADisplayedValueIsNotReportedAsTheOperators) {
    form->setRunMode(true);
    Spy changed(bar, &TPTrackBarVs::changed), reported(form.get(), &TForm1::objectValueChanged);
    object->setPosition(7);
    form->objectChanged(object);
    EXPECT_EQ(bar->position(), 7);
    bar->setPosition(3); // program changes fire OnChange ...
    // One change comes from loading position 7 and one from setPosition(3).
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(reported.count(), 0); // ... but is not an operator's value
}

// ---------------------------------------------------------------- TProgressCyl

TEST_F(WidgetsTest, CylinderShowsPercentAndTellsTheEndOnce) {
    SchemeObject* o = form->createObject(131, 0, 0);
    auto* cyl = dynamic_cast<TProgressCyl*>(form->widgetFor(o));
    Spy done(cyl, &TProgressCyl::progressDone);
    cyl->setMax(200);
    cyl->setPosition(50);
    // 50 on a 0..200 range shows 25%.
    EXPECT_EQ(cyl->shownText(), QStringLiteral("25%"));
    cyl->setPosition(200);
    // Already at Max, so no second done signal follows.
    cyl->setPosition(250); // clamped: nothing new to show
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(cyl->shownText(), QStringLiteral("100%"));
    o->setString(u"TextDone", u8("Готово"));
    form->objectChanged(o);
    // At the end, a set "TextDone" is shown instead of the percentage, without another done
    // signal.
    EXPECT_EQ(cyl->shownText(), u8("Готово"));
    EXPECT_EQ(done.count(), 1);

    // A Min equal to Max becomes Max - 1, a Min above Max is ignored, and a Max equal to Min
    // becomes Min + 1.
    cyl->setMin(200); // equal to Max: one below
    EXPECT_EQ(cyl->min(), 199);
    cyl->setMin(300); // above Max: ignored
    EXPECT_EQ(cyl->min(), 199);
    cyl->setMax(199); // equal to Min: one above
    EXPECT_EQ(cyl->max(), 200);
    o->setBoolean(u"ShowText", false);
    form->objectChanged(o);
    EXPECT_TRUE(cyl->shownText().isEmpty());
}

TEST_F(WidgetsTest, CylinderTextEffectsAreDrawn) {
    SchemeObject* o = form->createObject(131, 0, 0);
    auto* cyl = dynamic_cast<TProgressCyl*>(form->widgetFor(o));
    o->setInteger(u"Width", 200);
    o->setInteger(u"Height", 60);
    o->setInteger(u"Font.Color", 0xC800C8);       // (200, 0, 200)
    o->setInteger(u"FontShadowColor", 0x00FF00);  // (0, 255, 0)
    o->setInteger(u"Font.Height", -28);
    cyl->setPosition(50);
    // The box of the pixels of exactly one colour.
    auto box = [](const QImage& img, QColor c) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c) r |= QRect(x, y, 1, 1);
        return r;
    };
    // The inverse colour is 255 minus each channel of the text colour: 255 - 200 = 55 and 255 - 0
    // = 255.
    const QColor text(200, 0, 200), shadow(0, 255, 0), inverse(55, 255, 55);
    // Sets the effect, lets the widget reload, and grabs the result in RGB32 so colours compare
    // exactly.
    auto look = [&](const char* effect) {
        o->setIdent(u"FontEffect", QString::fromLatin1(effect));
        form->objectChanged(o);
        return cyl->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage none = look("feNone");
    const QRect textBox = box(none, text);
    ASSERT_FALSE(textBox.isEmpty());
    EXPECT_TRUE(box(none, shadow).isEmpty());
    EXPECT_TRUE(box(none, inverse).isEmpty());
    // A shadow is the text again, one pixel up-left or down-right, under it:
    // what shows of it lies on that side of the text (glyph edges are
    // smoothed, so the sides are compared by the centres of the pure pixels).
    auto centre = [](const QImage& img, QColor c) {
        QPointF sum;
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c) {
                    sum += QPointF(x, y);
                    ++n;
                }
        return n ? sum / n : QPointF(-1, -1);
    };
    const QPointF t = centre(none, text);
    const QImage topLeft = look("feShadowTopLeft"), bottomRight = look("feShadowBottomRight");
    const QPointF tl = centre(topLeft, shadow), br = centre(bottomRight, shadow);
    EXPECT_LT(tl.x(), t.x());
    EXPECT_LT(tl.y(), t.y());
    EXPECT_GT(br.x(), t.x());
    EXPECT_GT(br.y(), t.y());
    // Inverted: over the bar the text takes the inverse colour, beside it its own.
    const QImage inv = look("feInvert");
    EXPECT_FALSE(box(inv, inverse).isEmpty());
    EXPECT_FALSE(box(inv, text).isEmpty());
    // Inverse pixels appear only over the filled bar and plain text pixels only beside it, so
    // their boxes do not meet.
    EXPECT_FALSE(box(inv, inverse).intersects(box(inv, text)));
}

// ---------------------------------------------------------------- TOrImage

TEST_F(WidgetsTest, OrImageClampsAndExcludes) {
    SchemeObject* o = form->createObject(123, 0, 0);
    QImage src(8, 6, QImage::Format_RGB32);
    src.fill(QColor(100, 150, 200));
    o->setPicture(u"Picture", src);
    auto* w = dynamic_cast<TOrImage*>(form->widgetFor(o));
    form->objectChanged(o);
    // Each setter returns the clamped value and stores it in the object.
    EXPECT_EQ(w->setEffect(u"PicBrightness", 300), 255);
    EXPECT_EQ(o->integer(u"PicBrightness"), 255);
    EXPECT_EQ(w->setEffect(u"PicBrightness", -300), -255);
    EXPECT_EQ(w->setEffect(u"PicGaussianBlur", 80), 50);
    EXPECT_EQ(w->setEffect(u"PicSplitlight", 11), 10);
    // The picture is 8 x 6, so the mosaic is capped at 8.
    EXPECT_EQ(w->setEffect(u"PicMosaic", 100), 8); // at most the picture's larger side
    // Setting the mosaic cleared the blur set just before it.
    EXPECT_EQ(o->integer(u"PicGaussianBlur"), 0);  // neighbourhood effects exclude each other
    // Setting solarize clears the posterize set just before it.
    w->setEffect(u"PicPosterize", 64);
    w->setEffect(u"PicSolorize", 100);
    EXPECT_EQ(o->integer(u"PicPosterize"), 0);
    EXPECT_EQ(o->integer(u"PicSolorize"), 100);
}

TEST(OrImageEffects, PerPixelStage) {
    auto one = [](QColor c, OrImageSettings e) {
        QImage img(1, 1, QImage::Format_RGB32);
        img.fill(c);
        return applyOrImageEffects(img, e).pixelColor(0, 0);
    };
    OrImageSettings e;
    e.brightness = 10;
    // 250 + 10 is capped at 255.
    EXPECT_EQ(one(QColor(100, 250, 0), e), QColor(110, 255, 10));
    e = {};
    e.invert = true;
    EXPECT_EQ(one(QColor(100, 250, 0), e), QColor(155, 5, 255));
    e = {};
    e.grayScale = true; // 0.3 r + 0.59 g + 0.11 b
    // 0.3 * 100 + 0.59 * 200 + 0.11 * 50 = 153.5, which becomes 154.
    EXPECT_EQ(one(QColor(100, 200, 50), e), QColor(154, 154, 154));
    e = {};
    e.posterize = 64;
    // Each channel goes to the nearest multiple of 64: 100 / 64 = 1.56 gives 128, 200 / 64 = 3.1
    // gives 192, and 31 / 64 = 0.48 gives 0.
    EXPECT_EQ(one(QColor(100, 200, 31), e), QColor(128, 192, 0));
    e = {};
    e.solarize = 100; // mean above 155: each channel inverted
    EXPECT_EQ(one(QColor(200, 200, 200), e), QColor(55, 55, 55));
    EXPECT_EQ(one(QColor(100, 100, 100), e), QColor(100, 100, 100));
    e = {};
    e.contrast = 255; // |127 - c| pushed away from the middle
    // 27 and 227 are 100 from the middle and are pushed to the ends, while 127 stays.
    EXPECT_EQ(one(QColor(27, 227, 127), e), QColor(0, 255, 127));
    e = {};
    e.saturation = 255; // twice the distance from the mean
    // The mean is 100 and the distances are -10, 0 and 10, doubled to -20, 0 and 20.
    EXPECT_EQ(one(QColor(90, 100, 110), e), QColor(80, 100, 120));
    e = {};
    e.splitLight = 1;
    // 0 and 255 stay where they are, while the middle value 128 is raised to 181.
    EXPECT_EQ(one(QColor(0, 255, 128), e), QColor(0, 255, 181));
}

} // namespace
