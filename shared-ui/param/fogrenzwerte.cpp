/*
 * Builds the limits table as plain string rows (GrenzwerteTabelle) and shows them in the tool
 * window TFoGrenzwerte. Row 0 holds headers and row 1 holds percent notes for Vf at start and end.
 * One row follows per valid device number with its reference and its lower and upper limits.
 * dreier computes limits as reference × percent / 100 in percent mode and copies the absolute
 * values otherwise. KoepfeLesen replaces headers 1..10 from the ini; Fuellen recreates every grid
 * item on each call.
 */
#include "fogrenzwerte.h"

#include "korvlib_ini.h"
#include "korvlib_str.h"

#include <QAction>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

QStringList GrenzwerteStandardkoepfe()
{
    // Nineteen entries for columns 0..18, with empty text for the device column 0 and the
    // separator columns 3, 7, 11 and 15.
    return { QString(), QStringLiteral("Rth* 100"), QStringLiteral("Rth* OT"), QString(),
        QStringLiteral("Vf Anf UT"), QStringLiteral("Vf Anf 100"), QStringLiteral("Vf Anf OT"), QString(),
        QStringLiteral("Vf Ende UT"), QStringLiteral("Vf Ende 100"), QStringLiteral("Vf Ende OT"), QString(),
        QStringLiteral("Dtvm UT"), QStringLiteral("Dtvm 100"), QStringLiteral("Dtvm OT"), QString(),
        QStringLiteral("Dtd UT"), QStringLiteral("Dtd 100"), QStringLiteral("Dtd OT") };
}

namespace {

QString z(double v, int nk)
{
    // Always uses a comma, whatever the process decimal separator is.
    return FixTextSep(nk, QLatin1Char(','), v);
}

// Lower, reference and upper cell of one quantity.
void dreier(
    QStringList &row, int col, double ref, bool prozent, double ut, double ot, int nk, const QString &einheit)
{
    // Without a reference the percent cells stay empty, but absolute limits are still shown.
    // Example in percent mode: ref 1500, ut 90, ot 110 and nk 0 give "1350 mV", "1500 mV" and
    // "1650 mV".
    const bool hatRef = RefGesetzt(ref);
    row[col + 1] = hatRef ? z(ref, nk) + einheit : QString();
    if (prozent) {
        row[col] = hatRef ? z(ref * ut / 100.0, nk) + einheit : QString();
        row[col + 2] = hatRef ? z(ref * ot / 100.0, nk) + einheit : QString();
    } else {
        row[col] = z(ut, nk) + einheit;
        row[col + 2] = z(ot, nk) + einheit;
    }
}

} // namespace

QVector<QStringList> GrenzwerteTabelle(
    const TVersuchskopfDaten &r, const QVector<int> &bauteile, const QStringList &koepfe)
{
    QVector<QStringList> rows;
    QStringList kopf = koepfe;
    // Short header lists are padded to GrenzwerteSpalten so every row has at least all columns.
    while (kopf.size() < GrenzwerteSpalten)
        kopf << QString();
    rows << kopf;
    QStringList notiz;
    for (int c = 0; c < GrenzwerteSpalten; ++c)
        notiz << QString();
    // Notes appear only in percent mode, under the lower (4, 8) and upper (6, 10) columns, as
    // whole percent.
    if (r.VF_ANF_ABS_PROZ == 1) {
        notiz[4] = z(r.VF_ANF_UT, 0) + QStringLiteral(" %");
        notiz[6] = z(r.VF_ANF_OT, 0) + QStringLiteral(" %");
    }
    if (r.VF_ENDE_ABS_PROZ == 1) {
        notiz[8] = z(r.VF_ENDE_UT, 0) + QStringLiteral(" %");
        notiz[10] = z(r.VF_ENDE_OT, 0) + QStringLiteral(" %");
    }
    rows << notiz;
    const QString kw = QStringLiteral(" K/W"), mv = QStringLiteral(" mV"), gc = QStringLiteral(" °C");
    for (int nr : bauteile) {
        // Device numbers outside 1..MaxBauteilNr are skipped, since they index the reference
        // arrays directly.
        if (nr < 1 || nr > MaxBauteilNr)
            continue;
        QStringList row;
        for (int c = 0; c < GrenzwerteSpalten; ++c)
            row << QString();
        row[0] = QString::number(nr);
        // The Rth block uses only the Rth A reference and has just reference and upper limit. In
        // absolute mode the upper value is written without a unit.
        const double rth = r.REF_RTH_A[nr];
        const bool hatRth = RefGesetzt(rth);
        row[1] = hatRth ? z(rth, 4) + kw : QString();
        if (r.RTH_ABS_PROZ == 1)
            row[2] = hatRth ? z(rth * r.RTH_ANSTIEG_OT / 100.0, 4) + kw : QString();
        else
            row[2] = z(r.RTH_ANSTIEG_OT, 4);
        // The blocks start at columns 4, 8, 12 and 16, each followed by a separator. mV values
        // have no decimals and °C values have one.
        dreier(row, 4, r.REF_VF_ANFANG[nr], r.VF_ANF_ABS_PROZ == 1, r.VF_ANF_UT, r.VF_ANF_OT, 0, mv);
        dreier(row, 8, r.REF_VF_ENDE[nr], r.VF_ENDE_ABS_PROZ == 1, r.VF_ENDE_UT, r.VF_ENDE_OT, 0, mv);
        dreier(
            row, 12, r.REF_DELTA_TVM[nr], r.DELTA_TVM_ABS_PROZ == 1, r.DELTA_TVM_UT, r.DELTA_TVM_OT, 1, gc);
        dreier(row, 16, r.REF_DELTA_TVD[nr], r.DELTA_TD_ABSPROZ == 1, r.DELTA_TD_UT, r.DELTA_TD_OT, 1, gc);
        rows << row;
    }
    return rows;
}

TFoGrenzwerte::TFoGrenzwerte(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FoGrenzwerte"));
    setWindowTitle(QStringLiteral("Grenzwerte"));
    QFont f(QStringLiteral("Arial"));
    f.setFamilies(
        { QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    f.setPointSize(8);
    setFont(f);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    // Starts with the header and note rows; Fuellen sets the real row count.
    m_grid = new QTableWidget(2, GrenzwerteSpalten, this);
    m_grid->setObjectName(QStringLiteral("Grenzwerte"));
    m_grid->horizontalHeader()->setVisible(false);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < GrenzwerteSpalten; ++c)
        m_grid->setColumnWidth(c, (c == 3 || c == 7 || c == 11 || c == 15) ? 6 : (c == 0 ? 36 : 82));
    v->addWidget(m_grid);
    m_koepfe = GrenzwerteStandardkoepfe();
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *verbergen = new QAction(QStringLiteral("Grenzwerte verbergen"), this);
    verbergen->setObjectName(QStringLiteral("Men_Grenzwerteverbergen"));
    // The hide action is added to both window and grid, because the grid fills the window and
    // offers its own actions in its context menu.
    connect(verbergen, &QAction::triggered, this, &QWidget::hide);
    addAction(verbergen);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(verbergen);
    resize(1100, 560);
}

void TFoGrenzwerte::KoepfeLesen()
{
    // Only headers 1..10 are configurable, with two-digit keys (c = 3 reads
    // "Grenzwerte_Header_03"). Columns 11..18 keep the designed text.
    for (int c = 1; c <= 10; ++c)
        m_koepfe[c] = ReadIniString(QStringLiteral("Labels"),
            QStringLiteral("Grenzwerte_Header_%1").arg(c, 2, 10, QLatin1Char('0')),
            GrenzwerteStandardkoepfe().at(c));
}

void TFoGrenzwerte::Fuellen(const TVersuchskopfDaten &rec, const QVector<int> &bauteile)
{
    const QVector<QStringList> rows = GrenzwerteTabelle(rec, bauteile, m_koepfe);
    m_grid->setRowCount(qMax(2, rows.size()));
    const QBrush fest = palette().button();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < GrenzwerteSpalten; ++c) {
            auto *item = new QTableWidgetItem(rows[r].value(c));
            // The header row, the note row and the device-number column get the button background,
            // and only the header is bold.
            if (r < 2 || c == 0) {
                item->setBackground(fest);
                QFont f = item->font();
                f.setBold(r == 0);
                item->setFont(f);
            }
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership and replaces the item created by the previous call.
            m_grid->setItem(r, c, item);
        }
    }
    // Sizing to contents would widen the separator columns, so they are set back to 6 px
    // afterwards.
    m_grid->resizeColumnsToContents();
    for (int c : { 3, 7, 11, 15 })
        m_grid->setColumnWidth(c, 6);
}
