/*
 * Captures a scheme's whole editable state into SchemeState snapshots, writes them back, and
 * builds the undo and redo stacks on that. Capture shares object copies through a Copies map keyed
 * by object address, reusing a copy while the object still compares equal. Restore removes objects
 * the state lacks, rewrites kept ones in place, makes deleted ones again and reports each new
 * address through remapped, which UndoStack uses to rewrite identities in both histories. Each
 * undo or redo first captures the present state onto the other stack, and the clean depth decides
 * the modified flag.
 */
#include "schemes/undo.h"

#include <unordered_set>

#include "model/variabletable.h"

#include <algorithm>
#include <unordered_map>

namespace kordan {
namespace {

// The picture slots whose file bytes and format sameObject compares besides kind and text.
const char16_t* const kPictureSlots[] = {u"Picture", u"PicOn", u"PicOFF"};

bool sameFilePictures(const SchemeObject& a, const SchemeObject& b) {
    for (const char16_t* slot : kPictureSlots) {
        const SchemeObject::FilePicture* pa = a.filePicture(slot);
        const SchemeObject::FilePicture* pb = b.filePicture(slot);
        // One slot present and the other absent means different; both absent counts as equal.
        if (!pa != !pb) return false;
        if (pa && (pa->bytes != pb->bytes || pa->format != pb->format)) return false;
    }
    return true;
}

// Decides both whether a cached copy can be shared and whether restore must overwrite an object.
bool sameObject(const SchemeObject& a, const SchemeObject& b) {
    return a.kind() == b.kind() && a.text() == b.text() && sameFilePictures(a, b);
}

} // namespace

SchemeState SchemeState::capture(const Scheme& s, const VariableTable* variables,
                                 const std::vector<int>& labelIndices, Copies* copies) {
    SchemeState st;
    st.name = s.name;
    st.documentType = s.documentType;
    st.backgroundColor = s.backgroundColor;
    st.hasBackground = s.hasBackground;
    st.backgroundName = s.backgroundName;
    st.backgroundSource = s.backgroundSource;
    st.background = s.background;
    st.gridVisible = s.gridVisible;
    st.gridStep = s.gridStep;
    st.gridColor = s.gridColor;
    st.refreshInterval = s.refreshInterval;
    st.recording = s.recording;
    st.switchPictureCount = s.switchPictureCount;
    st.elements = s.elements;
    st.lines = s.lines;
    st.incidence = s.incidence;
    st.localVariables = s.localVariables;
    st.modified = s.modified;
    st.objects.reserve(s.objects().size());
    for (const auto& o : s.objects()) {
        std::shared_ptr<const SchemeObject> copy;
        // A cached copy is reused only while it still equals the object; otherwise a fresh copy
        // replaces it in the cache, so the next capture can share that one.
        if (copies) {
            auto it = copies->find(o.get());
            if (it != copies->end() && sameObject(*it->second, *o)) copy = it->second;
        }
        if (!copy) {
            copy = std::make_shared<const SchemeObject>(*o);
            if (copies) (*copies)[o.get()] = copy;
        }
        st.objects.push_back({o.get(), std::move(copy)});
    }
    if (variables) {
        for (int i : labelIndices) {
            // Only indices 1..PeremCount are kept; the rectangle is stored corner to corner as the
            // table holds it.
            if (i < 1 || i > variables->PeremCount()) continue;
            const Tx2& v = variables->perem(i);
            st.labels.push_back({i, v.Perem, QRect(QPoint(v.Left, v.Top), QPoint(v.Right, v.Bottom))});
        }
    }
    return st;
}

RestoreResult restoreSchemeState(Scheme& s, const SchemeState& st, VariableTable* variables,
                                 const RemoveObjectHook& remove,
                                 const std::function<void(const SchemeObject*, SchemeObject*)>& remapped) {
    RestoreResult res;
    // Worked out before the assignments below because it compares the current values with the
    // state's.
    res.settingsChanged = s.name != st.name || s.documentType != st.documentType ||
                          s.backgroundColor != st.backgroundColor || s.hasBackground != st.hasBackground ||
                          s.backgroundName != st.backgroundName || s.background != st.background ||
                          s.gridVisible != st.gridVisible || s.gridStep != st.gridStep ||
                          s.gridColor != st.gridColor || s.refreshInterval != st.refreshInterval ||
                          !(s.recording == st.recording) || s.switchPictureCount != st.switchPictureCount;
    s.name = st.name;
    s.documentType = st.documentType;
    s.backgroundColor = st.backgroundColor;
    s.hasBackground = st.hasBackground;
    s.backgroundName = st.backgroundName;
    s.backgroundSource = st.backgroundSource;
    s.background = st.background;
    s.gridVisible = st.gridVisible;
    s.gridStep = st.gridStep;
    s.gridColor = st.gridColor;
    s.refreshInterval = st.refreshInterval;
    s.recording = st.recording;
    s.switchPictureCount = st.switchPictureCount;
    res.drawnLayerChanged = s.elements != st.elements || s.lines != st.lines || s.incidence != st.incidence;
    s.elements = st.elements;
    s.lines = st.lines;
    s.incidence = st.incidence;
    s.localVariables = st.localVariables;

    // A hook, when set, must take the object off the scheme itself; removed counts every object
    // taken off either way.
    auto takeOff = [&](SchemeObject* o) {
        if (remove)
            remove(o);
        else
            s.removeObject(o);
        ++res.removed;
    };

    // Objects the state does not have, or that now hold another class, go.
    std::unordered_map<const SchemeObject*, const SchemeState::Entry*> wanted;
    for (const auto& e : st.objects)
        wanted[e.identity] = &e;
    std::vector<SchemeObject*> gone;
    for (const auto& o : s.objects()) {
        auto it = wanted.find(o.get());
        // An object at the same address but of another class is taken off and made again rather
        // than overwritten.
        if (it == wanted.end() || it->second->object->className() != o->className()) gone.push_back(o.get());
    }
    for (SchemeObject* o : gone)
        takeOff(o);

    // The kept ones get their properties back in place; the missing ones are made again.
    // An object made again below may land at the address of another deleted
    // one: only the objects there before count as kept.
    std::unordered_set<const SchemeObject*> kept;
    for (const auto& o : s.objects())
        kept.insert(o.get());
    std::vector<SchemeObject*> order;
    order.reserve(st.objects.size());
    for (size_t i = 0; i < st.objects.size(); ++i) {
        const SchemeState::Entry& e = st.objects[i];
        // An identity not among the kept addresses skips indexOf, so an object made in this loop
        // at a reused address is never taken for it.
        const int at = kept.count(e.identity) ? s.indexOf(e.identity) : -1;
        if (at >= 0) {
            SchemeObject* current = s.objects()[size_t(at)].get();
            // Equal objects are left alone and not reported as changed.
            if (!sameObject(*current, *e.object)) {
                *current = *e.object;
                res.changed.push_back(current);
            }
            order.push_back(current);
            continue;
        }
        SchemeObject copy = *e.object;
        // Inserted at the entry's own index, so most objects land in place; the loop below settles
        // the rest.
        SchemeObject* made = s.insertObject(int(i), copy);
        if (!made) {
            // A name clash can only come from a state that had one itself:
            // keep the object rather than lose it, unnamed.
            copy.setName(QString());
            made = s.insertObject(int(i), copy);
        }
        // If the unnamed insert is refused too, the entry is neither added nor placed in order.
        if (!made) continue;
        res.added.push_back(made);
        order.push_back(made);
        // Gives callers the new address so that older states naming the deleted object find the
        // new one.
        if (remapped) remapped(e.identity, made);
    }
    // The stacking order as it was.
    for (size_t i = 0; i < order.size(); ++i) {
        // Places are fixed from the front, so each move leaves earlier objects where they are;
        // every object left on the scheme is in order, since the others were taken off above.
        if (s.indexOf(order[i]) != int(i)) {
            s.moveObject(order[i], int(i));
            res.orderChanged = true;
        }
    }

    if (variables) {
        for (const SchemeState::Label& l : st.labels) {
            if (l.index < 1 || l.index > variables->PeremCount()) continue;
            Tx2& v = variables->perem(l.index);
            if (v.Perem != l.name) continue; // the table changed under the edit
            const QRect now(QPoint(v.Left, v.Top), QPoint(v.Right, v.Bottom));
            // Only a differing rectangle is written, so labelsChanged means a real change.
            if (now == l.rect) continue;
            v.Left = l.rect.left();
            v.Top = l.rect.top();
            v.Right = l.rect.right();
            v.Bottom = l.rect.bottom();
            res.labelsChanged = true;
        }
    }
    return res;
}

UndoStack::UndoStack(Scheme& scheme, VariableTable* variables) : scheme_(scheme), variables_(variables) {
    // An unmodified scheme at construction makes depth 0 the clean one.
    syncClean();
}

SchemeState UndoStack::capture(const std::vector<int>& labels) {
    // Copies of objects no longer on the scheme are not looked up again.
    if (copies_.size() > size_t(scheme_.objectCount()) * 2 + 64) copies_.clear();
    return SchemeState::capture(scheme_, variables_, labels, &copies_);
}

void UndoStack::syncClean() {
    // An unmodified scheme equals its file: this depth is the clean one.
    if (!scheme_.modified) clean_ = int(undo_.size());
}

void UndoStack::record(const QString& text, const std::vector<int>& labels) {
    record(text, capture(labels), labels);
}

void UndoStack::record(const QString& text, SchemeState before, const std::vector<int>& labels) {
    syncClean();
    // A state taken before the edit that equals the file makes the depth before this push the
    // clean one.
    if (!before.modified) clean_ = int(undo_.size());
    undo_.push_back({text, labels, std::move(before)});
    if (clean_ > int(undo_.size()) - 1) clean_ = -1; // the clean state was among the redos
    redo_.clear();
    // Each dropped oldest step moves the clean depth down by one; a clean depth of 0 drops with
    // its step and becomes -1, never reached again.
    while (int(undo_.size()) > limit_) {
        undo_.erase(undo_.begin());
        clean_ = clean_ > 0 ? clean_ - 1 : -1;
    }
}

void UndoStack::cancel() {
    // The redo steps cleared by record stay lost, and the scheme's modified flag is not touched.
    if (!undo_.empty()) undo_.pop_back();
    if (clean_ > int(undo_.size())) clean_ = -1;
}

void UndoStack::recordAdded(const SchemeObject* object, const QString& text) {
    // The object is already on the scheme; the state before had everything else.
    const bool wasModified = scheme_.modified;
    // The captured state already holds the new object; removing its entry below makes undoing take
    // it off.
    record(text);
    auto& objects = undo_.back().state.objects;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [object](const SchemeState::Entry& e) { return e.identity == object; }),
                  objects.end());
    // The flag is put back to its value from before the record.
    scheme_.modified = wasModified;
}

void UndoStack::remap(const SchemeObject* from, SchemeObject* to) {
    // Every stored step of both stacks is rewritten, so later restores find the object made again,
    // not the deleted address.
    for (auto* list : {&undo_, &redo_})
        for (Step& st : *list)
            for (SchemeState::Entry& e : st.state.objects)
                if (e.identity == from) e.identity = to;
}

bool UndoStack::step(std::vector<Step>& from, std::vector<Step>& to, RestoreResult* result) {
    if (from.empty()) return false;
    syncClean();
    Step target = std::move(from.back());
    from.pop_back();
    // The present state goes to the other stack under the same text and labels, so the step can be
    // reversed again.
    to.push_back({target.text, target.labels, capture(target.labels)});
    const RestoreResult r =
        restoreSchemeState(scheme_, target.state, variables_, removeObject,
                           [this](const SchemeObject* old, SchemeObject* made) { remap(old, made); });
    if (result) *result = r;
    return true;
}

bool UndoStack::undo(RestoreResult* result) {
    if (!step(undo_, redo_, result)) return false;
    // Modified exactly when the depth differs from the clean one: with clean depth 2 and three
    // steps, one undo leaves depth 2 and an unmodified scheme.
    scheme_.modified = int(undo_.size()) != clean_;
    return true;
}

bool UndoStack::redo(RestoreResult* result) {
    if (!step(redo_, undo_, result)) return false;
    scheme_.modified = int(undo_.size()) != clean_;
    return true;
}

void UndoStack::clear() {
    copies_.clear();
    undo_.clear();
    redo_.clear();
    // No depth counts as clean until syncClean sees an unmodified scheme again.
    clean_ = -1;
}

} // namespace kordan
