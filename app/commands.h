#pragma once
// Sub-commands of the kordan program. Each takes the arguments after its name
// and returns the process exit code. A QCoreApplication exists when they run.
#include <QStringList>

int cmdEval(const QStringList& args);
int cmdCheck(const QStringList& args);
int cmdResave(const QStringList& args);
int cmdRun(const QStringList& args);
int cmdOpcsim(const QStringList& args);
