#pragma once

#include "Result.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace orv::tools {

// The compilers looked for on PATH, in order: lazbuild, fpc.
QStringList knownCompilers();
// The first of knownCompilers() found on PATH; empty when none is.
QString defaultCompiler(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
// The first project file (*.lpi, then *.dpr, by name) of the private directory; empty when none.
QString defaultProjectFile(const QString &privateDir);

// The program a typed compiler names: a path as it stands, a bare name looked up on PATH. Refused
// with a text saying what was wrong and how to name one.
Result<QString> resolveCompiler(const QString &typed, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The compiler's arguments: build everything, the project file in the private directory, and when
// an output directory is given, the compiled program and units there (fpc's -FE and -FU, passed
// through lazbuild's --opt). A list, never a command line: no shell sees it.
QStringList buildArguments(const QString &compiler, const QString &privateDir, const QString &projectFile, const QString &outputDir);

// "finished!" becomes this: how the compiler ended.
QString buildExitText(int exitCode, bool crashed);
QString buildCommandText(const QString &compiler, const QStringList &arguments);
// The hint shown in an empty compiler field.
QString noCompilerFoundText();
QString outputDirectoryText(const QString &outputDir, const QString &systemText);

} // namespace orv::tools
