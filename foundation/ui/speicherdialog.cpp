/*
 * Runs a modal, non-native save dialog and returns the first selected path, or an empty string.
 */
#include "speicherdialog.h"

#include <QFileDialog>

QString SpeicherdateiWaehlen(QWidget *eltern, const QString &titel, const QString &objektName,
    const QString &verzeichnis, const QString &filter, const QString &endung, const QString &vorschlag)
{
    QFileDialog dlg(eltern, titel, verzeichnis);
    dlg.setObjectName(objektName);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(filter);
    dlg.setDefaultSuffix(endung);
    if (!vorschlag.isEmpty())
        dlg.selectFile(vorschlag);
    // A cancel and an accepted dialog with no selection both give the empty result that callers
    // read as cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}
