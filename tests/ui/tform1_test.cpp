// The scheme window: creation menus and placing, the canvas layer, moving
// objects in edit mode only, hit tests and snapshots.
#include "model/schemes/objectkinds.h"
#include "model/variabletable.h"
#include "ui/snapshot.h"
#include "ui/tform1.h"
#include "ui/widgets/objectwidget.h"
#include "uitest.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::app;
using kordan::uitest::AppGuard;
using kordan::uitest::sendMouse;
using kordan::uitest::u8;

namespace {

// Press and release at the same point with no move between them, so the pair never reads as a
// drag.
void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, at, button);
    sendMouse(w, QEvent::MouseButtonRelease, at, button);
}

// The canvas is sized to match the image, so pixel reads are in canvas coordinates. The image is
// not filled beforehand, so every pixel checked must be painted by paintCanvas.
QImage canvasImage(TForm1& form) {
    form.canvas()->resize(400, 300);
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    form.paintCanvas(p, img.rect());
    return img;
}

// Members are built in declaration order, so form is created after the scheme and tool it is given
// and destroyed before them. The constructor body runs after all members exist.
struct FormTest : ::testing::Test {
    AppGuard guard;
    FormTest() {
        app();
        form->resize(640, 480);
    }
    Scheme scheme;
    CreationTool tool;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(scheme, nullptr, tool);
};

// Each action's data holds a kind code, and each code must resolve through objectKind.
TEST_F(FormTest, CreationMenusOfferEveryKindAndHideTheHiddenOnes) {
    QWidget owner;
    const CreationMenus menus = createCreationMenus(&owner, tool);
    EXPECT_EQ(menus.create->title(), QStringLiteral("Создать"));
    EXPECT_EQ(menus.objects->title(), QStringLiteral("Объекты"));
    EXPECT_EQ(menus.moreObjects->title(), QStringLiteral("Ещё объекты"));
    std::set<int> offered;
    for (QMenu* m : {menus.create, menus.objects, menus.moreObjects})
        for (QAction* a : m->actions()) {
            const int code = a->data().toInt();
            const ObjectKind* k = objectKind(code);
            ASSERT_NE(k, nullptr) << a->text().toStdString();
            EXPECT_EQ(a->isVisible(), !k->hidden) << code;
            offered.insert(code);
        }
    // offered is a set, so each kind with a group must appear in at least one menu, and a kind
    // without a group in none.
    for (const ObjectKind& k : objectKinds())
        EXPECT_EQ(offered.count(k.code), k.group ? 1u : 0u) << k.code;
    // The moving trend is in two menus under two names.
    QStringList trendNames;
    for (QMenu* m : {menus.create, menus.moreObjects})
        for (QAction* a : m->actions())
            if (a->data().toInt() == 126) trendNames << a->text();
    EXPECT_EQ(trendNames,
              (QStringList{QStringLiteral("Движущийся тренд"), QStringLiteral("Тренд с таймером")}));
    // Hidden ones still work when triggered.
    for (QAction* a : menus.objects->actions())
        if (a->data().toInt() == 170) a->trigger();
    EXPECT_EQ(tool.kind(), 170);
    EXPECT_EQ(tool.variant(), 1);
}

TEST_F(FormTest, APressPlacesTheChosenKindOnceAtTheUnscaledPoint) {
    std::vector<std::pair<SchemeObject*, int>> created;
    QObject::connect(form.get(), &TForm1::objectCreated,
                     [&](SchemeObject* o, int kind) { created.emplace_back(o, kind); });
    int canvasPresses = 0;
    QObject::connect(form.get(), &TForm1::canvasPressed,
                     [&](const QPoint&, Qt::MouseButton) { ++canvasPresses; });
    // At zoom 200, canvas point (201, 100) maps to scheme point (100.5, 50), which rounds to (100,
    // 50).
    form->setZoomText(QStringLiteral("200"));
    tool.set(133);
    // The right button also places an object, and that press is not reported as canvasPressed.
    click(form->canvas(), QPoint(201, 100), Qt::RightButton);
    click(form->canvas(), QPoint(300, 300)); // the tool was used up: only a press
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].second, 133);
    SchemeObject* o = created[0].first;
    EXPECT_EQ(o->className(), QStringLiteral("TStaticTextVs"));
    EXPECT_EQ(QPoint(o->left(), o->top()), QPoint(100, 50)); // 100.5 rounds to even
    EXPECT_EQ(form->widgetFor(o)->pos(), QPoint(100, 50));   // objects are not scaled
    EXPECT_FALSE(tool.isSet());
    EXPECT_EQ(canvasPresses, 1);
    EXPECT_EQ(scheme.objectCount(), 1);

    // Run mode ignores creation tools.
    tool.set(105);
    // The form in run mode ignores the armed tool, so the click creates nothing.
    form->setRunMode(true);
    click(form->canvas(), QPoint(10, 10));
    EXPECT_EQ(scheme.objectCount(), 1);
    // Switching the tool to run mode clears it, and later calls to set are ignored.
    tool.setRunMode(true);
    EXPECT_FALSE(tool.isSet());
    tool.set(105);
    EXPECT_FALSE(tool.isSet());
}

TEST_F(FormTest, ATakenNameLeavesTheNewObjectUnnamed) {
    SchemeObject* first = form->createObject(105, 0, 0, QStringLiteral("bt1"));
    // The duplicate name is dropped, but the object is still created, so the scheme holds two.
    SchemeObject* second = form->createObject(105, 10, 10, QStringLiteral("bt1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("bt1"));
    EXPECT_TRUE(second->name().isEmpty());
    EXPECT_EQ(scheme.objectCount(), 2);
}

TEST_F(FormTest, ZoomBoxText) {
    struct Case {
        const char* text;
        int zoom;
    };
    // Empty, non-numeric, zero, negative, partly numeric and overflowing text all give 100. Text
    // above 10000 is capped at 10000.
    for (const Case& c : {Case{"", 100}, Case{"abc", 100}, Case{"150", 150}, Case{"0", 100}, Case{"-5", 100},
                          Case{"12a", 100}, Case{"99999999999", 100}, Case{"20000", 10000}})
        EXPECT_EQ(TForm1::zoomFromText(QString::fromLatin1(c.text)), c.zoom) << c.text;
    // The canvas reads its zoom from the provider when painting. Unreadable text "abc" sets
    // scheme.zoom back from 300 to 100.
    form->setZoomProvider([] { return QStringLiteral("abc"); });
    scheme.zoom = 300;
    canvasImage(*form);
    EXPECT_EQ(scheme.zoom, 100);
}

TEST_F(FormTest, CanvasLayerColourGridAndPictureAtEveryZoom) {
    scheme.backgroundColor = rgbColor(10, 20, 30);
    scheme.gridVisible = true;
    const QColor grid = colorToQColor(Scheme::kGridColor);
    for (const char* zoom : {"100", "250"}) {
        form->setZoomText(QString::fromLatin1(zoom));
        const QImage img = canvasImage(*form);
        // (41, 5) lies beside the grid column at x 40, so it shows the background colour.
        EXPECT_EQ(img.pixelColor(41, 5), QColor(10, 20, 30)) << zoom;
        auto dotsAt = [&](int x) {
            int n = 0;
            for (int y = 0; y < 20; ++y)
                n += img.pixelColor(x, y) == grid;
            return n;
        };
        // Grid columns stay 40 screen pixels apart at both zooms, so the grid is not scaled.
        for (int x : {40, 80, 360}) {                    // every 40 screen pixels
            // Dotted means between 6 and 19 of the first 20 pixels in a column carry the grid
            // colour.
            EXPECT_GT(dotsAt(x), 5) << zoom << " " << x; // dotted
            EXPECT_LT(dotsAt(x), 20) << zoom << " " << x;
        }
        EXPECT_EQ(dotsAt(60), 0) << zoom;
    }
    // The background picture is stretched by the zoom.
    QImage bg(10, 10, QImage::Format_RGB32);
    bg.fill(Qt::magenta);
    scheme.background = encodePictureFile(bg, PictureFormat::Bitmap);
    scheme.hasBackground = true;
    scheme.gridVisible = false;
    // At zoom 300 the 10 by 10 picture covers 30 by 30 pixels: (29, 29) is inside it and (31, 31)
    // is outside.
    form->setZoomText(QStringLiteral("300"));
    const QImage img = canvasImage(*form);
    EXPECT_EQ(img.pixelColor(29, 29), QColor(Qt::magenta));
    EXPECT_EQ(img.pixelColor(31, 31), QColor(10, 20, 30));
}

TEST_F(FormTest, DrawnElementsAndLinesOfOlderSchemes) {
    scheme.backgroundColor = rgbColor(255, 255, 255);
    DrawnElement lamp; // kind 1: a filled ellipse in its colour
    lamp.kind = 1;
    lamp.colourCode = 1;
    lamp.x1 = 10, lamp.y1 = 10, lamp.x2 = 50, lamp.y2 = 50;
    DrawnElement broken; // kind 4 in a state that is neither: a red cross
    broken.kind = 4;
    broken.pictureNumber = 1;
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    broken.onPicture = broken.offPicture = encodePictureFile(pic, PictureFormat::Bitmap);
    broken.state = 2;
    broken.x1 = 100, broken.y1 = 10, broken.x2 = 140, broken.y2 = 50;
    DrawnElement on = broken; // the "on" picture stretched over its rectangle
    on.state = 1;
    on.x1 = 200, on.x2 = 240;
    // Elements are numbered from 1 in this order, so broken is element 2.
    scheme.elements = {lamp, broken, on};
    DrawnLine line;
    line.xa = 10, line.ya = 100, line.xb = 100, line.yb = 150, line.xc = 100, line.yd = 150, line.xe = 100,
    line.yf = 150;
    scheme.lines = {line};
    form->redraw();
    const QImage img = canvasImage(*form);
    // The centre of the lamp's rectangle shows its colour code 1 as (20, 235, 20).
    EXPECT_EQ(img.pixelColor(30, 30), QColor(20, 235, 20));
    // (120, 30) is the centre of broken's rectangle, where both diagonals of the cross meet. (120,
    // 15) lies off both diagonals and keeps the white background.
    EXPECT_EQ(img.pixelColor(120, 30), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(120, 15), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(220, 30), QColor(Qt::blue));
    // The black pixels at (50, 100) and (100, 125) put the first segment along y 100 and the
    // second along x 100.
    EXPECT_EQ(img.pixelColor(50, 100), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(100, 125), QColor(Qt::black));

    EXPECT_EQ(form->elementAt(QPoint(120, 20)), 2);
    EXPECT_EQ(form->elementAt(QPoint(170, 20)), 0);
    int segment = 0;
    // Points 4 pixels off a segment still hit it and report its segment number from 1. At 6 pixels
    // off, lineAt returns 0.
    EXPECT_EQ(form->lineAt(QPoint(50, 104), &segment), 1);
    EXPECT_EQ(segment, 1);
    EXPECT_EQ(form->lineAt(QPoint(104, 130), &segment), 1);
    EXPECT_EQ(segment, 2);
    EXPECT_EQ(form->lineAt(QPoint(50, 106)), 0);
    // The content reaches at least the right edge of the "on" element at x 240.
    EXPECT_GE(form->contentSize().width(), 241);
}

// A stray coordinate does not blow the canvas (and a snapshot) up to its
// largest size: what lies beyond it is left off and named, and a Left near
// the integer limit does not wrap round when its Width is added.
TEST_F(FormTest, FarOutItemsAreLeftOffTheCanvas) {
    form->createObject(105, 100, 50, QStringLiteral("bt1")); // 75 x 25
    form->createObject(105, 19000, 10, QStringLiteral("far"));
    SchemeObject edge(QStringLiteral("TButton"), QStringLiteral("edge"));
    edge.setLeft(2147483600);
    edge.setTop(5);
    edge.setWidth(100);
    edge.setHeight(20);
    scheme.addObject(std::move(edge));
    DrawnElement unused; // not drawn, so it takes no room
    unused.used = false;
    unused.x2 = 30000;
    unused.y2 = 30000;
    DrawnElement element;
    element.used = true;
    element.x1 = 10;
    element.x2 = 12000;
    element.y2 = 40;
    scheme.elements = {unused, element};
    form->rebuildObjects();
    // Only bt1 counts: 100 + 75 by 50 + 25 gives 175 by 75.
    EXPECT_EQ(form->contentSize(), QSize(175, 75));
    // far lies beyond the limit. edge's Left plus Width, 2147483700, is past the int maximum but
    // is still left off rather than wrapping. The used element is named by its number from 1, and
    // the unused one is skipped.
    EXPECT_EQ(form->outsideCanvas(), (QStringList{"far", "edge", u8("элемент 2")}));
    // The snapshot keeps a 320 by 240 size instead of growing toward the far-out items.
    EXPECT_EQ(renderForm(*form).size(), QSize(320, 240));
}

TEST_F(FormTest, VariableLabelsArePickedByTheirRectangles) {
    VariableTable vars;
    Tx2 a;
    a.Perem = QStringLiteral("A");
    a.Left = 10, a.Top = 10, a.Right = 60, a.Bottom = 25;
    Tx2 b;
    b.Perem = QStringLiteral("B"); // a label without a rectangle
    vars.append(b);
    // B comes first, so A is label 2.
    vars.append(a);
    form->setVariableTable(&vars);
    // (30, 20) lies inside A's rectangle from (10, 10) to (60, 25). B has no rectangle, and (0, 0)
    // finds nothing.
    EXPECT_EQ(form->variableLabelAt(QPoint(30, 20)), 2);
    EXPECT_EQ(form->variableLabelAt(QPoint(0, 0)), 0);
    EXPECT_EQ(form->variableLabelAt(QPoint(70, 20)), 0);
}

TEST_F(FormTest, ObjectsMoveByDraggingInEditModeOnly) {
    SchemeObject* o = form->createObject(133, 20, 30);
    QWidget* w = form->widgetFor(o);
    form->show();
    std::vector<SchemeObject*> moved;
    QObject::connect(form.get(), &TForm1::objectMoved, [&](SchemeObject* m) { moved.push_back(m); });
    // The pointer's screen positions stay where they are while the object moves under it.
    auto drag = [&](QPoint by) {
        // The start point is fixed in global coordinates, and each event's local position is
        // mapped when the event is sent.
        const QPoint start = w->mapToGlobal(QPoint(5, 5));
        auto send = [&](QEvent::Type type, QPoint global) {
            // Moves carry no button of their own but hold the left button. The release holds none.
            QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, start);
        send(QEvent::MouseMove, start + by);
        send(QEvent::MouseButtonRelease, start + by);
    };
    drag(QPoint(40, 25));
    // Moving by (40, 25) from (20, 30) gives (60, 55) for both the widget and the object.
    EXPECT_EQ(w->pos(), QPoint(60, 55));
    EXPECT_EQ(QPoint(o->left(), o->top()), QPoint(60, 55));
    // The tag packs the position as top × 65535 + left: 55 × 65535 + 60 = 3604485.
    EXPECT_EQ(o->tag(), 55 * 65535 + 60);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], o);

    int clicks = 0;
    QObject::connect(form.get(), &TForm1::objectClicked, [&](SchemeObject*) { ++clicks; });
    form->setRunMode(true);
    // In run mode the same drag moves nothing and reports no move, but a click is reported as
    // objectClicked.
    drag(QPoint(40, 25));
    EXPECT_EQ(w->pos(), QPoint(60, 55));
    EXPECT_EQ(o->left(), 60);
    EXPECT_EQ(moved.size(), 1u);
    click(w, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormTest, RemovingAndRebuildingObjects) {
    SchemeObject* a = form->createObject(105, 0, 0);
    form->createObject(133, 0, 50);
    form->removeObject(a);
    EXPECT_EQ(scheme.objectCount(), 1);
    // Only the remaining object's widget is left as a direct child of the canvas.
    EXPECT_EQ(form->canvas()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // A pasted object gets its widget when it is reported.
    SchemeObject* pasted = scheme.addObject(createObject(187, 5, 5, QStringLiteral("vsLED1")));
    form->objectChanged(pasted);
    ASSERT_NE(form->objectWidget(pasted), nullptr);
    scheme.clearObjects();
    // rebuildObjects removes the widgets of objects the scheme no longer holds.
    form->rebuildObjects();
    EXPECT_TRUE(form->canvas()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(FormTest, CaptionIsTheSchemeName) {
    scheme.name = QStringLiteral("Панель 7");
    form->updateCaption();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Панель 7"));
}

TEST(Snapshot, WritesAPictureOfTheSchemeWithItsObjects) {
    app();
    QTemporaryDir dir;
    Scheme scheme;
    scheme.backgroundColor = rgbColor(200, 220, 255);
    {
        TForm1 form(scheme);
        form.createObject(133, 400, 300);
        form.createObject(172, 10, 10)->setReal(u"Value", 40);
    }
    const QString path = dir.filePath(QStringLiteral("scheme.png"));
    QString error;
    ASSERT_TRUE(snapshotScheme(scheme, path, &error)) << error.toStdString();
    QImage img;
    ASSERT_TRUE(img.load(path, "PNG"));
    // The picture reaches at least to (465, 320), past the object placed at (400, 300).
    EXPECT_GE(img.width(), 465);
    EXPECT_GE(img.height(), 320);
    EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), QColor(200, 220, 255));
    EXPECT_NE(img.pixelColor(420, 310), QColor(200, 220, 255)); // the value text is there

    // The directory "missing" does not exist, so writing fails and the error text is filled in.
    EXPECT_FALSE(snapshotScheme(scheme, dir.filePath(QStringLiteral("missing/x.png")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
