// Puts the schema scripts that ship with the program where table creation reads them, so that a fresh
// machine or a new user needs no manual step.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrelon {

// The folders that hold the shipped scripts, in the order they are searched: beside an installed (or
// relocated) program, the configured install folder, then the source tree of this build.
QStringList ShippedSchemaFolders();

// When no file is at scriptPath, copies the script of the same file name from the first source folder that
// holds it (the target folder is made when missing). A script already in place is never replaced; an
// empty one counts as missing.
// Returns whether a script is at scriptPath afterwards; failures only leave it missing.
bool DeploySchemaScript(const QString& scriptPath, const QStringList& sourceFolders = ShippedSchemaFolders());

}  // namespace kestrelon
