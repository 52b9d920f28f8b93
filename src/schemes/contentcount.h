#pragma once
// The content count of a scheme and the rule it sets for painting the canvas
// layer. The count is taken when run mode starts: the variables of the whole
// table whose value text is shown (the same number for every scheme), the
// drawn elements in use and one more for a background picture. In run mode
// the canvas of a scheme with a count of 0 is hidden and not repainted; in
// edit mode nothing is repainted while the program waits to start run mode
// by itself (the autorun flag).
#include "model/schemes/schemeset.h"
#include "model/variabletable.h"

namespace kordan {

// Visible variables + used drawn elements + 1 with a background picture.
int schemeContentCount(const Scheme& scheme, const VariableTable& vars);

// Start of run mode: every open scheme takes its count.
void takeContentCounts(SchemeSet& schemes, const VariableTable& vars);
// Later in the start: a scheme shows its canvas layer only when its count is above 0.
void showCanvasesByContent(SchemeSet& schemes);
// Back in edit mode every canvas layer is shown again.
void showAllCanvases(SchemeSet& schemes);

// Whether the canvas layer of the scheme may be repainted now.
bool canvasRepaintAllowed(const Scheme& scheme, bool runMode, bool autorun);

} // namespace kordan
