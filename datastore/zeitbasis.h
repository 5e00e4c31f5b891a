#pragma once
// Time base of the cooling curves: "Abkuehlkurve_T.csv" lists one sample time per line in seconds
// (decimal comma or point). Point i of every cooling curve belongs to entry i; the client sends the
// same table to the bench with the "M" command.
#include <QString>
#include <QVector>

// Where the file is read from: the application directory, else the directory of the executable
// (where the build puts the shipped default).
QString AbkuehlkurveZeitbasisPfad();

// Reads the sample times (s) in file order. Blank lines are skipped; a line that is not a number
// ends the table there. Empty with *fehler set when the file is missing or unreadable.
QVector<double> AbkuehlkurveZeitbasisLesen(const QString &pfad, QString *fehler = nullptr);
