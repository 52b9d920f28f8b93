/*
 * Provides the editing side of a scheme. It has geometry and hit tests for the drawn layer of
 * numbered elements and seven-point lines, rubber-band selection, moves that keep lines and the
 * element-line incidence table in step, and checks of object property values. SchemeEditor holds
 * the selection (current object, frame of objects, drawn element, line and segment, variable
 * label), turns presses, moves and releases into drags, and carries out commands. Each change is
 * recorded with undo_ before the scheme is altered, then marked by touched and announced by a
 * signal; in run mode the mouse handlers and commands do nothing. Elements, lines and labels are
 * numbered from 1, and 0 means none.
 */
#include "schemes/editing.h"

#include "model/schemes/colors.h"
#include "model/schemes/objectkinds.h"
#include "model/variabletable.h"

#include <algorithm>

namespace kordan {

// ---------------------------------------------------------------- geometry

std::array<QPoint, 7> drawnLinePoints(const DrawnLine& l) {
    // Six segments join the seven points and alternate between horizontal and vertical, starting
    // with a horizontal one at ya, so odd segment numbers are horizontal; moveDrawnLineSegment
    // relies on this order.
    return {QPoint(l.xa, l.ya), QPoint(l.xb, l.ya), QPoint(l.xb, l.yb), QPoint(l.xc, l.yb),
            QPoint(l.xc, l.yd), QPoint(l.xe, l.yd), QPoint(l.xe, l.yf)};
}

bool isHorizontalSegment(int segment) {
    return segment % 2 == 1;
}

// The corners may come in either order. A QRect made from two points includes both, so contains()
// also accepts points on the right and bottom edges.
QRect drawnElementRect(const DrawnElement& e) {
    return QRect(QPoint(qMin(e.x1, e.x2), qMin(e.y1, e.y2)), QPoint(qMax(e.x1, e.x2), qMax(e.y1, e.y2)));
}

namespace {

// Distance from p to the axis-parallel segment a-b, in whole units (squared).
qint64 distance2(const QPoint& p, const QPoint& a, const QPoint& b) {
    // Clamping each coordinate into the segment's span gives the nearest point, which is exact
    // because the segment is axis-parallel. Example: p (5,9), a (0,3), b (10,3) give the point
    // (5,3) and the value 36. The 64-bit values keep the squares from overflowing.
    const qint64 x = std::clamp(p.x(), qMin(a.x(), b.x()), qMax(a.x(), b.x()));
    const qint64 y = std::clamp(p.y(), qMin(a.y(), b.y()), qMax(a.y(), b.y()));
    const qint64 dx = p.x() - x, dy = p.y() - y;
    return dx * dx + dy * dy;
}

bool segmentMeetsRect(const QPoint& a, const QPoint& b, const QRect& r) {
    const int x1 = qMin(a.x(), b.x()), x2 = qMax(a.x(), b.x());
    const int y1 = qMin(a.y(), b.y()), y2 = qMax(a.y(), b.y());
    // This is a bounding-box overlap with the edges included; for an axis-parallel segment it is
    // the same as touching the rectangle.
    return x1 <= r.right() && x2 >= r.left() && y1 <= r.bottom() && y2 >= r.top();
}

bool validElement(const Scheme& s, int i) {
    // Numbers are 1-based, so an i equal to the size names the last entry.
    return i >= 1 && size_t(i) <= s.elements.size();
}
bool validLine(const Scheme& s, int i) {
    return i >= 1 && size_t(i) <= s.lines.size();
}

} // namespace

bool lineTouchesElement(const DrawnLine& line, const DrawnElement& e) {
    const QRect r = drawnElementRect(e);
    const auto pts = drawnLinePoints(line);
    for (size_t s = 0; s + 1 < pts.size(); ++s)
        if (segmentMeetsRect(pts[s], pts[s + 1], r)) return true;
    return false;
}

// ---------------------------------------------------------------- hit tests

int drawnElementAt(const Scheme& s, const QPoint& p) {
    // When elements overlap, the lowest-numbered used element that contains p wins; deleted
    // elements stay in the vector with used false and are skipped.
    for (size_t i = 0; i < s.elements.size(); ++i)
        if (s.elements[i].used && drawnElementRect(s.elements[i]).contains(p)) return int(i) + 1;
    return 0;
}

LineHit drawnLineAt(const Scheme& s, const QPoint& p) {
    // Distances are compared squared, so no root is taken. The first line in order with any
    // segment near enough wins, and its segment is returned 1-based.
    constexpr qint64 limit = qint64(kLineHitDistance) * kLineHitDistance;
    for (size_t i = 0; i < s.lines.size(); ++i) {
        const auto pts = drawnLinePoints(s.lines[i]);
        for (size_t k = 0; k + 1 < pts.size(); ++k)
            if (distance2(p, pts[k], pts[k + 1]) <= limit) return {int(i) + 1, int(k) + 1};
    }
    return {};
}

int variableLabelAt(const VariableTable& variables, const QPoint& p) {
    for (int i = 1; i <= variables.PeremCount(); ++i) {
        const Tx2& v = variables.perem(i);
        // A label without extent has no place to be picked at.
        if (v.Left == v.Right || v.Top == v.Bottom) continue;
        // normalized lets a label whose Right lies left of its Left, or whose Bottom lies above
        // its Top, still be hit.
        const QRect r = QRect(QPoint(v.Left, v.Top), QPoint(v.Right, v.Bottom)).normalized();
        if (r.contains(p)) return i;
    }
    return 0;
}

// Elements take precedence over lines, and lines over labels; labels are tried only when a
// variable table is given.
Hit hitTest(const Scheme& s, const VariableTable* variables, const QPoint& p) {
    if (int e = drawnElementAt(s, p)) return {HitKind::Element, e, 0};
    const LineHit l = drawnLineAt(s, p);
    if (l.line) return {HitKind::Line, l.line, l.segment};
    if (variables)
        if (int v = variableLabelAt(*variables, p)) return {HitKind::Label, v, 0};
    return {};
}

CanvasMenu canvasMenuFor(const Scheme& s, const VariableTable* variables, const Hit& hit) {
    switch (hit.kind) {
    case HitKind::Element:
        // An element of kind 50 gets its own menu; an index out of range falls back to the plain
        // element menu.
        return validElement(s, hit.index) && s.elements[size_t(hit.index - 1)].kind == 50
                   ? CanvasMenu::Substation
                   : CanvasMenu::Element;
    case HitKind::Line:
        return CanvasMenu::Line;
    case HitKind::Label:
        // Numeric labels are the set-points' value texts.
        if (variables && hit.index >= 1 && hit.index <= variables->PeremCount() &&
            variables->perem(hit.index).slot == Slot_SetPoint)
            return CanvasMenu::NumericLabel;
        return CanvasMenu::Label;
    case HitKind::Nothing:
        break;
    }
    return CanvasMenu::Object;
}

// ---------------------------------------------------------------- rubber band

BandSelection rubberBandSelect(const Scheme& s, const QPoint& start, const QPoint& end) {
    BandSelection out;
    const int bx1 = qMin(start.x(), end.x()), bx2 = qMax(start.x(), end.x());
    const int by1 = qMin(start.y(), end.y()), by2 = qMax(start.y(), end.y());
    // The compares are strict, so a coordinate lying on the band's edge does not count.
    auto betweenX = [&](int x) { return bx1 < x && x < bx2; };
    auto betweenY = [&](int y) { return by1 < y && y < by2; };
    for (size_t i = 0; i < s.elements.size(); ++i) {
        const DrawnElement& e = s.elements[i];
        if (!e.used) continue;
        // An element is taken when one of its x coordinates and one of its y coordinates fall
        // inside the band, even if they belong to different corners.
        if ((betweenX(e.x1) || betweenX(e.x2)) && (betweenY(e.y1) || betweenY(e.y2)))
            out.elements.push_back(int(i) + 1);
    }
    // Objects sit in window pixels; the band's corners as painted.
    const int left = s.toScreen(start.x()), top = s.toScreen(start.y());
    const int right = s.toScreen(end.x()), bottom = s.toScreen(end.y());
    for (const auto& o : s.objects()) {
        if (!o->visible()) continue;
        const int x = o->left(), y = o->top();
        // Only visible objects whose top-left corner lies strictly inside count; their size is not
        // looked at.
        if (left < x && x < right && top < y && y < bottom) out.objects.push_back(o.get());
    }
    return out;
}

// ---------------------------------------------------------------- drawn layer moves

void shiftConnectionPoints(DrawnElement& e, int dx, int dy) {
    // The three connection points move by the same amount as the body; without this they would
    // stay at the old place.
    e.p1x += dx;
    e.p2x += dx;
    e.p3x += dx;
    e.p1y += dy;
    e.p2y += dy;
    e.p3y += dy;
}

bool moveDrawnElementBy(Scheme& s, int i, int dx, int dy) {
    if (!validElement(s, i)) return false;
    DrawnElement& e = s.elements[size_t(i - 1)];
    e.x1 += dx;
    e.x2 += dx;
    e.y1 += dy;
    e.y2 += dy;
    shiftConnectionPoints(e, dx, dy);
    return true;
}

bool moveDrawnElementTo(Scheme& s, int i, const QPoint& topLeft) {
    if (!validElement(s, i)) return false;
    // Example: a top-left of (10,20) moved to (15,18) gives dx 5 and dy -2, applied to every
    // coordinate of the element.
    const QPoint from = drawnElementRect(s.elements[size_t(i - 1)]).topLeft();
    return moveDrawnElementBy(s, i, topLeft.x() - from.x(), topLeft.y() - from.y());
}

bool moveDrawnLineSegment(Scheme& s, int i, int segment, int dx, int dy) {
    // Only segments 1 to 6 exist. Example: segment 2 is held by xb, so dx 4 moves xb by 4, and the
    // ends of segments 1 and 3 move with it.
    if (!validLine(s, i) || segment < 1 || segment > 6) return false;
    DrawnLine& l = s.lines[size_t(i - 1)];
    // Each segment is held by one coordinate: ya, xb, yb, xc, yd, xe.
    int* const held[] = {&l.ya, &l.xb, &l.yb, &l.xc, &l.yd, &l.xe};
    *held[segment - 1] += isHorizontalSegment(segment) ? dy : dx;
    return true;
}

void updateLineIncidence(Scheme& s, int i) {
    if (!validLine(s, i)) return;
    // The table may be smaller than the current element and line counts, so it is sized before it
    // is indexed.
    s.resizeIncidence();
    const DrawnLine& l = s.lines[size_t(i - 1)];
    for (size_t e = 0; e < s.elements.size(); ++e)
        s.incidence[e][size_t(i - 1)] = s.elements[e].used && lineTouchesElement(l, s.elements[e]) ? 1 : 0;
}

void finishObjectDrag(SchemeObject& o, std::optional<QPoint> container) {
    // An object that fills its container would ignore the place it was dropped at, so its alClient
    // alignment is removed.
    if (o.ident(u"Align").compare(u"alClient", Qt::CaseInsensitive) == 0) o.remove(u"Align");
    // An object left at (0,0) takes the container's position when one is given.
    if (o.left() == 0 && o.top() == 0 && container) {
        o.setLeft(container->x());
        o.setTop(container->y());
    }
    // Tag packs the place only when both coordinates are nonzero: top 10 and left 20 give 10 *
    // 65535 + 20 = 655370.
    if (o.left() != 0 && o.top() != 0) o.setTag(qint64(o.top()) * 65535 + o.left());
}

// ---------------------------------------------------------------- property values

namespace {

bool isColorProperty(QStringView name) {
    return name.endsWith(u"Color", Qt::CaseInsensitive) || name.endsWith(u"Colour", Qt::CaseInsensitive);
}

bool isBooleanValue(const PropValue& v) {
    return v.kind == PropValue::Kind::Ident && (v.text.compare(u"True", Qt::CaseInsensitive) == 0 ||
                                                v.text.compare(u"False", Qt::CaseInsensitive) == 0);
}

} // namespace

QString checkPropertyValue(const Scheme& s, const SchemeObject& o, const QString& prop, const PropValue& v) {
    // A name must be a string or identifier, pass isValidName, and not belong to another object of
    // the scheme; the object's own name is allowed.
    if (prop.compare(u"Name", Qt::CaseInsensitive) == 0) {
        if (v.kind != PropValue::Kind::String && v.kind != PropValue::Kind::Ident)
            return kWrongValueError.arg(prop);
        if (!SchemeObject::isValidName(v.text)) return kInvalidNameError.arg(v.text);
        const SchemeObject* other = s.findObject(v.text);
        if (other && other != &o) return kNameTakenError.arg(v.text);
        return {};
    }
    // A size or place far beyond any canvas would make the window allocate it.
    const bool extent =
        prop.compare(u"Width", Qt::CaseInsensitive) == 0 || prop.compare(u"Height", Qt::CaseInsensitive) == 0;
    const bool place =
        prop.compare(u"Left", Qt::CaseInsensitive) == 0 || prop.compare(u"Top", Qt::CaseInsensitive) == 0;
    if ((extent || place) && v.isNumber()) {
        // Widths and heights start at 0, while places may go down to the negative limit, so Left
        // -5 passes and Width -5 fails.
        const double lo = extent ? 0 : -kMaxSchemeExtent;
        if (v.toDouble() < lo || v.toDouble() > kMaxSchemeExtent)
            return kGeometryRangeError.arg(prop).arg(lo).arg(kMaxSchemeExtent);
    }
    // The expected type comes from the stored value, else from the object's default, else from the
    // class's property list.
    std::optional<PropValue> old;
    if (const PropValue* stored = o.value(prop))
        old = *stored;
    else
        old = o.defaultValue(prop);
    if (!old)
        for (const ClassProperty& c : classProperties(o.className()))
            if (prop.compare(c.name, Qt::CaseInsensitive) == 0) old = c.value;
    if (!old) return {}; // a property this code has no type for takes any value
    using K = PropValue::Kind;
    const bool ok = [&] {
        // A property holding True or False accepts only True or False, in any case, whatever else
        // the value might be.
        if (isBooleanValue(*old)) return isBooleanValue(v);
        // Properties named for a colour accept a 32-bit integer or a known colour name; this check
        // comes before the stored kind.
        if (isColorProperty(prop)) {
            if (v.kind == K::Integer) return v.integer >= INT32_MIN && v.integer <= INT32_MAX;
            return v.kind == K::Ident && colorFromIdent(v.text).has_value();
        }
        switch (old->kind) {
        case K::Integer:
            return v.kind == K::Integer;
        // A real property accepts any number; setProperty turns an integer into a real when it
        // stores it.
        case K::Real:
            return v.isNumber();
        case K::String:
            return v.kind == K::String;
        case K::Ident:
            return v.kind == K::Ident && SchemeObject::isValidName(v.text);
        case K::Set:
            return v.kind == K::Set;
        case K::List:
            return v.kind == K::List;
        case K::Binary:
            return v.kind == K::Binary;
        case K::Collection:
            return v.kind == K::Collection;
        }
        return false;
    }();
    return ok ? QString() : kWrongValueError.arg(prop);
}

bool readTextIntoObject(const Scheme& s, SchemeObject& o, const QString& text, ObjectTextError* error) {
    ObjectTextError err;
    auto parsed = readObjectText(text, &err);
    auto fail = [&](int line, const QString& message) {
        if (error) *error = {line, message};
        return false;
    };
    if (!parsed) return fail(err.line, err.message);
    // An object's class can never change through its text.
    if (parsed->className.compare(o.className(), Qt::CaseInsensitive) != 0)
        return fail(
            1, QStringLiteral("класс объекта %1 не может стать %2").arg(o.className(), parsed->className));
    // The name check runs only when the name changes beyond case, so a rename that differs only in
    // case passes unchecked.
    if (parsed->name.compare(o.name(), Qt::CaseInsensitive) != 0) {
        const QString problem =
            checkPropertyValue(s, o, QStringLiteral("Name"), PropValue::ofString(parsed->name));
        if (!problem.isEmpty()) return fail(1, problem);
    }
    SchemeObject next = o;
    next.setName(parsed->name);
    int line = 1;
    for (const Property& p : parsed->props) {
        ++line;
        // Each property is checked against next, with the earlier properties of the text already
        // applied; o is overwritten only after every line has passed.
        const QString problem = checkPropertyValue(s, next, p.name, p.value);
        if (!problem.isEmpty()) return fail(line, problem);
        next.set(p.name, p.value);
    }
    // The children are replaced as a whole by those of the text.
    next.text().children = parsed->children;
    o = next;
    return true;
}

// ---------------------------------------------------------------- the editor

SchemeEditor::SchemeEditor(Scheme& scheme, VariableTable* variables, QObject* parent)
    : QObject(parent), scheme_(scheme), variables_(variables), undo_(scheme, variables) {
    // Removals made by undo go through removeObjectNow, so listeners are told and the selection
    // drops the object.
    undo_.removeObject = [this](SchemeObject* o) { removeObjectNow(o); };
}

void SchemeEditor::setVariables(VariableTable* variables) {
    variables_ = variables;
    undo_.setVariables(variables);
    // label_ is a number in the old table, so it is cleared before it can point into the new one.
    label_ = 0;
}

void SchemeEditor::setRunMode(bool run) {
    const bool changed = runMode_ != run;
    runMode_ = run;
    // Any drag, band or pending drag capture is dropped on either switch; the signal goes out only
    // when the mode really changes.
    drag_ = Drag::None;
    band_ = false;
    pendingDrag_.reset();
    if (changed) emit runModeChanged(run);
}

void SchemeEditor::touched() {
    const bool was = scheme_.modified;
    scheme_.modified = true;
    // modifiedChanged fires only on the step from unmodified to modified.
    if (!was) emit modifiedChanged(true);
}

void SchemeEditor::setCurrentObject(SchemeObject* object) {
    if (current_ == object) return;
    current_ = object;
    emit currentObjectChanged(object);
}

void SchemeEditor::setFrame(const std::vector<SchemeObject*>& objects) {
    frame_ = objects;
    emit selectionChanged();
}

// Runs after undo or redo: pointers and numbers that no longer name a live object, element or line
// are dropped from the selection.
void SchemeEditor::forgetMissing() {
    std::erase_if(frame_, [this](SchemeObject* o) { return scheme_.indexOf(o) < 0; });
    if (current_ && scheme_.indexOf(current_) < 0) setCurrentObject(nullptr);
    if (!validElement(scheme_, element_)) element_ = 0;
    if (!validLine(scheme_, line_)) line_ = segment_ = 0;
    std::erase_if(elements_, [this](int i) { return !validElement(scheme_, i); });
}

void SchemeEditor::removeObjectNow(SchemeObject* o) {
    // The signal goes out before the removal, so listeners can still read the object.
    emit objectAboutToBeRemoved(o);
    // The window may have taken it off already; comparing the address is all this does then.
    scheme_.removeObject(o);
    std::erase(frame_, o);
    if (current_ == o) setCurrentObject(nullptr);
    // A drag capture taken for the removed object is dropped, so it cannot be used for a later
    // drag.
    if (pendingObject_ == o) {
        pendingObject_ = nullptr;
        pendingDrag_.reset();
    }
}

// ---- mouse

Hit SchemeEditor::press(const QPoint& p) {
    // In run mode a press selects nothing and returns an empty hit.
    if (runMode_) return {};
    const Hit hit = hitTest(scheme_, variables_, p);
    drag_ = Drag::None;
    band_ = false;
    elements_.clear();
    frame_.clear();
    element_ = line_ = segment_ = label_ = 0;
    // A press beside the objects leaves none selected: what commands act on is what shows handles.
    setCurrentObject(nullptr);
    pressPoint_ = lastPoint_ = p;
    lineRecorded_ = false;
    switch (hit.kind) {
    case HitKind::Element:
        element_ = hit.index;
        // pressOffset_ is the grab point within the element, and both the outline and the final
        // move keep it. Example: an element at (100,50) pressed at (110,60) gives (10,10).
        pressOffset_ = p - drawnElementRect(scheme_.elements[size_t(hit.index - 1)]).topLeft();
        drag_ = Drag::Element;
        break;
    case HitKind::Line:
        line_ = hit.index;
        segment_ = hit.segment;
        drag_ = Drag::Line;
        break;
    case HitKind::Label:
        label_ = hit.index;
        // A label is selected but not dragged; it moves only by nudge.
        break;
    case HitKind::Nothing:
        band_ = true;
        bandStart_ = bandEnd_ = p;
        drag_ = Drag::Band;
        break;
    }
    emit selectionChanged();
    return hit;
}

QRect SchemeEditor::elementOutline() const {
    // The outline exists only during an element drag; the element itself stays in place until
    // release.
    if (drag_ != Drag::Element || !validElement(scheme_, element_)) return {};
    QRect r = drawnElementRect(scheme_.elements[size_t(element_ - 1)]);
    r.moveTopLeft(lastPoint_ - pressOffset_);
    return r;
}

void SchemeEditor::mouseMove(const QPoint& p) {
    if (runMode_) return;
    switch (drag_) {
    case Drag::Element:
        lastPoint_ = p;
        emit selectionChanged();
        break;
    case Drag::Line: {
        if (p == lastPoint_ || !validLine(scheme_, line_)) break;
        // The first real step of a drag records one undo entry. The segment moves by the step
        // since the last point, so the steps add up to the whole drag.
        if (!lineRecorded_) {
            undo_.record(QStringLiteral("Перемещение линии"));
            lineRecorded_ = true;
        }
        moveDrawnLineSegment(scheme_, line_, segment_, p.x() - lastPoint_.x(), p.y() - lastPoint_.y());
        lastPoint_ = p;
        touched();
        emit drawnLayerChanged();
        break;
    }
    case Drag::Band:
        bandEnd_ = p;
        emit selectionChanged();
        break;
    case Drag::None:
        break;
    }
}

void SchemeEditor::release(const QPoint& p) {
    if (runMode_) return;
    // drag_ is cleared first, so nothing called from here sees a drag still running.
    const Drag was = drag_;
    drag_ = Drag::None;
    switch (was) {
    case Drag::Element:
        // A release at the press point is a click: the element stays in place and no undo entry is
        // made.
        if (p != pressPoint_ && validElement(scheme_, element_)) {
            undo_.record(QStringLiteral("Перемещение элемента"));
            moveDrawnElementTo(scheme_, element_, p - pressOffset_);
            touched();
            emit drawnLayerChanged();
        }
        break;
    case Drag::Line:
        // mouseMove acts only while drag_ is Line, so it is set again for the last step and
        // cleared after. Incidence is recomputed once here rather than on each step, and only if
        // the line moved.
        drag_ = Drag::Line;
        mouseMove(p);
        drag_ = Drag::None;
        if (lineRecorded_) {
            updateLineIncidence(scheme_, line_);
            emit drawnLayerChanged();
        }
        break;
    case Drag::Band: {
        bandEnd_ = p;
        band_ = false;
        const BandSelection sel = rubberBandSelect(scheme_, bandStart_, bandEnd_);
        elements_ = sel.elements;
        frame_ = sel.objects;
        // The last object selected by the band becomes current.
        setCurrentObject(frame_.empty() ? nullptr : frame_.back());
        break;
    }
    case Drag::None:
        break;
    }
    emit selectionChanged();
}

// ---- object drags

void SchemeEditor::objectPressed(SchemeObject* object) {
    if (!object) return;
    if (!runMode_) {
        // The state before a possible drag; kept only when the object moves.
        pendingDrag_ = undo_.capture();
        pendingObject_ = object;
        // A click selects: the object alone shows the handles.
        if (frame_.size() != 1 || frame_.front() != object) setFrame({object});
    }
    // In run mode a press only makes the object current.
    setCurrentObject(object);
}

void SchemeEditor::objectDragged(SchemeObject* object, std::optional<QPoint> container) {
    if (!object || runMode_) return;
    // The capture from the press holds the state from before the window moved the object, and it
    // is used only when it was taken for this same object.
    if (pendingDrag_ && pendingObject_ == object)
        undo_.record(QStringLiteral("Перемещение объекта"), std::move(*pendingDrag_));
    else
        undo_.record(QStringLiteral("Перемещение объекта"));
    pendingDrag_.reset();
    pendingObject_ = nullptr;
    finishObjectDrag(*object, container);
    touched();
    emit objectChanged(object);
    setCurrentObject(object);
    setFrame({object});
}

bool SchemeEditor::setGeometry(const std::vector<std::pair<SchemeObject*, QRect>>& geometry) {
    if (!editable() || geometry.empty()) return false;
    // One undo entry covers all the objects, and the signals follow once every object has its new
    // rectangle.
    undo_.record(QStringLiteral("Размер объектов"));
    for (const auto& [o, r] : geometry) {
        o->setLeft(r.left());
        o->setTop(r.top());
        o->setWidth(r.width());
        o->setHeight(r.height());
    }
    touched();
    for (const auto& [o, r] : geometry)
        emit objectChanged(o);
    return true;
}

// ---- commands

bool SchemeEditor::nudge(Direction d) {
    if (!editable()) return false;
    // Each nudge moves by one unit along one axis.
    const int dx = d == Direction::Left ? -1 : d == Direction::Right ? 1 : 0;
    const int dy = d == Direction::Up ? -1 : d == Direction::Down ? 1 : 0;
    const bool label = variables_ && label_ >= 1 && label_ <= variables_->PeremCount();
    const bool element = validElement(scheme_, element_);
    const std::vector<SchemeObject*> objects = selectedObjects();
    const bool object = !objects.empty();
    if (!label && !element && !object) return false;
    std::vector<int> labels;
    if (label) labels.push_back(label_);
    // One undo entry covers the label, the element and the objects together; the label's number is
    // passed so that its place is saved too.
    undo_.record(QStringLiteral("Сдвиг"), labels);
    if (label) {
        Tx2& v = variables_->perem(label_);
        v.Left += dx;
        v.Right += dx;
        v.Top += dy;
        v.Bottom += dy;
        emit labelsChanged();
    }
    if (element) {
        moveDrawnElementBy(scheme_, element_, dx, dy);
        emit drawnLayerChanged();
    }
    for (SchemeObject* o : objects) {
        if (dx) o->setLeft(o->left() + dx);
        if (dy) o->setTop(o->top() + dy);
        emit objectChanged(o);
    }
    touched();
    return true;
}

bool SchemeEditor::bringToFront() {
    if (!editable() || !current_ || scheme_.indexOf(current_) < 0) return false;
    undo_.record(QStringLiteral("На передний план"));
    // The last place in the object order is the front.
    scheme_.moveObject(current_, scheme_.objectCount() - 1);
    touched();
    emit orderChanged();
    return true;
}

bool SchemeEditor::sendToBack() {
    if (!editable() || !current_ || scheme_.indexOf(current_) < 0) return false;
    undo_.record(QStringLiteral("На задний план"));
    scheme_.moveObject(current_, 0);
    touched();
    emit orderChanged();
    return true;
}

bool SchemeEditor::deleteSelection() {
    if (!editable()) return false;
    bool done = false;
    // Only a used element is deleted, so deleting it a second time does nothing here.
    if (validElement(scheme_, element_) && scheme_.elements[size_t(element_ - 1)].used) {
        undo_.record(QStringLiteral("Удаление элемента"));
        // The element's place stays: variables and the incidence table count elements by number.
        scheme_.elements[size_t(element_ - 1)].used = false;
        element_ = 0;
        touched();
        emit drawnLayerChanged();
        done = true;
    }
    const std::vector<SchemeObject*> objects = selectedObjects();
    if (objects.empty()) return done;
    // When an element was deleted, its undo entry already covers the objects too.
    if (!done)
        undo_.record(objects.size() == 1 ? QStringLiteral("Удаление объекта")
                                         : QStringLiteral("Удаление объектов"));
    setCurrentObject(nullptr);
    for (SchemeObject* o : objects)
        removeObjectNow(o);
    frame_.clear();
    touched();
    emit selectionChanged();
    return true;
}

std::vector<SchemeObject*> SchemeEditor::selectedObjects() const {
    std::vector<SchemeObject*> out;
    // Frame entries no longer in the scheme are ignored; without any, the current object is used.
    for (SchemeObject* o : frame_)
        if (scheme_.indexOf(o) >= 0) out.push_back(o);
    if (out.empty() && current_ && scheme_.indexOf(current_) >= 0) out.push_back(current_);
    return out;
}

bool SchemeEditor::selectAll() {
    if (!editable()) return false;
    std::vector<SchemeObject*> all;
    // Hidden objects are left out, and the drawn-layer selection is cleared.
    for (const auto& o : scheme_.objects())
        if (o->visible()) all.push_back(o.get());
    element_ = line_ = segment_ = label_ = 0;
    frame_ = all;
    setCurrentObject(all.empty() ? nullptr : all.back());
    emit selectionChanged();
    return !all.empty();
}

bool SchemeEditor::bindVariable(SchemeObject* o, const QString& name, QString* error) {
    // The class check runs only when setProperty would otherwise accept the object; any other
    // failure gets setProperty's own message.
    if (o && editable() && scheme_.indexOf(o) >= 0 && !classHasProperty(o->className(), u"NamePerem")) {
        if (error) *error = kNoNamePeremError.arg(o->name(), o->className());
        return false;
    }
    return setProperty(o, QStringLiteral("NamePerem"), PropValue::ofString(name), error);
}

bool SchemeEditor::deleteCurrentObject() {
    if (!editable() || !current_ || scheme_.indexOf(current_) < 0) return false;
    undo_.record(QStringLiteral("Удаление объекта"));
    SchemeObject* o = current_;
    setCurrentObject(nullptr);
    removeObjectNow(o);
    touched();
    emit selectionChanged();
    return true;
}

bool SchemeEditor::setProperty(SchemeObject* o, const QString& prop, const PropValue& v, QString* error) {
    auto fail = [&](const QString& e) {
        if (error) *error = e;
        return false;
    };
    if (!editable()) return fail(QStringLiteral("Свойства меняются только в режиме редактирования"));
    if (!o || scheme_.indexOf(o) < 0) return fail(QStringLiteral("Объект не найден"));
    const QString problem = checkPropertyValue(scheme_, *o, prop, v);
    if (!problem.isEmpty()) return fail(problem);
    const bool isName = prop.compare(u"Name", Qt::CaseInsensitive) == 0;
    PropValue value = v;
    // A whole number typed into a real property is stored as a real, as the setter would.
    if (value.kind == PropValue::Kind::Integer) {
        const PropValue* stored = o->value(prop);
        const std::optional<PropValue> def = stored ? std::nullopt : o->defaultValue(prop);
        const PropValue* old = stored ? stored : def ? &*def : nullptr;
        // Example: 5 typed into a Real property is stored as 5.0.
        if (old && old->kind == PropValue::Kind::Real) value = PropValue::ofReal(double(v.integer));
    }
    // An unchanged value returns true without an undo entry. Names compare case-sensitively here,
    // so a rename that changes only the case is recorded.
    if (isName ? o->name() == value.text : (o->value(prop) && *o->value(prop) == value)) return true;
    undo_.record(QStringLiteral("Свойство %1").arg(prop));
    if (isName)
        o->setName(value.text);
    else
        o->set(prop, value);
    touched();
    emit objectChanged(o);
    return true;
}

bool SchemeEditor::removeProperty(SchemeObject* o, const QString& prop) {
    // Only a property that is stored can be removed.
    if (!editable() || !o || !o->has(prop)) return false;
    undo_.record(QStringLiteral("Свойство %1").arg(prop));
    o->remove(prop);
    touched();
    emit objectChanged(o);
    return true;
}

bool SchemeEditor::setObjectText(SchemeObject* o, const QString& text, ObjectTextError* error) {
    if (!editable() || !o || scheme_.indexOf(o) < 0) {
        if (error) *error = {0, QStringLiteral("Объект не найден")};
        return false;
    }
    SchemeObject next = *o;
    // The text is read into a copy first, so undo is recorded only for text that was accepted, and
    // a failed read leaves o as it was.
    if (!readTextIntoObject(scheme_, next, text, error)) return false;
    undo_.record(QStringLiteral("Общие свойства"));
    *o = std::move(next);
    touched();
    emit objectChanged(o);
    return true;
}

bool SchemeEditor::commitObjectEdit(SchemeObject* o, const TextObject& before, const QString& what) {
    // The caller has already edited o and passes the state from before. The edit is undone for a
    // moment so that undo_ records the earlier state, and is then put back. Outside edit mode the
    // edit stays undone and false is returned.
    if (!o || scheme_.indexOf(o) < 0 || o->text() == before) return false;
    TextObject after = o->text();
    o->text() = before;
    if (!editable()) return false;
    undo_.record(what);
    o->text() = std::move(after);
    touched();
    emit objectChanged(o);
    return true;
}

bool SchemeEditor::setPictures(SchemeObject* o, const std::vector<std::pair<QString, QByteArray>>& pictures) {
    if (!editable() || !o || scheme_.indexOf(o) < 0 || pictures.empty()) return false;
    bool differs = false;
    for (const auto& [slot, file] : pictures)
        differs = differs || o->pictureFile(slot) != file;
    if (!differs) return true;
    undo_.record(QStringLiteral("Рисунки"));
    for (const auto& [slot, file] : pictures) {
        // An empty file clears the slot; any other file is stored together with what
        // sniffPictureFile returns for it.
        if (file.isEmpty())
            o->clearPicture(slot);
        else
            o->setPictureFile(slot, file, sniffPictureFile(file));
    }
    touched();
    emit objectChanged(o);
    return true;
}

bool SchemeEditor::setElement(int i, const DrawnElement& value) {
    if (!editable() || !validElement(scheme_, i)) return false;
    // An unchanged element returns true without an undo entry.
    if (scheme_.elements[size_t(i - 1)] == value) return true;
    undo_.record(QStringLiteral("Свойства элемента"));
    scheme_.elements[size_t(i - 1)] = value;
    touched();
    emit drawnLayerChanged();
    return true;
}

bool SchemeEditor::setLine(int i, const DrawnLine& value) {
    if (!editable() || !validLine(scheme_, i)) return false;
    if (scheme_.lines[size_t(i - 1)] == value) return true;
    undo_.record(QStringLiteral("Параметры линии"));
    scheme_.lines[size_t(i - 1)] = value;
    // A line change recomputes the line's incidence; setElement leaves the table as it was.
    updateLineIncidence(scheme_, i);
    touched();
    emit drawnLayerChanged();
    return true;
}

bool SchemeEditor::setLineFlag(int i, bool isLine) {
    if (!validLine(scheme_, i)) return false;
    DrawnLine l = scheme_.lines[size_t(i - 1)];
    l.isLine = isLine;
    // Returns false outside edit mode, and true with no undo entry when the flag already has the
    // requested value.
    if (!editable() || scheme_.lines[size_t(i - 1)] == l) return editable();
    undo_.record(isLine ? QStringLiteral("Это линия") : QStringLiteral("Это закоротка"));
    scheme_.lines[size_t(i - 1)] = l;
    touched();
    emit drawnLayerChanged();
    return true;
}

QString SchemeEditor::copyText() const {
    std::vector<const SchemeObject*> objects;
    // Frame entries no longer in the scheme are skipped, and an empty frame falls back to the
    // current object.
    for (SchemeObject* o : frame_)
        if (scheme_.indexOf(o) >= 0) objects.push_back(o);
    // Without a frame the object pressed last is what the user means.
    if (objects.empty() && current_ && scheme_.indexOf(current_) >= 0) objects.push_back(current_);
    if (objects.empty()) return {};
    return copyObjectsText(objects);
}

PasteResult SchemeEditor::paste(const QString& text, RandomSource& random) {
    if (!editable()) return {};
    // The entry is recorded before pasting because the paste changes the scheme. When nothing was
    // pasted, the entry is cancelled and the modified flag is put back.
    undo_.record(QStringLiteral("Вставка"));
    const bool wasModified = scheme_.modified;
    PasteResult r = pasteObjectsText(scheme_, text, random);
    if (r.pasted.empty()) {
        undo_.cancel();
        scheme_.modified = wasModified;
        return r;
    }
    touched();
    for (SchemeObject* o : r.pasted)
        emit objectAdded(o);
    // Pasted objects are added to the frame already there rather than taking its place.
    frame_.insert(frame_.end(), r.pasted.begin(), r.pasted.end());
    setCurrentObject(r.pasted.back());
    emit selectionChanged();
    return r;
}

void SchemeEditor::objectCreated(SchemeObject* object) {
    if (!object || scheme_.indexOf(object) < 0) return;
    // The object already exists, so it is recorded as added rather than captured before the
    // change.
    undo_.recordAdded(object, QStringLiteral("Создание объекта"));
    touched();
    setCurrentObject(object);
    setFrame({object});
}

void SchemeEditor::applyRestore(const RestoreResult& r) {
    // forgetMissing runs first, so no signal carries a pointer to an object the restore removed.
    forgetMissing();
    for (SchemeObject* o : r.changed)
        emit objectChanged(o);
    for (SchemeObject* o : r.added)
        emit objectAdded(o);
    if (r.orderChanged || !r.added.empty()) emit orderChanged();
    if (r.drawnLayerChanged || r.settingsChanged) emit drawnLayerChanged();
    if (r.labelsChanged) emit labelsChanged();
    emit selectionChanged();
    // modifiedChanged is sent every time, since a restore may set the flag either way.
    emit modifiedChanged(scheme_.modified);
}

bool SchemeEditor::undo() {
    if (!editable()) return false;
    // Any drag or band is ended first, so it cannot go on acting on the restored state.
    drag_ = Drag::None;
    band_ = false;
    RestoreResult r;
    if (!undo_.undo(&r)) return false;
    applyRestore(r);
    return true;
}

bool SchemeEditor::redo() {
    if (!editable()) return false;
    drag_ = Drag::None;
    band_ = false;
    RestoreResult r;
    if (!undo_.redo(&r)) return false;
    applyRestore(r);
    return true;
}

} // namespace kordan
