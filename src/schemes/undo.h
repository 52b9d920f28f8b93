#pragma once
// Undo and redo of scheme edits. Before an edit the stack keeps the whole
// editable state of the scheme (settings, drawn layer, every object's
// properties in order, the variable labels the edit touches); undoing puts
// that state back exactly, so a scheme saved after an undo has the bytes it
// had before the edit. Objects are put back in place where they still exist,
// so the windows that show them keep their widgets.
#include "model/schemes/scheme.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kordan {

class VariableTable;

// Everything of a scheme an edit can change.
struct SchemeState {
    // Copies are shared between states while the object does not change, so a
    // long history of small edits costs little more than the edits themselves.
    struct Entry {
        const SchemeObject* identity = nullptr; // the object this copy belongs to
        std::shared_ptr<const SchemeObject> object;
    };
    using Copies = std::unordered_map<const SchemeObject*, std::shared_ptr<const SchemeObject>>;
    // A variable label's rectangle, kept by index and checked by name on the way back.
    struct Label {
        int index = 0;
        QString name;
        QRect rect; // Left, Top, Right, Bottom as stored (not normalized)
    };

    QString name;
    int documentType = 0;
    qint32 backgroundColor = 0;
    bool hasBackground = false;
    QString backgroundName, backgroundSource;
    QByteArray background;
    bool gridVisible = false;
    int gridStep = Scheme::kGridStep;
    qint32 gridColor = Scheme::kGridColor;
    int refreshInterval = 0;
    RecordingSettings recording;
    int switchPictureCount = 0;
    std::vector<DrawnElement> elements;
    std::vector<DrawnLine> lines;
    std::vector<std::vector<quint8>> incidence;
    std::vector<LegacyVariable> localVariables;
    std::vector<Entry> objects;
    std::vector<Label> labels;
    bool modified = false; // false: the state equals the scheme's file

    // copies: the last copy of each object, reused when the object still equals it.
    static SchemeState capture(const Scheme& scheme, const VariableTable* variables = nullptr,
                               const std::vector<int>& labelIndices = {}, Copies* copies = nullptr);
};

// What a restore did, for the views.
struct RestoreResult {
    std::vector<SchemeObject*> changed; // objects whose properties were put back
    std::vector<SchemeObject*> added;   // objects made again (deleted by the edit)
    int removed = 0;                    // objects taken off (made by the edit)
    bool orderChanged = false;
    bool drawnLayerChanged = false;
    bool settingsChanged = false;
    bool labelsChanged = false;
};

// Objects the restore must take off the scheme go through this hook, so a
// window can drop its widget first; it must remove the object from the scheme.
using RemoveObjectHook = std::function<void(SchemeObject*)>;

RestoreResult
restoreSchemeState(Scheme& scheme, const SchemeState& state, VariableTable* variables,
                   const RemoveObjectHook& remove = {},
                   const std::function<void(const SchemeObject*, SchemeObject*)>& remapped = {});

class UndoStack {
public:
    static constexpr int kDefaultLimit = 200;

    explicit UndoStack(Scheme& scheme, VariableTable* variables = nullptr);

    Scheme& scheme() const { return scheme_; }
    void setVariables(VariableTable* variables) { variables_ = variables; }

    // The scheme's state now (sharing unchanged copies with the history).
    SchemeState capture(const std::vector<int>& labels = {});
    // Call right before an edit: keeps the state to return to and forgets
    // what could be redone. labels: the variable labels the edit moves.
    void record(const QString& text, const std::vector<int>& labels = {});
    // The same with a state taken earlier (when an edit began: a drag).
    void record(const QString& text, SchemeState before, const std::vector<int>& labels = {});
    // The edit that was just recorded did not happen (a refused value).
    void cancel();
    // Records an object that was just added outside the stack (created by a
    // creation tool): undoing takes it off again.
    void recordAdded(const SchemeObject* object, const QString& text);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    QString undoText() const { return undo_.empty() ? QString() : undo_.back().text; }
    QString redoText() const { return redo_.empty() ? QString() : redo_.back().text; }
    int undoCount() const { return int(undo_.size()); }

    bool undo(RestoreResult* result = nullptr);
    bool redo(RestoreResult* result = nullptr);
    void clear();
    void setLimit(int limit) { limit_ = limit > 0 ? limit : 1; }

    RemoveObjectHook removeObject;

private:
    struct Step {
        QString text;
        std::vector<int> labels;
        SchemeState state;
    };
    void syncClean();
    bool step(std::vector<Step>& from, std::vector<Step>& to, RestoreResult* result);
    void remap(const SchemeObject* from, SchemeObject* to);

    Scheme& scheme_;
    VariableTable* variables_;
    std::vector<Step> undo_, redo_;
    int limit_ = kDefaultLimit;
    int clean_ = -1; // undo depth at which the scheme equals its file
    SchemeState::Copies copies_;
};

} // namespace kordan
