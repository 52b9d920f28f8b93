/*
 * Counts what each scheme shows and derives canvas visibility and repaint permission from it.
 * showCanvasesByContent and canvasRepaintAllowed read only the stored count, so they follow the
 * last takeContentCounts.
 */
#include "schemes/contentcount.h"

namespace kordan {

int schemeContentCount(const Scheme& scheme, const VariableTable& vars) {
    int n = 0;
    // Only Visible == 1 counts: 3 such variables, 2 used elements and a background give 6.
    for (int i = 1; i <= vars.PeremCount(); ++i)
        if (vars.perem(i).Visible == 1) ++n;
    for (const DrawnElement& e : scheme.elements)
        if (e.used) ++n;
    if (scheme.hasBackground) ++n;
    return n;
}

void takeContentCounts(SchemeSet& schemes, const VariableTable& vars) {
    for (int i = 0; i < schemes.count(); ++i)
        schemes.scheme(i).contentCount = schemeContentCount(schemes.scheme(i), vars);
}

void showCanvasesByContent(SchemeSet& schemes) {
    for (int i = 0; i < schemes.count(); ++i)
        schemes.scheme(i).canvasVisible = schemes.scheme(i).contentCount > 0;
}

void showAllCanvases(SchemeSet& schemes) {
    for (int i = 0; i < schemes.count(); ++i)
        schemes.scheme(i).canvasVisible = true;
}

bool canvasRepaintAllowed(const Scheme& scheme, bool runMode, bool autorun) {
    if (runMode) return scheme.contentCount > 0;
    return !autorun;
}

} // namespace kordan
