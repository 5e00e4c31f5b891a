#pragma once
// The "$" variable store: every settings value read is kept under "SECTION.Key" (case ignored);
// "$Name" tokens in texts and paths resolve to the values kept under "PATH.Name".
#include <QString>
#include <QStringList>
#include <QVariant>

struct TVarObject {
    QVariant value;
    quint8 fromSettings = 0;
    qint16 tag = 0;
};
void SetVar(const QString &fullName, const QVariant &value, quint8 fromSettings = 0, qint16 tag = 0);
QVariant GetVar(const QString &fullName, const QVariant &def = QVariant());
bool GetVarObject(const QString &fullName, TVarObject &out);
QStringList VarNames();                                     // in store order (name, case ignored)
void ClearVars();
QString ResolveVars(const QString &text, bool *changed = nullptr);
