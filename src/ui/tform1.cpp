/*
 * Shows one scheme as a scroll area whose inner SchemeCanvas paints the canvas layer through
 * paintCanvas and passes its mouse events back to the form. Each scheme object gets a child widget
 * of the canvas, kept in widgets_ under the object's address. The form installs its event filter
 * on that widget and on all its inner widgets, so eventFilter sees every mouse event on an object.
 * In run mode it reports presses and clicks and lets the controls work. In edit mode it takes the
 * mouse and drags the object. Each change of objects, zoom or pictures ends in updateCanvasSize,
 * which sets the canvas's minimum size from contentSize and reports items that do not fit.
 */
#include "ui/tform1.h"

#include "model/schemes/colors.h"
#include "model/schemes/objectkinds.h"
#include "model/schemes/picture.h"
#include "model/variabletable.h"
#include "schemes/contentcount.h"
#include "ui/widgets/objectwidget.h"
#include "ui/widgets/widgetfactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kordan::ui {

// The canvas layer; objects are its children, so they are drawn above it.
class SchemeCanvas : public QWidget {
public:
    // Every drawing path of paintCanvas fills the requested area with the background colour first,
    // so Qt need not erase it. Mouse tracking is off, so move events, and with them
    // canvasMouseMoved, arrive only while a button is held.
    explicit SchemeCanvas(TForm1* form) : QWidget(form), form_(form) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false);
    }

protected:
    // Only the dirty rectangle is passed on, so a partial update fills and draws just that area.
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        form_->paintCanvas(p, e->rect());
    }
    // A press may place an object with the creation tool, so it goes through canvasPress. Moves
    // and releases are only converted to unscaled coordinates and re-emitted as the form's
    // signals.
    void mousePressEvent(QMouseEvent* e) override { form_->canvasPress(e); }
    void mouseMoveEvent(QMouseEvent* e) override {
        emit form_->canvasMouseMoved(form_->toScheme(e->position().toPoint()), e->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        emit form_->canvasReleased(form_->toScheme(e->position().toPoint()), e->button());
    }

private:
    TForm1* form_;
};

namespace {

// Kinds that start with the main window's placeholder picture.
bool startsWithPlaceholder(int kind) {
    // Only the listed kind numbers return true. Every other kind, including kinds the catalogue
    // does not know, returns false.
    switch (kind) {
    case 116:
    case 130:
    case 132:
    case 136:
    case 141:
    case 142:
    case 157:
    case 158:
    case 159:
    case 160:
        return true;
    default:
        return false;
    }
}

// Classes that size themselves to their text when no size is stored.
bool autoSized(QStringView cls) {
    // The comparison is exact and case-sensitive on the stored class name.
    return cls == u"TLabel" || cls == u"TStaticText";
}

// Corners may come in any order. For example, (10,5) and (2,8) give the rectangle from (2,5) to
// (10,8), which QRect counts as 9 wide and 4 high.
QRect normalizedRect(int x1, int y1, int x2, int y2) {
    return QRect(QPoint(qMin(x1, x2), qMin(y1, y2)), QPoint(qMax(x1, x2), qMax(y1, y2)));
}

// The orthogonal polyline of a drawn line.
std::array<QPoint, 7> linePoints(const DrawnLine& l) {
    // The points alternate between horizontal and vertical moves: along ya to xb, down to yb,
    // across to xc, down to yd, across to xe, down to yf. That gives six segments, which is why
    // lineAt reports segments 1 to 6.
    return {QPoint(l.xa, l.ya), QPoint(l.xb, l.ya), QPoint(l.xb, l.yb), QPoint(l.xc, l.yb),
            QPoint(l.xc, l.yd), QPoint(l.xe, l.yd), QPoint(l.xe, l.yf)};
}

// Projects p onto the segment and clamps the parameter to [0,1], so a point beyond an end is
// measured to that end. A zero-length segment measures to a. For example, a=(0,0), b=(10,0),
// p=(15,3) gives t=1.5, clamped to 1, so the distance to (10,0) is about 5.83.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = qBound(0.0, t, 1.0);
    const QPointF d = p - (a + ab * t);
    return std::sqrt(d.x() * d.x() + d.y() * d.y());
}

// Codes 2 and 3 get blue and red. Every other code, including 0, gets the green.
QColor elementColor(int code) {
    switch (code) {
    case 2:
        return Qt::blue;
    case 3:
        return Qt::red;
    default:
        return QColor(20, 235, 20);
    }
}

} // namespace

// The canvas is created as a child of the form and then moved into the viewport by setWidget.
// Being widget-resizable, it fills the viewport, and the minimum size from updateCanvasSize brings
// up scroll bars when the content is larger. Closing does not delete the form, and rebuildObjects
// needs canvas_ to exist already.
TForm1::TForm1(Scheme& scheme, QWidget* parent, CreationTool& tool)
    : QScrollArea(parent), scheme_(scheme), tool_(tool), canvas_(new SchemeCanvas(this)) {
    setWidget(canvas_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_DeleteOnClose, false);
    updateCaption();
    rebuildObjects();
}

TForm1::~TForm1() {
    // The widgets point into the scheme: let them go first.
    for (auto& [object, widget] : widgets_)
        delete widget;
    widgets_.clear();
}

void TForm1::updateCaption() {
    setWindowTitle(scheme_.name);
}

// Without a closeRequested function the window always closes.
void TForm1::closeEvent(QCloseEvent* e) {
    // The sub-window closes only when its scheme lets it (unsaved changes).
    if (closeRequested && !closeRequested())
        e->ignore();
    else
        e->accept();
}

// ---------------------------------------------------------------- objects

void TForm1::watch(QWidget* w) {
    // Covers only the widgets that exist now. Inner widgets a control creates later are caught by
    // the ChildAdded branch of eventFilter.
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// The widget starts in the form's current mode. Its action callback turns a chosen date into
// objectDateChosen and any other action into objectValueChanged.
QWidget* TForm1::addWidget(SchemeObject* object) {
    QWidget* w = createObjectWidget(*object, canvas_);
    ObjectWidget* ow = objectWidgetOf(w);
    ow->setRunMode(runMode_);
    ow->onAction = [this](ObjectWidget& source, ObjectWidget::Action a) {
        SchemeObject* o = &source.object();
        if (a == ObjectWidget::Action::DateChosen)
            emit objectDateChosen(o);
        else
            emit objectValueChanged(o); // the value-change handler works in both modes
    };
    // widgetFor and objectOf find an object's top widget through this map.
    widgets_[object] = w;
    watch(w);
    // Each new widget goes above its siblings, so after rebuildObjects the last object of the
    // scheme lies on top.
    w->raise();
    return w;
}

// The widgets of the old objects are deleted first. The picture cache is emptied too, so pictures
// are decoded again from the current bytes.
void TForm1::rebuildObjects() {
    for (auto& [object, widget] : widgets_)
        delete widget;
    widgets_.clear();
    pictures_.clear();
    for (const auto& o : scheme_.objects())
        addWidget(o.get());
    updateCanvasSize();
    canvas_->update();
}

// A null object is ignored. An object without a widget gets one. Otherwise the widget refreshes,
// and the canvas size is recomputed only when that moved or resized it.
void TForm1::objectChanged(SchemeObject* object) {
    if (!object) return;
    auto it = widgets_.find(object);
    if (it == widgets_.end()) {
        addWidget(object);
        updateCanvasSize();
    } else if (ObjectWidget* ow = objectWidgetOf(it->second)) {
        // Most changes are new values: the extent of the scheme stays.
        const QRect before = it->second->geometry();
        ow->refresh();
        if (it->second->geometry() != before) updateCanvasSize();
    }
}

// dragged_ is cleared so a later mouse event is not compared with a deleted widget. The widget
// goes before the object because it refers to it. The scheme removes the object even when no
// widget existed.
void TForm1::removeObject(SchemeObject* object) {
    auto it = widgets_.find(object);
    if (it != widgets_.end()) {
        if (dragged_ == it->second) dragged_ = nullptr;
        delete it->second;
        widgets_.erase(it);
    }
    scheme_.removeObject(object);
}

QWidget* TForm1::widgetFor(const SchemeObject* object) const {
    auto it = widgets_.find(object);
    return it == widgets_.end() ? nullptr : it->second;
}

ObjectWidget* TForm1::objectWidget(const SchemeObject* object) const {
    QWidget* w = widgetFor(object);
    return w ? objectWidgetOf(w) : nullptr;
}

// An unknown kind returns nullptr before anything is made. For classes that do not size
// themselves, the default size fills only a missing Width or Height, so catalogue values win. If
// the scheme refuses the object, nothing else is changed. Otherwise the scheme is marked modified,
// the widget is added and the canvas resized.
SchemeObject* TForm1::createObject(int kind, int left, int top, const QString& name, int variant) {
    if (!objectKind(kind)) return nullptr;
    SchemeObject o = kordan::createObject(kind, left, top, name, variant);
    if (!autoSized(o.className())) {
        const QSize size = defaultObjectSize(o.className());
        if (!o.has(u"Width")) o.setWidth(size.width());
        if (!o.has(u"Height")) o.setHeight(size.height());
    }
    if (startsWithPlaceholder(kind)) o.setPicture(u"Picture", placeholderPicture(), PictureFormat::Bitmap);
    // A name already in use is refused by the scheme: the object stays, unnamed.
    if (scheme_.hasObjectNamed(o.name())) o.setName(QString());
    SchemeObject* added = scheme_.addObject(std::move(o));
    if (!added) return nullptr;
    scheme_.modified = true;
    addWidget(added);
    updateCanvasSize();
    return added;
}

// A call with the same mode still resets any drag and repaints everything. runModeChanged is
// emitted only on a real change.
void TForm1::setRunMode(bool run) {
    const bool changed = runMode_ != run;
    runMode_ = run;
    dragged_ = nullptr;
    for (auto& [object, widget] : widgets_)
        if (ObjectWidget* ow = objectWidgetOf(widget)) {
            ow->setRunMode(run);
            widget->update();
        }
    canvas_->update();
    if (changed) emit runModeChanged(run);
}

// Climbs from the watched widget to the ancestor that is a direct child of the canvas, which is
// the object's top widget. The canvas itself and widgets outside it climb to null and give
// nullptr.
SchemeObject* TForm1::objectOf(QObject* watched) const {
    QWidget* w = qobject_cast<QWidget*>(watched);
    while (w && w->parentWidget() != canvas_)
        w = w->parentWidget();
    if (!w) return nullptr;
    ObjectWidget* ow = objectWidgetOf(w);
    return ow ? &ow->object() : nullptr;
}

// Only the newly added child gets the filter. Its own later children are caught the same way,
// because it is now watched as well.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::ChildAdded) {
        // Controls that make inner widgets later (drop-downs, editors) are watched too.
        auto* ce = static_cast<QChildEvent*>(event);
        if (QWidget* w = qobject_cast<QWidget*>(ce->child())) w->installEventFilter(this);
        return false;
    }
    // Only mouse, context-menu and enter events are handled. Everything else goes on unchanged.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonDblClick && t != QEvent::ContextMenu && t != QEvent::Enter)
        return false;
    SchemeObject* object = objectOf(watched);
    if (!object) return false;
    QWidget* top = widgetFor(object);
    if (!top) return false;
    // Enter events of inner widgets are passed over, so objectHovered comes once when the mouse
    // enters the object's top widget.
    if (t == QEvent::Enter) {
        if (watched == top) emit objectHovered(object);
        return false;
    }

    // Run mode never consumes an event, so controls work normally. A click needs a left release
    // still inside the top widget. The position is taken from global coordinates because the event
    // is relative to whichever inner widget received it.
    if (runMode_) {
        if (t == QEvent::MouseButtonPress) {
            emit objectPressed(object, static_cast<QMouseEvent*>(event)->button());
        } else if (t == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint at = top->mapFromGlobal(me->globalPosition().toPoint());
            if (me->button() == Qt::LeftButton && top->rect().contains(at)) emit objectClicked(object);
        }
        return false;
    }

    // Edit mode: the window takes the mouse to select and move objects.
    switch (t) {
    // Every edit-mode event reaching here returns true, so the object's controls never react while
    // editing. Global positions are recorded because the widget moves under the cursor and its
    // local coordinates would shift.
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        emit objectPressed(object, me->button());
        if (me->button() == Qt::LeftButton) {
            dragged_ = top;
            dragStart_ = me->globalPosition().toPoint();
            dragOrigin_ = top->pos();
            dragMoved_ = false;
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (dragged_ != top) return true;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint delta = me->globalPosition().toPoint() - dragStart_;
        // Until the cursor has travelled the platform's drag distance (Manhattan length), the
        // widget stays put, so a plain click does not nudge it. Once passed, movement follows
        // every pixel.
        if (!dragMoved_ && delta.manhattanLength() < QApplication::startDragDistance()) return true;
        dragMoved_ = true;
        top->move(dragOrigin_ + delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (dragged_ == top && me->button() == Qt::LeftButton) {
            dragged_ = nullptr;
            if (dragMoved_) {
                // The final position is recomputed from the release point, not from the last move.
                const QPoint pos = dragOrigin_ + (me->globalPosition().toPoint() - dragStart_);
                object->setLeft(pos.x());
                object->setTop(pos.y());
                // The tag packs the position as y*65535+x. For example, (10,20) gives 20*65535+10
                // = 1310710. When either coordinate is 0, the old tag stays.
                if (pos.x() != 0 && pos.y() != 0) object->setTag(qint64(pos.y()) * 65535 + pos.x());
                top->move(pos);
                scheme_.modified = true;
                updateCanvasSize();
                emit objectMoved(object);
            }
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        emit objectDoubleClicked(object);
        return true;
    // Apart from the cases above, only ContextMenu arrives here, and it is swallowed.
    default: // context menus: the main window shows the object menu on the press
        return true;
    }
}

// ---------------------------------------------------------------- canvas

int TForm1::zoomFromText(const QString& text) {
    // Kept within a range where scaled coordinates cannot overflow.
    return qMin(Scheme::zoomFromText(text), 10000);
}

// The zoom is stored in the scheme. redraw recomputes the canvas size because drawn elements,
// lines and the background scale with it.
void TForm1::setZoomText(const QString& text) {
    scheme_.zoom = zoomFromText(text);
    redraw();
}

// While suspended, paintCanvas draws nothing. Resuming schedules a repaint.
void TForm1::setPaintSuspended(bool suspended) {
    suspended_ = suspended;
    if (!suspended) canvas_->update();
}

void TForm1::redraw() {
    updateCanvasSize();
    canvas_->update();
}

// Each axis is converted on its own through the scheme's zoom.
QPoint TForm1::toScheme(const QPoint& screen) const {
    return QPoint(scheme_.fromScreen(screen.x()), scheme_.fromScreen(screen.y()));
}

QPoint TForm1::toScreen(const QPoint& p) const {
    return QPoint(scheme_.toScreen(p.x()), scheme_.toScreen(p.y()));
}

// The key is the address of the byte data, checked also by size. The cached copy of the QByteArray
// shares that buffer, so the address cannot pass to other bytes while the entry lives. Past 256
// entries the whole cache is emptied. The returned reference points into the hash and should be
// used before the next call.
const QImage& TForm1::cachedPicture(const QByteArray& bytes) const {
    auto it = pictures_.find(bytes.constData());
    if (it != pictures_.end() && it->first.size() == bytes.size()) return it->second;
    if (pictures_.size() > 256) pictures_.clear();
    auto& slot = pictures_[bytes.constData()];
    slot = {bytes, decodePictureFile(bytes)};
    return slot.second;
}

// Objects with widgets use the widget geometry. Objects without one use their stored position and
// size. Elements, lines and the background are scaled by zoom, with +1 because the right and
// bottom pixel are included. For example, at zoom 200 an element with x2=3500 reaches 7001 and
// counts, while x2=4100 reaches 8201 and is only listed. An empty scheme gives 0×0.
QSize TForm1::contentSize() const {
    // Wide arithmetic: a stored Left near the integer limit plus its Width
    // must not wrap round to a small or negative extent.
    qint64 w = 0, h = 0;
    // The list is rebuilt on each call, so updateCanvasSize can compare it with the previous one.
    outside_.clear();
    auto grow = [&](qint64 right, qint64 bottom, const QString& what) {
        if (right > kMaxCanvasSide || bottom > kMaxCanvasSide) {
            outside_ << what;
            return;
        }
        w = std::max(w, right);
        h = std::max(h, bottom);
    };
    // llround rounds halves away from zero, so a coordinate of 1 at zoom 150 becomes 2.
    auto screen = [&](int v) { return qint64(std::llround(double(v) * scheme_.zoom / 100.0)); };
    for (const auto& o : scheme_.objects()) {
        if (QWidget* widget = widgetFor(o.get())) {
            // Hidden objects are not drawn and take no room.
            if (widget->isHidden()) continue;
            const QRect g = widget->geometry();
            grow(qint64(g.x()) + g.width(), qint64(g.y()) + g.height(), o->name());
        } else {
            // A negative stored width or height counts as 0.
            grow(qint64(o->left()) + std::max(0, o->width()), qint64(o->top()) + std::max(0, o->height()),
                 o->name());
        }
    }
    for (size_t i = 0; i < scheme_.elements.size(); ++i) {
        const DrawnElement& e = scheme_.elements[i];
        if (!e.used) continue; // not drawn
        grow(screen(std::max(e.x1, e.x2)) + 1, screen(std::max(e.y1, e.y2)) + 1,
             QStringLiteral("элемент %1").arg(i + 1));
    }
    for (size_t i = 0; i < scheme_.lines.size(); ++i) {
        qint64 right = 0, bottom = 0;
        for (const QPoint& pt : linePoints(scheme_.lines[i])) {
            right = std::max(right, screen(pt.x()) + 1);
            bottom = std::max(bottom, screen(pt.y()) + 1);
        }
        grow(right, bottom, QStringLiteral("линия %1").arg(i + 1));
    }
    if (scheme_.hasBackground) {
        const QImage& bg = cachedPicture(scheme_.background);
        if (!bg.isNull())
            grow(qint64(bg.width()) * scheme_.zoom / 100, qint64(bg.height()) * scheme_.zoom / 100,
                 QStringLiteral("фоновый рисунок"));
    }
    // Both values lie between 0 and kMaxCanvasSide, so the cast to int cannot overflow.
    return QSize(int(w), int(h));
}

// canvasClipped fires only when the list is non-empty and differs from the last one, so repeated
// resizes with the same stray item report it once.
void TForm1::updateCanvasSize() {
    const QStringList before = outside_;
    canvas_->setMinimumSize(contentSize());
    if (!outside_.isEmpty() && outside_ != before) emit canvasClipped(outside_);
}

// The zoom is re-read from the provider at each paint. painting_ stops a nested call from drawing
// over a paint in progress. Layers go background colour, grid, background picture, lines, then
// elements, and object widgets lie above all of them.
void TForm1::paintCanvas(QPainter& p, const QRect& area) {
    if (zoomProvider_) scheme_.zoom = zoomFromText(zoomProvider_());
    if (painting_ || suspended_) return;
    const QColor back = colorToQColor(scheme_.backgroundColor);
    if (!scheme_.canvasVisible ||
        !canvasRepaintAllowed(scheme_, runMode_, autorunProvider_ && autorunProvider_())) {
        // A hidden or held canvas layer: only the window's colour shows.
        p.fillRect(area, back);
        return;
    }
    painting_ = true;
    p.fillRect(area, back);

    // The grid keeps its screen spacing at every zoom.
    if (scheme_.gridVisible) {
        // Grid positions come from the canvas's pixel size and the grid step, not from scaled
        // coordinates.
        p.setPen(QPen(colorToQColor(scheme_.gridColor), 1, Qt::DotLine));
        const int w = canvas_->width(), h = canvas_->height();
        for (int x : Scheme::gridPositions(w, scheme_.gridStep))
            p.drawLine(x, 0, x, h);
        for (int y : Scheme::gridPositions(h, scheme_.gridStep))
            p.drawLine(0, y, w, y);
    }
    if (scheme_.hasBackground) {
        const QImage& bg = cachedPicture(scheme_.background);
        if (!bg.isNull())
            p.drawImage(QRect(0, 0, bg.width() * scheme_.zoom / 100, bg.height() * scheme_.zoom / 100), bg);
    }

    // Each corner is scaled separately, so a rectangle's size follows rounding of both ends.
    auto screenRect = [&](const QRect& r) {
        return QRect(QPoint(scheme_.toScreen(r.left()), scheme_.toScreen(r.top())),
                     QPoint(scheme_.toScreen(r.right()), scheme_.toScreen(r.bottom())));
    };
    // Drawn lines of older schemes; short-circuit links dashed.
    for (size_t i = 0; i < scheme_.lines.size(); ++i) {
        const DrawnLine& l = scheme_.lines[i];
        // Indexes are 1-based, and selection is shown only in edit mode.
        const bool selected = !runMode_ && int(i) + 1 == selectedLine_;
        QPen pen(selected ? QColor(0, 90, 255) : QColor(Qt::black), selected ? 3 : 1);
        if (!l.isLine) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        const auto pts = linePoints(l);
        QPolygon poly;
        for (const QPoint& pt : pts)
            poly << toScreen(pt);
        p.drawPolyline(poly);
    }
    // Drawn elements.
    p.setBrush(Qt::NoBrush);
    for (size_t i = 0; i < scheme_.elements.size(); ++i) {
        const DrawnElement& e = scheme_.elements[i];
        if (!e.used) continue;
        const QRect r = screenRect(normalizedRect(e.x1, e.y1, e.x2, e.y2));
        // A kind-4 element shows pictures only with a non-zero picture number and both pictures
        // present. Otherwise it is a plain rectangle. A state other than 0 or 1 draws a red cross.
        // An undecodable picture falls back to the rectangle.
        if (e.kind == 4) {
            const bool pictures = e.pictureNumber != 0 && !e.onPicture.isEmpty() && !e.offPicture.isEmpty();
            if (!pictures) {
                p.setPen(Qt::black);
                p.drawRect(r);
            } else if (e.state != 0 && e.state != 1) {
                p.setPen(QPen(Qt::red, 2));
                p.drawLine(r.topLeft(), r.bottomRight());
                p.drawLine(r.topRight(), r.bottomLeft());
            } else {
                const QImage& img = cachedPicture(e.state == 1 ? e.onPicture : e.offPicture);
                if (!img.isNull())
                    p.drawImage(r, img);
                else {
                    p.setPen(Qt::black);
                    p.drawRect(r);
                }
            }
        } else if (e.kind == 1 || e.kind == 2) {
            p.setPen(Qt::black);
            // The brush is reset afterwards so later rectangles stay unfilled.
            p.setBrush(elementColor(e.colourCode));
            if (e.kind == 1)
                p.drawEllipse(r);
            else
                p.drawRect(r);
            p.setBrush(Qt::NoBrush);
        } else {
            // Substations and the symbols of other kinds: their rectangles.
            p.setPen(Qt::black);
            p.drawRect(r);
        }
        if (!runMode_ && int(i) + 1 == selectedElement_) {
            p.setPen(QPen(QColor(0, 90, 255), 1, Qt::DashLine));
            // The selection outline lies 2 pixels outside the element on each side.
            p.drawRect(r.adjusted(-2, -2, 2, 2));
        }
    }
    // Counts only paints that got this far. Early returns do not count.
    ++redrawCount_;
    QPalette pal = viewport()->palette();
    // The viewport gets the background colour, so space beyond the canvas matches it. It is set
    // only when it differs, because a palette change schedules another repaint.
    if (pal.color(QPalette::Window) != back) {
        pal.setColor(QPalette::Window, back);
        viewport()->setPalette(pal);
    }
    painting_ = false;
}

// Tests unscaled coordinates in index order, so with overlaps the lowest index wins.
int TForm1::elementAt(const QPoint& pt) const {
    for (size_t i = 0; i < scheme_.elements.size(); ++i) {
        const DrawnElement& e = scheme_.elements[i];
        if (e.used && normalizedRect(e.x1, e.y1, e.x2, e.y2).contains(pt)) return int(i) + 1;
    }
    return 0;
}

// The first line with any segment within 5 units wins. In the earlier example, a point 5.83 away
// is a miss.
int TForm1::lineAt(const QPoint& pt, int* segment) const {
    for (size_t i = 0; i < scheme_.lines.size(); ++i) {
        const auto pts = linePoints(scheme_.lines[i]);
        for (int s = 0; s + 1 < int(pts.size()); ++s)
            if (distanceToSegment(pt, pts[size_t(s)], pts[size_t(s + 1)]) <= 5) {
                if (segment) *segment = s + 1;
                return int(i) + 1;
            }
    }
    if (segment) *segment = 0;
    return 0;
}

// Variables are numbered from 1 to PeremCount. A label rectangle with zero width or height can
// never be hit.
int TForm1::variableLabelAt(const QPoint& pt) const {
    if (!variables_) return 0;
    for (int i = 1; i <= variables_->PeremCount(); ++i) {
        const Tx2& v = variables_->perem(i);
        const QRect r = normalizedRect(v.Left, v.Top, v.Right, v.Bottom);
        if (v.Right != v.Left && v.Bottom != v.Top && r.contains(pt)) return i;
    }
    return 0;
}

// No range check. An index without an element simply outlines nothing.
void TForm1::setSelectedElement(int index) {
    selectedElement_ = index;
    canvas_->update();
}

void TForm1::setSelectedLine(int index) {
    selectedLine_ = index;
    canvas_->update();
}

// Placing needs a left or right press with neither the form nor the tool in run mode and a tool
// set. The tool is cleared even for kinds of 100 or less, which then fall through to
// canvasPressed. Kinds above 100 never reach canvasPressed, even when creation fails.
void TForm1::canvasPress(QMouseEvent* e) {
    const QPoint at = toScheme(e->position().toPoint());
    const bool placing = (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) && !runMode_ &&
                         !tool_.runMode() && tool_.isSet();
    if (placing) {
        const int kind = tool_.kind(), variant = tool_.variant();
        tool_.clear(); // every creation needs a new menu choice
        if (kind > 100) {
            if (SchemeObject* o = createObject(kind, at.x(), at.y(), QString(), variant))
                emit objectCreated(o, kind);
            return;
        }
    }
    emit canvasPressed(at, e->button());
}

} // namespace kordan::ui
