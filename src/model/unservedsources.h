#pragma once
// What a project asks of the platform that this one does not serve. DDE
// conversations are a Windows service: variables of the DDE kind and drawn
// elements bound to a DDE item never get a value here. They are named to the
// engineer (kordan check, the run-start log) instead of staying silently
// empty on the schemes; the project keeps them unchanged.
#include <QString>
#include <QStringList>

namespace kordan {

struct Project;

// One line per DDE source: "variable NAME (service SERVICE, topic TOPIC,
// item ITEM)" for each variable of the DDE kind, then "element NAME on
// scheme SCHEME" for each used discrete-input element fed by a DDE item.
QStringList ddeSources(const Project& project);

} // namespace kordan
