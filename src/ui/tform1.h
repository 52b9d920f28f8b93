#pragma once
// TForm1: the window of one scheme. Bottom to top: the canvas layer
// (background colour, grid, background picture, the drawn elements and lines
// of older schemes), the object layer (one widget per scheme object, driven
// by the scheme model), and what the editing tools draw. It goes into the
// main window's MDI area as a sub-window's widget; its title is the scheme name.
#include "model/schemes/scheme.h"
#include "ui/creationtool.h"

#include <QHash>
#include <QScrollArea>
#include <functional>
#include <unordered_map>

namespace kordan {
class VariableTable;
}

namespace kordan::ui {

class ObjectWidget;

class TForm1 : public QScrollArea {
    Q_OBJECT
public:
    explicit TForm1(Scheme& scheme, QWidget* parent = nullptr, CreationTool& tool = CreationTool::instance());
    ~TForm1() override;

    Scheme& scheme() const { return scheme_; }
    // The widget that holds the canvas layer and the objects.
    QWidget* canvas() const { return canvas_; }

    // ---- modes
    bool runMode() const { return runMode_; }
    // Run mode: objects are operated, no longer dragged; creation tools are ignored.
    void setRunMode(bool run);

    // ---- the observer hook of the model: call after changing an object.
    // An object this window does not show yet (pasted, loaded) gets its widget.
    void objectChanged(SchemeObject* object);
    // After the scheme's objects were replaced (loading): one widget per object, in order.
    void rebuildObjects();
    // Deletes an object's widget and the object itself.
    void removeObject(SchemeObject* object);
    QWidget* widgetFor(const SchemeObject* object) const;
    ObjectWidget* objectWidget(const SchemeObject* object) const;

    // ---- creation
    // Creates an object of a kind at (left, top) (unscaled canvas coordinates)
    // with the catalogue's defaults, its class's size and, for picture kinds,
    // the placeholder picture; a name already taken leaves the object unnamed.
    // Returns the object (nullptr for a kind this window cannot create).
    SchemeObject* createObject(int kind, int left, int top, const QString& name = QString(), int variant = 1);

    // ---- canvas
    // Zoom box text -> percent: digits only; empty, non-integer or 0 give 100; at most 10000.
    static int zoomFromText(const QString& text);
    void setZoomText(const QString& text);
    // Read at every redraw (the main window's zoom box).
    void setZoomProvider(std::function<QString()> provider) { zoomProvider_ = std::move(provider); }
    // Suspends painting of the canvas layer (while the main window starts up).
    void setPaintSuspended(bool suspended);
    // The engine's autorun flag: in edit mode the canvas is not repainted while it is set.
    void setAutorunProvider(std::function<bool()> provider) { autorunProvider_ = std::move(provider); }
    void redraw();
    // Canvas pixels <-> unscaled canvas coordinates.
    QPoint toScheme(const QPoint& screen) const;
    QPoint toScreen(const QPoint& scheme) const;

    // The variables whose label rectangles can be picked on this scheme.
    void setVariableTable(const VariableTable* table) { variables_ = table; }
    // Hit tests at an unscaled point: drawn element (1-based, 0 none), drawn
    // line within 5 units (1-based, 0 none; segment 1..6), variable label (1-based, 0 none).
    int elementAt(const QPoint& p) const;
    int lineAt(const QPoint& p, int* segment = nullptr) const;
    int variableLabelAt(const QPoint& p) const;
    // Selected drawn element and line (1-based, 0 none), outlined in edit mode.
    void setSelectedElement(int index);
    void setSelectedLine(int index);

    // Paints the canvas layer (used by the canvas widget and by snapshots).
    void paintCanvas(QPainter& p, const QRect& area);
    // The extent of everything drawn on the scheme, in canvas pixels, at most
    // kMaxCanvasSide each way: an object or drawn element reaching further
    // (a stray coordinate) is left off the canvas rather than making it
    // gigabytes large, and is named by outsideCanvas().
    static constexpr int kMaxCanvasSide = 8000;
    QSize contentSize() const;
    // What the last contentSize() left off the canvas: object names, "элемент N", "линия N".
    const QStringList& outsideCanvas() const { return outside_; }
    int redrawCount() const { return redrawCount_; }

    void updateCaption();

    // Asked when the window is about to close; false keeps it open.
    std::function<bool()> closeRequested;

signals:
    // An object was made by a press with a creation tool; the main window
    // continues with the kind's follow-up (binding, text or picture dialogs).
    void objectCreated(SchemeObject* object, int kind);
    void objectPressed(SchemeObject* object, Qt::MouseButton button);
    void objectClicked(SchemeObject* object);       // run mode
    void objectDoubleClicked(SchemeObject* object); // edit mode (special properties)
    void objectMoved(SchemeObject* object);         // edit mode, after a drag
    void objectValueChanged(SchemeObject* object);  // set by hand: slider, dial, track bar
    void objectDateChosen(SchemeObject* object);    // a date picker's calendar
    // The mouse came over an object (the status bar shows its HintOnStatusBar).
    void objectHovered(SchemeObject* object);
    // The window entered or left run mode.
    void runModeChanged(bool run);
    // Presses, moves and releases on the empty canvas, in unscaled coordinates.
    void canvasPressed(const QPoint& point, Qt::MouseButton button);
    void canvasMouseMoved(const QPoint& point, Qt::MouseButtons buttons);
    void canvasReleased(const QPoint& point, Qt::MouseButton button);
    // The canvas was sized without these items, which lie beyond its largest size.
    void canvasClipped(const QStringList& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class SchemeCanvas;
    void canvasPress(QMouseEvent* e);
    QWidget* addWidget(SchemeObject* object);
    void watch(QWidget* w);
    SchemeObject* objectOf(QObject* watched) const;
    void updateCanvasSize();
    const QImage& cachedPicture(const QByteArray& bytes) const;

    Scheme& scheme_;
    CreationTool& tool_;
    QWidget* canvas_;
    bool runMode_ = false;
    bool painting_ = false;
    bool suspended_ = false;
    int redrawCount_ = 0;
    int selectedElement_ = 0, selectedLine_ = 0;
    const VariableTable* variables_ = nullptr;
    std::function<QString()> zoomProvider_;
    std::function<bool()> autorunProvider_;
    std::unordered_map<const SchemeObject*, QWidget*> widgets_;
    // decoded picture files, by the address of their (kept) bytes
    mutable QHash<const char*, std::pair<QByteArray, QImage>> pictures_;
    mutable QStringList outside_;

    // drag state of an object in edit mode
    QWidget* dragged_ = nullptr;
    QPoint dragStart_, dragOrigin_;
    bool dragMoved_ = false;
};

} // namespace kordan::ui
