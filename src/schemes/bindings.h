#pragma once
// What ties variables to the open schemes: the binding lists built at the
// start of run mode, the lookup of drawn elements by name for the expression
// evaluator, "find by name", and the binding of a newly created object to a
// (new) variable with its label.
#include "common/texthash.h"
#include "model/formulas/evaluator.h"
#include "model/schemes/schemeset.h"
#include "model/variabletable.h"

#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kordan {

class Prompts;
class RandomSource;

// The classes whose objects enter a binding list by NamePerem.
bool bindsByNamePerem(QStringView className);

// Fills Bound_Controls of every variable with a name: from every open scheme,
// the last opened first, each object bound to that exact name (a TAbMiniTrend
// once for NamePerem and once more for NamePerem2; a TAbTrend once for the
// first of NamePerem .. NamePerem8). Variables of equal names get equal
// lists. Returns every TAlarmListBox of every scheme, in the same order.
std::vector<SchemeObject*> buildBoundControls(VariableTable& vars, const SchemeSet& schemes);
// Empties every binding list (end of run mode).
void clearBoundControls(VariableTable& vars);

struct FoundName {
    enum Kind { None, Variable, Element } kind = None;
    int variable = 0;         // 1-based index of the variable
    Scheme* scheme = nullptr; // the element's scheme
    int element = -1;         // 0-based index in scheme->elements
    explicit operator bool() const { return kind != None; }
};

// The drawn elements of the open schemes by name, for run mode, where no
// element is renamed: the first of each name, the last opened scheme first,
// as findElementByName() finds it. Built at start(); a scheme opened or closed
// since, or an element list grown or shrunk, builds it again at the next lookup.
class ElementIndex {
public:
    void start(const SchemeSet& schemes);
    void stop();
    bool active() const { return active_; }
    FoundName find(const SchemeSet& schemes, QStringView name);

private:
    struct Shape {
        const Scheme* scheme;
        const DrawnElement* data;
        size_t size;
        bool operator==(const Shape&) const = default;
    };
    bool sameShape(const SchemeSet& schemes) const;
    void build(const SchemeSet& schemes);
    bool active_ = false;
    std::vector<Shape> shape_;
    TextMap<std::pair<Scheme*, int>> byName_;
};

// Drawn elements of the open schemes for the evaluator: window by window
// (the last opened first), each in element order; the first element of that
// name gives its state as a decimal integer. Through the index while it is active.
class SchemeElementLookup : public DrawnElementLookup {
public:
    explicit SchemeElementLookup(const SchemeSet& schemes, ElementIndex* index = nullptr)
        : schemes_(schemes), index_(index) {}
    bool findElement(QStringView name, QString& valueText) const override;

private:
    const SchemeSet& schemes_;
    ElementIndex* index_;
};
// "Find by name": the variable table first, then the drawn elements of the
// open schemes (the last opened first). Opening the editor of what was found
// is the caller's.
FoundName findByName(const VariableTable& vars, const SchemeSet& schemes, QStringView name);

// The first drawn element of that name, the last opened scheme first.
FoundName findElementByName(const SchemeSet& schemes, QStringView name);

// A variable renamed from `from` to `to`: every object of every open scheme
// whose NamePerem is exactly `from` is bound to `to`. Returns how many.
int renameBoundObjects(SchemeSet& schemes, const QString& from, const QString& to);

// The label rectangle of a text at (left, top): right and bottom are the
// position plus the text's width and height in the font.
void setLabelRect(Tx2& v, const QString& text, const QString& fontName, int fontSize);

// "Редактировать цвет и шрифт": the label takes the font (face, size, style
// code, colour) and its rectangle is measured again in it.
void setLabelFont(Tx2& v, const fon& font);

// The label tools of the scheme canvas.
enum class LabelTool { Element = 1, NameLabel = 2, Number = 3, Variable = 4 };
// A variable with a label at (x, y) (unscaled canvas units), appended to the
// table; returns its index. Tool 4 names it "Per" and a random number; the
// others take their label text and kind; numberCounter is the scheme's
// counter of numeric labels (tool 3 takes the next number). Throws
// LimitError when the table is full.
int createLabelVariable(VariableTable& vars, LabelTool tool, int x, int y, RandomSource& random,
                        int* numberCounter = nullptr);

// The questions the binding step asks; the engine's prompts answer them.
struct BindingQuestions {
    // The input box; nullopt when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                         const QString& initial)>
        input;
    std::function<void(const QString& text)> message;
    // A yes/no question; true for "yes". Unset: "no".
    std::function<bool(const QString& text)> confirm;
};

inline const QString kNoVariableBound = QStringLiteral("К объекту не привязана переменная!");
inline const QString kNewVariablePrompt = QStringLiteral("Введите имя новой переменной");
inline const QString kDuplicateVariableQuestion =
    QStringLiteral("Переменная \"%1\" уже есть. Создать ещё одну с тем же именем?\n"
                   "(\"Нет\" - привязать объект к существующей)");

struct BindResult {
    enum Kind { Nothing, Created, Found } kind = Nothing;
    int variable = 0; // the variable whose editor opens next (created or found)
    FoundName found;  // for Found: a variable or a drawn element
};

// Binds a newly created object (or the object of "Связать с переменой") in
// scheme, one of the open schemes. A value text, slider or two-state picture
// whose NamePerem names nothing is offered a new variable name; the variable
// is then created with a label at (0, 0). Other objects only find their
// variable, or are told that none is bound.
BindResult bindObjectToVariable(SchemeObject& object, const Scheme& scheme, VariableTable& vars,
                                const SchemeSet& schemes, const BindingQuestions& ask, RandomSource& random);

// The questions put through the workstation's prompts (dialogs on the
// desktop, declined headless, scripted in tests).
BindingQuestions bindingQuestions(Prompts& prompts);

// The name offered for a new variable: "pot" (value text, slider) or "img"
// (picture) followed by open schemes x (variables + elements of the scheme + 1).
QString proposedVariableName(const SchemeObject& object, const Scheme& scheme, const VariableTable& vars,
                             const SchemeSet& schemes);

} // namespace kordan
