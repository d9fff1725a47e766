#pragma once

#include "Result.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace orv::tools {

// The first of lazbuild and fpc found on PATH; empty when neither is.
QString defaultCompiler(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
// The first project file (*.lpi, then *.dpr, by name) of the private directory; empty when none.
QString defaultProjectFile(const QString &privateDir);
// The compiler's arguments: build everything, the project file in the private directory. A list,
// never a command line: no shell sees it.
QStringList buildArguments(const QString &privateDir, const QString &projectFile);
// "finished!" becomes this: how the compiler ended.
QString buildExitText(int exitCode, bool crashed);
QString buildCommandText(const QString &compiler, const QStringList &arguments);

} // namespace orv::tools
