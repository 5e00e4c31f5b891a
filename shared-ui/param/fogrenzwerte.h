#pragma once
// The limits form "Grenzwerte": per configured device its reference values and the resulting
// absolute limits of Rth, Vf at start and end, ΔtVm and ΔtDiode, for the working record as last
// loaded or saved. The table content is a plain function; the form only shows it.
#include "versuchskopf.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

class QTableWidget;

constexpr int GrenzwerteSpalten = 19;
// Designed headers of columns 0..18 (separators 3, 7, 11, 15 are empty).
QStringList GrenzwerteStandardkoepfe();
// Row 0 = headers, row 1 = percent notes, then one row per device in position order.
// Numbers always use the comma as decimal separator.
QVector<QStringList> GrenzwerteTabelle(const TVersuchskopfDaten &rec, const QVector<int> &bauteile,
    const QStringList &koepfe = GrenzwerteStandardkoepfe());

class TFoGrenzwerte : public QWidget
{
    Q_OBJECT
public:
    explicit TFoGrenzwerte(QWidget *parent = nullptr);
    // Headers 1..10 from "Labels"/"Grenzwerte_Header_01".."10" (default: designed text).
    void KoepfeLesen();
    void Fuellen(const TVersuchskopfDaten &rec, const QVector<int> &bauteile);
    QTableWidget *grid() const { return m_grid; }
    QStringList koepfe() const { return m_koepfe; }

private:
    QTableWidget *m_grid;
    QStringList m_koepfe;
};
