#pragma once
// Editing a scheme in edit mode, as a model: what a press on the canvas hits,
// the selection (current object, selection frame, drawn element, line segment,
// variable label), dragging drawn elements and line segments, the rubber band,
// one-pixel moves, stacking order, deleting, property edits and the object's
// text form, copy and paste, undo and redo. Windows drive it with canvas
// coordinates and show what its signals tell them; it runs without widgets.
#include "common/clock.h"
#include "model/schemes/scheme.h"
#include "schemes/bindings.h"
#include "schemes/clipboard.h"
#include "schemes/undo.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <array>
#include <optional>
#include <vector>

namespace kordan {

class VariableTable;

// A line segment is hit within this many unscaled canvas units.
inline constexpr int kLineHitDistance = 5;

// ---- geometry of the drawn layer (unscaled canvas units)

// The seven points of a drawn line's orthogonal polyline.
std::array<QPoint, 7> drawnLinePoints(const DrawnLine& line);
// Segment s (1..6) runs from point s-1 to point s; odd segments are horizontal.
bool isHorizontalSegment(int segment);
// The element's rectangle with its corners ordered.
QRect drawnElementRect(const DrawnElement& element);
// Whether any segment of the line meets the element's rectangle (edges included).
bool lineTouchesElement(const DrawnLine& line, const DrawnElement& element);

// ---- hit tests, in the order a press tries them

// The first used drawn element whose rectangle holds the point (1-based, 0 none).
int drawnElementAt(const Scheme& scheme, const QPoint& p);
struct LineHit {
    int line = 0;    // 1-based, 0 none
    int segment = 0; // 1..6
};
// The first drawn line with a segment within kLineHitDistance of the point.
LineHit drawnLineAt(const Scheme& scheme, const QPoint& p);
// The first variable whose label rectangle holds the point (1-based, 0 none).
int variableLabelAt(const VariableTable& variables, const QPoint& p);

enum class HitKind { Nothing, Element, Line, Label };
struct Hit {
    HitKind kind = HitKind::Nothing;
    int index = 0;   // element, line or variable (1-based)
    int segment = 0; // of a line
};
Hit hitTest(const Scheme& scheme, const VariableTable* variables, const QPoint& p);

// The canvas popup menu a press chooses.
enum class CanvasMenu {
    Object,       // empty canvas: the object menu
    Element,      // "Cвойст&ва Элемента"
    Substation,   // "Свойства подстанции", "Зайти на эту подстанцию"
    Label,        // "Редактировать текст"
    NumericLabel, // "Редактировать  числовые значения", "Редактировать цвет и шрифт"
    Line,         // "Парметры линии", "Это закоротка", "Это  линия"
};
CanvasMenu canvasMenuFor(const Scheme& scheme, const VariableTable* variables, const Hit& hit);

// ---- the rubber band (start where it was pressed, end where it was released)

struct BandSelection {
    std::vector<int> elements;          // 1-based drawn elements
    std::vector<SchemeObject*> objects; // for the selection frame
};
// Drawn elements in use with an x edge strictly between the band's x limits
// and a y edge strictly between its y limits; visible objects whose top-left
// corner lies strictly inside the band taken from start (left, top) to end
// (right, bottom) -- so a band drawn towards the top left takes no objects.
// Points are unscaled canvas units; objects compare in window pixels.
BandSelection rubberBandSelect(const Scheme& scheme, const QPoint& start, const QPoint& end);

// ---- moves of the drawn layer

// Moves element i (1-based) so its top-left corner is at topLeft; the
// connection points go with it.
bool moveDrawnElementTo(Scheme& scheme, int element, const QPoint& topLeft);
bool moveDrawnElementBy(Scheme& scheme, int element, int dx, int dy);
// Moves the element's three connection points, which travel with its rectangle.
void shiftConnectionPoints(DrawnElement& e, int dx, int dy);
// Moves a line segment across its direction: a horizontal one by dy, a vertical one by dx.
bool moveDrawnLineSegment(Scheme& scheme, int line, int segment, int dx, int dy);
// Recomputes which elements the line touches (its column of the incidence table).
void updateLineIncidence(Scheme& scheme, int line);

// The end of an object's drag: no client alignment; an object dropped at
// (0, 0) into another container goes back on the scheme at the container's
// position; a position with both coordinates non-zero is kept in Tag as
// Top * 65535 + Left.
void finishObjectDrag(SchemeObject& object, std::optional<QPoint> containerPosition = std::nullopt);

// ---- property edits

// Checks a property value for an object as the property's setter would:
// the name rules, and a value of the property's type. Empty when fine.
QString checkPropertyValue(const Scheme& scheme, const SchemeObject& object, const QString& property,
                           const PropValue& value);
// Reads the object's text form ("Общие свойства") back into the object:
// properties in the text replace or join the object's, nested objects
// (chart series) are those of the text. The header's class must stay.
bool readTextIntoObject(const Scheme& scheme, SchemeObject& object, const QString& text,
                        ObjectTextError* error);

inline const QString kInvalidNameError = QStringLiteral("\"%1\" - недопустимое имя компонента");
inline const QString kNameTakenError = QStringLiteral("Компонент с именем %1 уже существует");
inline const QString kWrongValueError = QStringLiteral("Недопустимое значение свойства %1");
// Object geometry stays within the canvas a scheme can have.
inline constexpr int kMaxSchemeExtent = 20000;
inline const QString kGeometryRangeError = QStringLiteral("%1: допустимо от %2 до %3");
inline const QString kNoNamePeremError = QStringLiteral("У объекта %1 (%2) нет свойства NamePerem");
inline const QString kPictureOpenError = QStringLiteral("Не удалось открыть рисунок %1");
inline const QString kPictureNameError =
    QStringLiteral("Имя файла рисунка \"%1\" нельзя сохранить в схеме: переименуйте файл");

enum class Direction { Up, Down, Left, Right };

class SchemeEditor : public QObject {
    Q_OBJECT
public:
    explicit SchemeEditor(Scheme& scheme, VariableTable* variables = nullptr, QObject* parent = nullptr);

    Scheme& scheme() const { return scheme_; }
    UndoStack& undoStack() { return undo_; }
    VariableTable* variables() const { return variables_; }
    void setVariables(VariableTable* variables);

    // In run mode no edit is made.
    bool runMode() const { return runMode_; }
    void setRunMode(bool run);

    // ---- selection
    SchemeObject* currentObject() const { return current_; }
    void setCurrentObject(SchemeObject* object);
    const std::vector<SchemeObject*>& frame() const { return frame_; }
    void setFrame(const std::vector<SchemeObject*>& objects);
    int selectedElement() const { return element_; }
    int selectedLine() const { return line_; }
    int selectedSegment() const { return segment_; }
    int selectedLabel() const { return label_; }
    const std::vector<int>& elementSelection() const { return elements_; }
    // Objects the frame and the current object name that are no longer on the scheme are dropped.
    void forgetMissing();

    // ---- the mouse on the canvas (unscaled units), edit mode
    Hit press(const QPoint& p);
    void mouseMove(const QPoint& p);
    void release(const QPoint& p);
    bool bandActive() const { return band_; }
    QRect bandRect() const { return QRect(bandStart_, bandEnd_).normalized(); }
    // The outline of a pressed drawn element at the mouse (empty when none).
    QRect elementOutline() const;

    // ---- object drags, reported by the window
    void objectPressed(SchemeObject* object);
    void objectDragged(SchemeObject* object, std::optional<QPoint> containerPosition = std::nullopt);
    // New geometry for objects (size handles of the selection frame), one edit.
    bool setGeometry(const std::vector<std::pair<SchemeObject*, QRect>>& geometry);

    // ---- commands of the menus
    bool nudge(Direction d);    // "Вверх", "Вниз", "Влево", "Вправо"
    bool bringToFront();        // "Объект на передний план"
    bool sendToBack();          // "Объект на задний план"
    bool deleteSelection();     // main menu "Удалить"
    bool deleteCurrentObject(); // object menu "Удалить"
    bool selectAll();           // every visible object into the selection frame
    // The objects the commands act on: the selection frame, else the current object.
    std::vector<SchemeObject*> selectedObjects() const;
    // "Связать с переменой": NamePerem := name, as one edit, for classes that have
    // NamePerem; false (and nothing changed) for the others.
    bool bindVariable(SchemeObject* object, const QString& name, QString* error = nullptr);
    bool setProperty(SchemeObject* object, const QString& property, const PropValue& value,
                     QString* error = nullptr);
    bool removeProperty(SchemeObject* object, const QString& property);
    bool setObjectText(SchemeObject* object, const QString& text, ObjectTextError* error = nullptr);
    // A dialog that changed the object in place while it was open hands back
    // the text the object had before: all its changes become one edit.
    bool commitObjectEdit(SchemeObject* object, const TextObject& before, const QString& what);
    // Two-state picture: both pictures at once (format per picture).
    bool setPictures(SchemeObject* object, const std::vector<std::pair<QString, QByteArray>>& pictures);
    bool setElement(int element, const DrawnElement& value);
    bool setLine(int line, const DrawnLine& value);
    bool setLineFlag(int line, bool isLine); // "Это  линия" / "Это закоротка"

    // ---- the scheme's canvas settings (each one undoable edit)
    bool setBackgroundColor(qint32 color); // "Цвет фона"
    // "Фоновый рисунок": the picture file at path becomes the background. The
    // scheme keeps its bare file name (copied beside the scheme on save); a
    // name that is no plain file name or that the scheme file cannot hold
    // unchanged, or a file that is no picture, is refused with *error.
    bool setBackgroundPicture(const QString& path, QString* error = nullptr);
    bool setGridVisible(bool visible); // "Решетка"
    // Grid step (1..kMaxGridStep pixels) and colour from the settings dialog.
    bool setGrid(int step, qint32 color);
    static constexpr int kMaxGridStep = 200;

    // "Редактировать переменную": the binding step for an object of this
    // scheme, one undoable edit when it gives the object a new variable name.
    BindResult bindToVariable(SchemeObject* object, const SchemeSet& schemes, const BindingQuestions& ask,
                              RandomSource& random = RandomSource::instance());

    QString copyText() const; // the selection frame (else the current object) as clipboard text
    PasteResult paste(const QString& text, RandomSource& random = RandomSource::instance());

    // An object a creation tool just made (undo takes it off again).
    void objectCreated(SchemeObject* object);

    bool undo();
    bool redo();

signals:
    void objectChanged(kordan::SchemeObject* object);
    void objectAdded(kordan::SchemeObject* object);
    // Emitted before the object is destroyed; a window drops its widget (it may
    // also take the object off the scheme itself).
    void objectAboutToBeRemoved(kordan::SchemeObject* object);
    void orderChanged();
    void drawnLayerChanged();
    void labelsChanged();
    void selectionChanged();
    void currentObjectChanged(kordan::SchemeObject* object);
    void modifiedChanged(bool modified);
    void runModeChanged(bool run);

private:
    void touched();
    void removeObjectNow(SchemeObject* object);
    void applyRestore(const RestoreResult& r);
    bool editable() const { return !runMode_; }

    Scheme& scheme_;
    VariableTable* variables_;
    UndoStack undo_;
    bool runMode_ = false;

    SchemeObject* current_ = nullptr;
    std::vector<SchemeObject*> frame_;
    int element_ = 0, line_ = 0, segment_ = 0, label_ = 0;
    std::vector<int> elements_;

    // mouse state
    enum class Drag { None, Element, Line, Band };
    Drag drag_ = Drag::None;
    bool band_ = false;
    QPoint bandStart_, bandEnd_;
    QPoint pressOffset_, lastPoint_, pressPoint_;
    bool lineRecorded_ = false;
    std::optional<SchemeState> pendingDrag_;
    const SchemeObject* pendingObject_ = nullptr;
};

} // namespace kordan
