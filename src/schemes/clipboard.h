#pragma once
// Copy and paste of scheme objects as text: each object's text form followed
// by a separator line; pasting renames each object by appending a random
// number to its name and moves it 20 pixels up and left.
#include "common/clock.h"
#include "model/schemes/scheme.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

inline const QString kClipboardSeparator = QStringLiteral("////------------");

// The clipboard text of the objects (lines ended by CR LF). Pictures kept in
// files are carried inside the text, so a paste elsewhere has them.
QString copyObjectsText(const std::vector<const SchemeObject*>& objects);

struct PasteResult {
    std::vector<SchemeObject*> pasted; // the new objects, in clipboard order (the new selection)
    QStringList errors;                // blocks that could not be pasted
};

PasteResult pasteObjectsText(Scheme& scheme, const QString& text,
                             RandomSource& random = RandomSource::instance());

} // namespace kordan
