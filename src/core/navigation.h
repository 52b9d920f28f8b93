#pragma once
// Navigation table: dispatcher names typed by the operator -> scheme names.
#include <QString>

namespace kordan {

struct TNames_Goto {
    QString EnteredName; // "Вводимый параметр"
    QString SchemeName;  // "Название схемы"
};

} // namespace kordan
