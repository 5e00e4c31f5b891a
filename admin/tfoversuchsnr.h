#pragma once
// The dialog that asks for the number of a new test ("Neue Versuchsnr. eingeben"), and the check
// of an entered number against the test list.
#include "versuchskopf.h"

#include <QDialog>
#include <QVector>

class QLineEdit;

class TFoVersuchsnr : public QDialog
{
    Q_OBJECT
public:
    explicit TFoVersuchsnr(QWidget *parent = nullptr);
    QLineEdit *edVersuchsnr() const { return m_ed; }

private:
    QLineEdit *m_ed = nullptr;
};

// Longest test number AUFTRAEGE holds.
constexpr int VersuchsnrMaxLaenge = 20;

// Why a number cannot become a new test: empty, too long, already in the list (letter case
// ignored), or naming the same test directory as a listed test. Empty result: the number is free.
QString VersuchsnrPruefen(const QString &nr, const QVector<TAuftragsKeyID> &liste);
