/*
 * Provides a dialog in which the operator lists the files a database backup is split into. Each
 * row holds a file name, a browse button and a size in MB, and a button adds further rows.
 * groessenFreigeben keeps the last row's size disabled at 0, shown as "Rest". ziele() turns the
 * rows into TBackupZiel entries with completed names, and accept() closes the dialog only when
 * pruefen finds no problem in them.
 */
#include "backupdateien.h"

#include "operatorprompt.h"
#include "wartung.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Largest size of one file of a backup over several files, in MB.
constexpr int MaxGroesseMB = int(MaxBackupDateiLaenge / (1024 * 1024));
} // namespace

// Starts with one row. Row 0 of the grid holds the headers, and column 0, with the names, takes
// the extra width.
TBackupDateienDialog::TBackupDateienDialog(const QString &verzeichnis, QWidget *parent)
    : QDialog(parent)
    , m_verzeichnis(verzeichnis)
{
    setObjectName(QStringLiteral("BackupDateien"));
    setWindowTitle(QStringLiteral("Backupdatei auswählen"));
    auto *v = new QVBoxLayout(this);
    auto *hinweis = new QLabel(QStringLiteral("Mehrere Dateien werden nacheinander gefüllt; jede außer der "
                                              "letzten braucht ihre Größe."),
        this);
    hinweis->setWordWrap(true);
    v->addWidget(hinweis);
    m_raster = new QGridLayout;
    m_raster->addWidget(new QLabel(QStringLiteral("Backupdatei"), this), 0, 0);
    m_raster->addWidget(new QLabel(QStringLiteral("Größe"), this), 0, 2);
    m_raster->setColumnStretch(0, 1);
    v->addLayout(m_raster);
    auto *weitere = new QPushButton(QStringLiteral("&Weitere Datei"), this);
    weitere->setObjectName(QStringLiteral("Btn_WeitereDatei"));
    // Not auto-default, so pressing Enter does not add a row.
    weitere->setAutoDefault(false);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->addButton(weitere, QDialogButtonBox::ActionRole);
    v->addStretch(1);
    v->addWidget(bb);
    connect(weitere, &QPushButton::clicked, this, &TBackupDateienDialog::zeileHinzufuegen);
    // accepted is routed to the overridden accept, which validates the rows first.
    connect(bb, &QDialogButtonBox::accepted, this, &TBackupDateienDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(560);
    zeileHinzufuegen();
}

void TBackupDateienDialog::zeileHinzufuegen()
{
    // The grid row and the object-name suffix are one-based because row 0 holds the headers: the
    // third row added lands in row 3 with names ending in _3.
    const int r = m_zeilen.size() + 1;
    Zeile z;
    z.datei = new QLineEdit(this);
    z.datei->setObjectName(QStringLiteral("Ed_Backupdatei_%1").arg(r));
    auto *suchen = new QToolButton(this);
    suchen->setObjectName(QStringLiteral("Btn_Backupdatei_%1").arg(r));
    suchen->setText(QStringLiteral("..."));
    suchen->setToolTip(QStringLiteral("Backupdatei auswählen"));
    z.groesse = new QSpinBox(this);
    z.groesse->setObjectName(QStringLiteral("Ed_Groesse_%1").arg(r));
    z.groesse->setRange(0, MaxGroesseMB);
    z.groesse->setSuffix(QStringLiteral(" MB"));
    z.groesse->setSpecialValueText(QStringLiteral("Rest"));
    z.groesse->setAccelerated(true);
    m_raster->addWidget(z.datei, r, 0);
    m_raster->addWidget(suchen, r, 1);
    m_raster->addWidget(z.groesse, r, 2);
    QLineEdit *ed = z.datei;
    // The lambda captures this row's line edit, so each browse button fills only its own row.
    connect(suchen, &QToolButton::clicked, this, [this, ed] { dateiSuchen(ed); });
    m_zeilen.append(z);
    // After a new row is added, the previous last row's size becomes editable again but still
    // reads 0 until a size is entered.
    groessenFreigeben();
    // Tab order: name, size of each row, then the next row.
    if (m_zeilen.size() > 1)
        setTabOrder(m_zeilen.at(m_zeilen.size() - 2).groesse, z.datei);
    setTabOrder(z.datei, z.groesse);
    z.datei->setFocus();
}

void TBackupDateienDialog::groessenFreigeben()
{
    // The last file takes the rest: it has no size.
    for (int i = 0; i < m_zeilen.size(); ++i) {
        // For example, with three rows the first two sizes are editable and the third is disabled
        // at 0, which the special value text shows as "Rest".
        const bool letzte = i + 1 == m_zeilen.size();
        if (letzte)
            m_zeilen.at(i).groesse->setValue(0);
        m_zeilen.at(i).groesse->setEnabled(!letzte);
    }
}

void TBackupDateienDialog::dateiSuchen(QLineEdit *ziel)
{
    // Browsing starts in the directory of the name already typed, otherwise in the dialog's
    // directory. AnyFile mode lets a new backup file name be chosen.
    const QString start = ziel->text().isEmpty() ? m_verzeichnis : QFileInfo(ziel->text()).absolutePath();
    QFileDialog dlg(this, QStringLiteral("Backupdatei auswählen"), start);
    dlg.setObjectName(QStringLiteral("OpenDialogBackup"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilter(QStringLiteral("Backup files  (*.fbk)"));
    dlg.setDefaultSuffix(QStringLiteral("fbk"));
    dlg.setFileMode(QFileDialog::AnyFile);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        ziel->setText(QDir::toNativeSeparators(dlg.selectedFiles().constFirst()));
}

QVector<TBackupZiel> TBackupDateienDialog::ziele() const
{
    QVector<TBackupZiel> z;
    for (const Zeile &r : m_zeilen) {
        // For example, typing teil2 with dialog directory B gives B/teil2.fbk, while an empty row
        // stays empty.
        QString d = r.datei->text().trimmed();
        // A name without extension gets the default one, as in the file dialog.
        if (!d.isEmpty() && QFileInfo(d).suffix().isEmpty())
            d += QStringLiteral(".fbk");
        // Relative names lie in the directory the dialog started in.
        if (!d.isEmpty() && QFileInfo(d).isRelative())
            d = QDir(m_verzeichnis).absoluteFilePath(d);
        z.append(TBackupZiel { d, r.groesse->value() });
    }
    // Empty rows at the end were added but not used.
    while (z.size() > 1 && z.constLast().datei.isEmpty())
        z.removeLast();
    // Trailing empty rows are dropped, but one row always remains. Empty rows in the middle stay,
    // so pruefen rejects them. The last target's size is forced to 0 here as well.
    if (!z.isEmpty())
        z.last().groesseMB = 0;
    return z;
}

// Returns the first problem found as a message, or an empty string when the list is usable.
QString TBackupDateienDialog::pruefen(const QVector<TBackupZiel> &ziele)
{
    if (ziele.isEmpty() || ziele.constFirst().datei.isEmpty())
        return QStringLiteral("Bitte eine Backupdatei angeben");
    QSet<QString> namen;
    for (int i = 0; i < ziele.size(); ++i) {
        const TBackupZiel &z = ziele.at(i);
        if (z.datei.isEmpty())
            return QStringLiteral("Bitte für jede Backupdatei einen Namen angeben");
        // Every file except the last needs a size above 0.
        if (i + 1 < ziele.size() && z.groesseMB <= 0)
            return QStringLiteral("Die Backupdatei ") + z.datei
                + QStringLiteral(" braucht eine Größe (nur die letzte nimmt den Rest auf)");
        // Duplicates are compared by absolute path, so two spellings of the same file count as
        // one.
        const QString schluessel = QFileInfo(z.datei).absoluteFilePath();
        if (namen.contains(schluessel))
            return QStringLiteral("Die Backupdatei ") + z.datei + QStringLiteral(" ist doppelt angegeben");
        namen.insert(schluessel);
    }
    return QString();
}

// On an error the message is shown and the dialog stays open with its rows unchanged.
void TBackupDateienDialog::accept()
{
    const QString fehler = pruefen(ziele());
    if (!fehler.isEmpty()) {
        ShowError(fehler);
        return;
    }
    QDialog::accept();
}
