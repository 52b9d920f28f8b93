/*
 * Puts a scheme editor behind a scheme window. Mouse reports from the window go to the
 * SchemeEditor, and the editor's change signals come back as redraws, removals and restacking.
 * Above the canvas, an EditOverlay paints the rubber band, the element outline and the frame
 * around the selected objects, and eight SizeHandle widgets on the corners and edge midpoints
 * resize that selection. A handle drag is previewed in the overlay's pending rectangle and applied
 * once, on release, through dragHandle as one setGeometry call. Every mouse path first calls sync,
 * which copies the window's run mode into the editor and refuses editing in run mode.
 */
#include "ui/editor/schemeeditview.h"

#include "trends/trendchart.h"

#include "ui/editor/drawndialogs.h"
#include "ui/editor/editactions.h"
#include "ui/editor/objecttextdialog.h"
#include "ui/editor/twopicturedialog.h"
#include "ui/tform1.h"
#include "ui/widgets/objectwidget.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace kordan::ui {

// Drawn above the objects: band, element outline, selection frame. Mouse
// events pass through it, except on the size handles, which are its children.
class EditOverlay : public QWidget {
public:
    // The overlay is a child of the canvas sized to it, and the event filter on the canvas keeps
    // that size as the canvas is resized.
    EditOverlay(SchemeEditView* view, QWidget* canvas) : QWidget(canvas), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(canvas->rect());
        canvas->installEventFilter(this);
    }
    QRect pending; // the frame while a handle is dragged
    // These are QPointers so that a handle deleted with the canvas reads as null; updateOverlay,
    // restack and the view's destructor skip such entries.
    std::vector<QPointer<QWidget>> handles;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Returning false lets the canvas still handle its own events.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        SchemeEditor* ed = view_->editor();
        TForm1* form = view_->form();
        if (!ed || !form) return;
        auto screen = [form](const QRect& r) {
            // Editor rectangles are in scheme coordinates, so both corners go through the window's
            // toScreen.
            return QRect(form->toScreen(r.topLeft()), form->toScreen(r.bottomRight()));
        };
        if (ed->bandActive()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(screen(ed->bandRect()));
        }
        const QRect outline = ed->elementOutline();
        if (!outline.isEmpty()) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            p.drawRect(screen(outline));
        }
        // frameRect is already in canvas coordinates, being built from widget geometries, so it
        // needs no mapping; a drag in progress replaces it with its preview.
        const QRect frame = pending.isValid() ? pending : view_->frameRect();
        if (frame.isValid()) {
            p.setPen(QPen(QColor(0, 0, 160), 1, Qt::DotLine));
            // With a one-pixel pen drawRect reaches one pixel past right() and bottom(), so moving
            // the top-left out by one puts the dotted line one pixel outside the objects on all
            // four sides.
            p.drawRect(frame.adjusted(-1, -1, 0, 0));
        }
    }

private:
    SchemeEditView* view_;
};

namespace {

// This is the side of a square handle in pixels; handleRects centres the handles on the frame
// edges with it.
constexpr int kHandle = 6;

// One of eight resize handles; its index runs clockwise from the top-left corner (0 top-left, 1
// top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left), matching
// handleRects, the cursor table and the side tests.
class SizeHandle : public QWidget {
public:
    SizeHandle(SchemeEditView* view, EditOverlay* overlay, int index)
        : QWidget(overlay->parentWidget()), view_(view), overlay_(overlay), index_(index) {
        resize(kHandle, kHandle);
        static const Qt::CursorShape shapes[] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        // index must be 0..7 to stay inside the table, and the view's constructor makes exactly
        // these.
        setCursor(shapes[index]);
        // It stays hidden until updateOverlay places it beside a valid frame.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        start_ = e->globalPosition().toPoint();
        // The frame at press time is the base of the preview; an invalid origin_ makes moves and
        // releases without a press on this handle do nothing.
        origin_ = view_->frameRect();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || !origin_.isValid()) return;
        overlay_->pending = moved(e->globalPosition().toPoint() - start_);
        overlay_->update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !origin_.isValid()) return;
        const QPoint delta = e->globalPosition().toPoint() - start_;
        overlay_->pending = QRect();
        origin_ = QRect();
        // A click without movement changes nothing; otherwise the whole delta goes to the view at
        // once, so each drag is a single edit.
        if (!delta.isNull()) view_->dragHandle(index_, delta);
        overlay_->update();
    }

private:
    // Uses the same side tests as dragHandle, but normalized() flips a preview dragged past the
    // opposite edge; for example, origin (10,10)-(50,50) with handle 7 moved by +60 gives left 70,
    // normalized to (50,10)-(70,50).
    QRect moved(const QPoint& d) const {
        QRect r = origin_;
        const bool left = index_ == 0 || index_ == 6 || index_ == 7;
        const bool right = index_ >= 2 && index_ <= 4;
        const bool top = index_ <= 2;
        const bool bottom = index_ >= 4 && index_ <= 6;
        if (left) r.setLeft(r.left() + d.x());
        if (right) r.setRight(r.right() + d.x());
        if (top) r.setTop(r.top() + d.y());
        if (bottom) r.setBottom(r.bottom() + d.y());
        return r.normalized();
    }
    SchemeEditView* view_;
    EditOverlay* overlay_;
    int index_;
    QPoint start_;
    QRect origin_;
};

} // namespace

SchemeEditView::SchemeEditView(TForm1* form, SchemeEditor* editor, QObject* parent)
    : QObject(parent ? parent : static_cast<QObject*>(form)), form_(form), editor_(editor) {
    setObjectName(QStringLiteral("SchemeEditView"));
    overlay_ = new EditOverlay(this, form->canvas());
    for (int i = 0; i < 8; ++i)
        overlay_->handles.push_back(new SizeHandle(this, overlay_, i));
    buildMenus();
    // By default menus open at the mouse; as a member, this can be replaced to change how menus
    // are shown.
    popup = [](QMenu* m) { m->popup(QCursor::pos()); };

    // ---- the window's reports -> the editor
    connect(form, &TForm1::canvasPressed, this, [this](const QPoint& p, Qt::MouseButton button) {
        if (!sync()) return;
        // press returns what was hit; lastHit_ keeps it for the menu actions, which read
        // lastHit_.index after the menu closes.
        lastHit_ = editor_->press(p);
        lastMenu_ = canvasMenuFor(editor_->scheme(), editor_->variables(), lastHit_);
        // The window draws the selected element and line itself, so it is told after each press.
        form_->setSelectedElement(editor_->selectedElement());
        form_->setSelectedLine(editor_->selectedLine());
        if (button == Qt::RightButton) {
            // The right button selects and opens a menu; it drags nothing.
            editor_->release(p);
            showMenu(canvasMenu(lastMenu_));
        }
    });
    connect(form, &TForm1::canvasMouseMoved, this, [this](const QPoint& p, Qt::MouseButtons) {
        if (sync()) editor_->mouseMove(p);
    });
    connect(form, &TForm1::canvasReleased, this, [this](const QPoint& p, Qt::MouseButton) {
        if (sync()) editor_->release(p);
    });
    connect(form, &TForm1::objectPressed, this, [this](SchemeObject* o, Qt::MouseButton button) {
        if (!sync()) return;
        editor_->objectPressed(o);
        if (button == Qt::RightButton) showMenu(objectMenu_);
    });
    // A double click on a moving trend opens its chart settings.
    connect(form, &TForm1::objectDoubleClicked, this, [this](SchemeObject* o) {
        // Only trend objects qualify, and the object becomes the editor's current object before
        // its dialog opens.
        if (!sync() || !o || !isTrendClass(o->className())) return;
        editor_->setCurrentObject(o);
        showSpecialProperties(form_, *editor_, o);
    });
    connect(form, &TForm1::objectMoved, this, [this](SchemeObject* o) {
        if (editor_) editor_->objectDragged(o);
    });
    // The editor turns read-only the moment its window enters run mode.
    connect(form, &TForm1::runModeChanged, this, [this](bool) {
        // The result of sync is not needed here; it is called for the mode copy, and updateOverlay
        // then hides the handles in run mode.
        sync();
        updateOverlay();
    });
    twoPictures = [this](SchemeObject* o, int kind) {
        if (!editor_) return;
        TwoPictureDialog dlg(*editor_, o, form_);
        // Kind 132 gets the two lamp pictures as presets and any other kind the two switch
        // pictures, with true and false picking the two pictures of each pair.
        dlg.preset(kind == 132 ? lampPicture(true) : switchPicture(true),
                   kind == 132 ? lampPicture(false) : switchPicture(false));
        dlg.exec();
    };
    connect(form, &TForm1::objectCreated, this, [this](SchemeObject* o, int kind) {
        if (!editor_) return;
        editor_->objectCreated(o);
        // The pictures are chosen as the object is made (the window has preset them).
        if ((kind == 132 || kind == 136) && twoPictures && editor_->scheme().indexOf(o) >= 0)
            twoPictures(o, kind);
    });

    // ---- the editor's changes -> the window
    connect(editor, &SchemeEditor::objectChanged, this, [this](SchemeObject* o) {
        form_->objectChanged(o);
        updateOverlay();
    });
    connect(editor, &SchemeEditor::objectAdded, this, [this](SchemeObject* o) {
        form_->objectChanged(o);
        // A new widget is restacked into scheme order so it does not end up above the overlay and
        // handles.
        restack();
    });
    connect(editor, &SchemeEditor::objectAboutToBeRemoved, this,
            [this](SchemeObject* o) { form_->removeObject(o); });
    connect(editor, &SchemeEditor::orderChanged, this, [this] { restack(); });
    connect(editor, &SchemeEditor::drawnLayerChanged, this, [this] {
        form_->setSelectedElement(editor_->selectedElement());
        form_->setSelectedLine(editor_->selectedLine());
        form_->redraw();
    });
    connect(editor, &SchemeEditor::selectionChanged, this, [this] { updateOverlay(); });
    connect(editor, &SchemeEditor::labelsChanged, this, [this] { form_->redraw(); });
    // An initial restack puts existing object widgets in scheme order with the overlay on top.
    restack();
}

SchemeEditView::~SchemeEditView() {
    // The overlay and handles belong to the canvas; take them along when it is still there.
    if (overlay_) {
        for (const QPointer<QWidget>& h : overlay_->handles)
            delete h.data();
        delete overlay_.data();
    }
}

// Every mouse path is gated here: true only when both editor and window exist and the window is in
// edit mode.
bool SchemeEditView::sync() {
    if (!editor_ || !form_) return false;
    // The window knows the mode; the editor follows it.
    if (editor_->runMode() != form_->runMode()) editor_->setRunMode(form_->runMode());
    return !editor_->runMode();
}

void SchemeEditView::showMenu(QMenu* menu) {
    if (menu && popup) popup(menu);
}

QMenu* SchemeEditView::canvasMenu(CanvasMenu kind) const {
    // The object menu lives outside menus_; a kind with no menu gives null, which showMenu
    // ignores.
    if (kind == CanvasMenu::Object) return objectMenu_;
    auto it = menus_.find(kind);
    return it == menus_.end() ? nullptr : it->second;
}

void SchemeEditView::buildMenus() {
    // The menus are children of the window, so they are deleted with it.
    QWidget* owner = form_;
    auto menu = [&](CanvasMenu kind) {
        auto* m = new QMenu(owner);
        menus_[kind] = m;
        return m;
    };
    auto elementEditor = [this] {
        if (!editor_) return;
        // lastHit_ is read when the action runs, so it is the hit of the press that opened the
        // menu.
        ElementDialog dlg(*editor_, lastHit_.index, form_);
        dlg.exec();
    };
    menu(CanvasMenu::Element)->addAction(QStringLiteral("Cвойст&ва Элемента"), this, elementEditor);
    QMenu* sub = menu(CanvasMenu::Substation);
    sub->addAction(QStringLiteral("Свойства подстанции"), this, elementEditor);
    sub->addAction(QStringLiteral("Зайти на эту подстанцию"), this, [this] {
        const auto& els = editor_->scheme().elements;
        // lastHit_.index is 1-based into elements, and out-of-range indices open nothing.
        if (lastHit_.index >= 1 && size_t(lastHit_.index) <= els.size())
            emit openSchemeRequested(els[size_t(lastHit_.index - 1)].name);
    });
    menu(CanvasMenu::Label)->addAction(QStringLiteral("Редактировать текст"), this, [this] {
        emit editVariableRequested(lastHit_.index);
    });
    QMenu* num = menu(CanvasMenu::NumericLabel);
    num->addAction(QStringLiteral("Редактировать  числовые значения"), this,
                   [this] { emit editVariableRequested(lastHit_.index); });
    num->addAction(QStringLiteral("Редактировать цвет и шрифт"), this,
                   [this] { emit labelFontRequested(lastHit_.index); });
    QMenu* line = menu(CanvasMenu::Line);
    line->addAction(QStringLiteral("Парметры линии"), this, [this] {
        if (!editor_) return;
        LineDialog dlg(*editor_, lastHit_.index, form_);
        dlg.exec();
    });
    line->addAction(QStringLiteral("Это закоротка"), this,
                    [this] { editor_->setLineFlag(lastHit_.index, false); });
    line->addAction(QStringLiteral("Это  линия"), this,
                    [this] { editor_->setLineFlag(lastHit_.index, true); });

    objectMenu_ = new QMenu(owner);
    // The object actions use the editor's current object, which objectPressed set before the menu
    // opened, or null when there is none.
    auto current = [this] { return editor_ ? editor_->currentObject() : nullptr; };
    objectMenu_->addAction(QStringLiteral("Общие свойства"), this, [this, current] {
        if (SchemeObject* o = current()) {
            ObjectTextDialog dlg(*editor_, o, form_);
            dlg.exec();
        }
    });
    objectMenu_->addAction(QStringLiteral("Редактор свойств"), this,
                           [this, current] { emit inspectorRequested(current()); });
    QAction* scripts = objectMenu_->addAction(QStringLiteral("Редактор действий и сценариев"));
    scripts->setVisible(false);
    objectMenu_->addAction(QStringLiteral("Удалить"), this, [this] {
        if (editor_) editor_->deleteCurrentObject();
    });
    objectMenu_->addAction(QStringLiteral("Специальные свойства"), this, [this, current] {
        if (SchemeObject* o = current()) showSpecialProperties(form_, *editor_, o);
    });
    objectMenu_->addAction(QStringLiteral("Редактировать переменную"), this, [this, current] {
        if (SchemeObject* o = current()) emit bindRequested(o);
    });
    QAction* history = objectMenu_->addAction(QStringLiteral("История изменения"), this, [this, current] {
        // History is asked for by the bound variable's name, and the main window looks it up.
        if (SchemeObject* o = current()) emit historyRequested(o->namePerem());
    });
    history->setObjectName(QStringLiteral("N_History"));
    objectMenu_->setToolTipsVisible(true);
}

void SchemeEditView::restack() {
    if (!form_ || !editor_ || !overlay_) return;
    // Raising each widget in the scheme's object order leaves the last object topmost, so the
    // window's stacking follows the scheme; the overlay and handles are then raised above them
    // all.
    for (const auto& o : editor_->scheme().objects())
        if (QWidget* w = form_->widgetFor(o.get())) w->raise();
    overlay_->raise();
    for (const QPointer<QWidget>& h : overlay_->handles)
        if (h) h->raise();
    updateOverlay();
}

QRect SchemeEditView::frameRect() const {
    // The result is the union of the framed objects' widget geometries in canvas coordinates;
    // objects without a widget add nothing, and an empty frame gives an invalid rect.
    QRect r;
    if (!form_ || !editor_) return r;
    for (SchemeObject* o : editor_->frame())
        if (QWidget* w = form_->widgetFor(o)) r = r.united(w->geometry());
    return r;
}

std::vector<QRect> SchemeEditView::handleRects() const {
    const QRect f = frameRect();
    if (!f.isValid()) return {};
    // Handles straddle the frame: for a frame at (10,20) sized 100x50 (right 109, bottom 69) this
    // gives l=6, r=107, t=16, b=67, cx=56 and cy=41, so handle 0 covers 6..11 by 16..21 around the
    // corner (10,20).
    const int l = f.left() - kHandle / 2 - 1, r = f.right() - kHandle / 2 + 1;
    const int t = f.top() - kHandle / 2 - 1, b = f.bottom() - kHandle / 2 + 1;
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    const QPoint at[] = {{l, t}, {cx, t}, {r, t}, {r, cy}, {r, b}, {cx, b}, {l, b}, {l, cy}};
    std::vector<QRect> out;
    for (const QPoint& p : at)
        out.emplace_back(p, QSize(kHandle, kHandle));
    return out;
}

bool SchemeEditView::dragHandle(int h, const QPoint& d) {
    // Handle indices outside 0..7, or an empty frame, are refused with false.
    if (!editor_ || h < 0 || h > 7 || editor_->frame().empty()) return false;
    const bool left = h == 0 || h == 6 || h == 7;
    const bool right = h >= 2 && h <= 4;
    const bool top = h <= 2;
    const bool bottom = h >= 4 && h <= 6;
    std::vector<std::pair<SchemeObject*, QRect>> geometry;
    for (SchemeObject* o : editor_->frame()) {
        QRect r(o->left(), o->top(), o->width(), o->height());
        if (QWidget* w = form_->widgetFor(o)) r = w->geometry(); // the size the object shows
        // Each side moves by the delta but stops at the opposite side instead of flipping, so an
        // object shrinks to one pixel at most; for example, handle 4 with delta (5,-100) on a
        // 40-high object widens it by 5 and leaves a height of 1.
        if (left) r.setLeft(qMin(r.left() + d.x(), r.right()));
        if (right) r.setRight(qMax(r.right() + d.x(), r.left()));
        if (top) r.setTop(qMin(r.top() + d.y(), r.bottom()));
        if (bottom) r.setBottom(qMax(r.bottom() + d.y(), r.top()));
        geometry.emplace_back(o, r);
    }
    // All framed objects go to the editor in one setGeometry call, and its result is returned.
    return editor_->setGeometry(geometry);
}

void SchemeEditView::updateOverlay() {
    if (!form_ || !overlay_) return;
    // Handles show only in edit mode; in run mode rects stays empty and every handle is hidden.
    const bool show = editor_ && !editor_->runMode();
    const std::vector<QRect> rects = show ? handleRects() : std::vector<QRect>();
    for (size_t i = 0; i < overlay_->handles.size(); ++i) {
        QWidget* h = overlay_->handles[i];
        if (!h) continue;
        // When there are fewer rects than handles, including none for an invalid frame, the
        // remaining handles are hidden.
        if (i < rects.size()) {
            h->setGeometry(rects[i]);
            h->show();
            // A shown handle is raised again in case an object widget has gone above it since the
            // last restack.
            h->raise();
        } else {
            h->hide();
        }
    }
    overlay_->update();
}

} // namespace kordan::ui
