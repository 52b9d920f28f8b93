#pragma once
// Everything a project file holds, as plain engine data.
#include "core/variabletable.h"

#include <QString>
#include <QStringList>

namespace kordan {

struct Project {
    QString fileName;      // full path of the .kpr, empty for a new project
    QStringList schemes;   // scheme file names of section 1
    VariableTable vars;
    int32_t ProcessingInterval = 1000; // ms
};

} // namespace kordan
