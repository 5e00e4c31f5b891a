#pragma once
// Test processes that open embedded databases: linking this support sets up one Firebird root
// for the whole process (the engine reads it once, at its first use).
#include <QString>

// Settings file, configuration, data and common (log) directories below wurzel, as the start-up
// sets them; the settings image is released and pointed at the new file.
void TestVerzeichnisseSetzen(const QString &wurzel, const QString &programmName);
