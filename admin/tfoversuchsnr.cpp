/*
 * Builds the entry dialog for a new test number, a labelled line edit with OK and Cancel, and
 * checks an entered number against the listed tests. The check returns the message of the first
 * rule the number breaks, or an empty string.
 */
#include "tfoversuchsnr.h"

#include "korvlib_str.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TFoVersuchsnr::TFoVersuchsnr(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FoVersuchsnr"));
    setWindowTitle(QStringLiteral("Neue Versuchsnr. eingeben"));
    auto *g = new QGridLayout(this);
    auto *lab = new QLabel(QStringLiteral("Versuchsnr."), this);
    m_ed = new QLineEdit(this);
    m_ed->setObjectName(QStringLiteral("EdVersuchsnr"));
    lab->setBuddy(m_ed);
    g->addWidget(lab, 0, 0);
    g->addWidget(m_ed, 0, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    g->addWidget(bb, 1, 0, 1, 2);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(320);
}

QString VersuchsnrPruefen(const QString &nr, const QVector<TAuftragsKeyID> &liste)
{
    // A number of spaces only counts as empty, but the length is measured on the untrimmed text,
    // so surrounding spaces count toward VersuchsnrMaxLaenge.
    if (nr.trimmed().isEmpty())
        return QStringLiteral("Bitte eine Versuchsnr. eingeben");
    if (nr.size() > VersuchsnrMaxLaenge)
        return QStringLiteral("Die Versuchsnr. darf höchstens %1 Zeichen lang sein").arg(VersuchsnrMaxLaenge);
    // The test directory is named after the identifier form; a number without letters or digits
    // would name the data directory itself.
    const QString ident = IdentText(nr);
    if (ident.isEmpty())
        return QStringLiteral("Die Versuchsnr. muss Buchstaben oder Ziffern enthalten");
    for (const TAuftragsKeyID &v : liste)
        if (v.VERSUCHSNR.compare(nr, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Auftragsnr. existiert schon, bitte ändern oder abbrechen");
    // A number that differs from every listed one, even ignoring letter case, can still have the
    // same identifier form as one of them, e.g. when the two differ only in characters that
    // IdentText leaves out.
    for (const TAuftragsKeyID &v : liste)
        if (IdentText(v.VERSUCHSNR) == ident)
            return QStringLiteral("Versuchsnr. ergibt dasselbe Versuchsverzeichnis wie \"") + v.VERSUCHSNR
                + QStringLiteral("\", bitte ändern oder abbrechen");
    return QString();
}
