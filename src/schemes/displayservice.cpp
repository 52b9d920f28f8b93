#include "schemes/displayservice.h"

#include "engine/engine.h"
#include "model/schemes/schemefile.h"
#include "schemes/contentcount.h"
#include "schemes/schemecomponents.h"

namespace kordan {

namespace {
// The components scripts find are the open schemes' own: they repaint
// through the same output as the display when one is set.
void setComponentsOutput(Engine& ws, DisplayOutput* output) {
    if (auto* c = dynamic_cast<SchemeComponents*>(ws.services().components)) c->setOutput(output);
}
} // namespace

SchemeDisplay::SchemeDisplay(Engine& ws, DisplayOutput* output)
    : ws_(ws), rules_(&ws.evaluator(), output), lookup_(ws.project().openSchemes, &elementIndex_) {
    ws_.services().display = this;
    ws_.evaluator().setElementLookup(&lookup_);
    setComponentsOutput(ws_, output); // components changed by scripts repaint too
    // The content counts are taken once per start; they decide which canvas
    // layers show and repaint while running.
    ws_.runSequence().attach(StartStep::ContentCountsAndPoller, QStringLiteral("scheme content counts"),
                             [this] { takeContentCounts(ws_.project().openSchemes, ws_.vars()); });
    ws_.runSequence().attach(StartStep::ShowCanvases, QStringLiteral("scheme canvases"),
                             [this] { showCanvasesByContent(ws_.project().openSchemes); });
    ws_.runSequence().attach(StartStep::BuildBindings, QStringLiteral("scheme bindings"),
                             [this] { buildBindings(); });
    ownsRenameHook_ = !ws_.vars().onRename;
    if (ownsRenameHook_)
        ws_.vars().onRename = [this](const QString& from, const QString& to) {
            renameBoundObjects(ws_.project().openSchemes, from, to);
        };
    // A scheme named by the autorun setting opens as one more window; the
    // desktop sets its own opener, which also shows the window.
    ownsOpener_ = !ws_.openSchemeFile;
    if (ownsOpener_)
        ws_.openSchemeFile = [this](const QString& path) {
            auto scheme = std::make_unique<Scheme>();
            const SchemeFileResult r = readSchemeFile(*scheme, path);
            if (!r.ok) {
                ws_.log(QStringLiteral("scheme: %1: %2 %3").arg(path, r.error, r.detail));
                return;
            }
            addProjectScheme(ws_.project(), std::move(scheme));
        };
    ws_.runSequence().attach(StopStep::SchemesToEdit, QStringLiteral("scheme bindings"), [this] {
        clearBoundControls(ws_.vars());
        alarmLists_.clear();
        elementIndex_.stop();
        showAllCanvases(ws_.project().openSchemes);
    });
}

SchemeDisplay::~SchemeDisplay() {
    if (ws_.services().display == this) ws_.services().display = nullptr;
    ws_.evaluator().setElementLookup(nullptr);
    setComponentsOutput(ws_, nullptr);
    if (ownsRenameHook_) ws_.vars().onRename = nullptr;
    if (ownsOpener_) ws_.openSchemeFile = nullptr;
    for (const char* service : {"scheme content counts", "scheme canvases", "scheme bindings"})
        ws_.runSequence().detach(QString::fromLatin1(service));
}

void SchemeDisplay::setOutput(DisplayOutput* o) {
    rules_.setOutput(o);
    setComponentsOutput(ws_, o);
}

void SchemeDisplay::elementWritten(Scheme& scheme, int element, int oldState) {
    if (onElementWritten) onElementWritten(scheme, element, oldState);
}

void SchemeDisplay::objectChanged(SchemeObject& object) {
    if (DisplayOutput* o = rules_.output()) o->objectChanged(object);
}

FoundName SchemeDisplay::findByName(QStringView name) const {
    return kordan::findByName(ws_.vars(), ws_.project().openSchemes, name);
}

void SchemeDisplay::buildBindings() {
    alarmLists_ = buildBoundControls(ws_.vars(), ws_.project().openSchemes);
    // No element is renamed while running: names are found through the index.
    elementIndex_.start(ws_.project().openSchemes);
}

void SchemeDisplay::updateBound(const std::vector<SchemeObject*>& bound, const QString& newText,
                                const QString& name) {
    rules_.updateObjects(bound, newText, name);
}

bool SchemeDisplay::writeElement(const QString& name, const QString& text) {
    return setElementState(name, text, true);
}

void SchemeDisplay::deliverToObject(int index, const QString& name, const QString& text) {
    Q_UNUSED(index);
    // A source item of a drawn element carries the element's name. The value
    // came from the source: sending it back would echo every change.
    setElementState(name, text, false);
}

bool SchemeDisplay::setElementState(const QString& name, const QString& text, bool forwardToSource) {
    const FoundName f = elementIndex_.find(ws_.project().openSchemes, name);
    if (!f) return false;
    DrawnElement& e = f.scheme->elements[size_t(f.element)];
    const int old = e.state;
    int state;
    if (DisplayRules::elementStateFromText(text, &state)) e.state = state;
    if (onElementWritten) onElementWritten(*f.scheme, f.element, old);
    // An element bound to an OPC item switches the item too: "-1" on, "0" off.
    if (forwardToSource && e.sourceType == 14 && ws_.services().opc)
        ws_.services().opc->writeOPC(e.name, e.state == 1 ? QStringLiteral("-1") : QStringLiteral("0"));
    return true;
}

} // namespace kordan
