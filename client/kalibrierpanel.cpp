/*
 * Calibration settings panel: a form of spin boxes, a heating checkbox and a choice of capture
 * condition that shows the values, writes each operator change to the INI file and converts them
 * to and from the calibration parameters. The flag m_aufbau is set while values are filled in from
 * outside, so those writes do not count as operator edits and nothing is saved. Start and end are
 * kept in the order that heating or cooling needs, and the allowed tau range follows the cycle
 * time, strand count and occupied positions of the loaded test.
 */
#include "kalibrierpanel.h"

#include "einstellungen.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "numedit.h"
#include "paramrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <cmath>

namespace {
// INI section that SaveCalibrationSettings writes every calibration value to.
const QString kSektion = QStringLiteral("Velka_KALI");

int gerundet(double v)
{
    return int(std::nearbyint(v)); // halves to the even neighbour
}
} // namespace

TKalibrierPanel::TKalibrierPanel(const TClientOptionen &opt, QWidget *parent)
    : QWidget(parent)
    , m_modusauswahl(opt.Use_KaliModusauswahl)
{
    setObjectName(QStringLiteral("Panel_TK"));
    auto *f = new QFormLayout(this);
    // Both helpers create a named field as a child of the panel, with its range and unit suffix.
    auto spin = [this](const char *name, int min, int max, const QString &einheit) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(min, max);
        s->setSuffix(einheit);
        return s;
    };
    auto dspin = [this](const char *name, double min, double max, const QString &einheit) {
        auto *s = new QDoubleSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setDecimals(1);
        s->setRange(min, max);
        s->setSuffix(einheit);
        return s;
    };
    m_start = spin("ED_EKStart", 10, 200, QStringLiteral(" °C"));
    m_inc = spin("ED_EKInc", 1, 50, QStringLiteral(" °C"));
    m_ende = spin("ED_EKEnde", 10, 200, QStringLiteral(" °C"));
    m_tau = dspin("Ed_Tau", 1, 200, QStringLiteral(" s"));
    m_zyklus = dspin("ED_LoadtimeEichen", 1, 200, QStringLiteral(" s"));
    m_vorhalt = spin("ed_Tempvorhalt", 0, 10, QStringLiteral(" K"));
    m_ansteigend = new QCheckBox(QStringLiteral("Erfassung beim Aufheizen"), this);
    m_ansteigend->setObjectName(QStringLiteral("Ch_Kalitemp_ansteigend"));
    m_erfassung = new QComboBox(this);
    m_erfassung->setObjectName(QStringLiteral("ED_ErfassungKali"));
    m_erfassung->addItems({ QStringLiteral("TC in Sollbereich"), QStringLiteral("tVm stabil") });
    m_bandUnten = spin("ed_tempbandunten", -10, 50, QStringLiteral(" °C"));
    m_bandOben = spin("Ed_Tempbandoben", 1, 50, QStringLiteral(" °C"));
    m_toleranz = dspin("ED_Spannungstoleranz", 0.1, 20, QStringLiteral(" mV"));
    // Default band values (5 below, 2 above), used until settings or parameters overwrite them.
    m_bandUnten->setValue(5);
    m_bandOben->setValue(2);
    f->addRow(QStringLiteral("Start"), m_start);
    f->addRow(QStringLiteral("Step"), m_inc);
    f->addRow(QStringLiteral("Ende"), m_ende);
    f->addRow(QStringLiteral("tau"), m_tau);
    f->addRow(QStringLiteral("Zyklus"), m_zyklus);
    m_labVorhalt = new QLabel(QStringLiteral("Vorhalt Startwert"), this);
    f->addRow(m_labVorhalt, m_vorhalt);
    f->addRow(m_ansteigend);
    f->addRow(QStringLiteral("Erfassungsbedingung"), m_erfassung);
    m_labUnten = new QLabel(QStringLiteral("Band unten"), this);
    m_labUnten->setObjectName(QStringLiteral("Lab_Bandunten"));
    f->addRow(m_labUnten, m_bandUnten);
    m_labOben = new QLabel(QStringLiteral("oben"), this);
    m_labOben->setObjectName(QStringLiteral("Lab_Bandoben"));
    f->addRow(m_labOben, m_bandOben);
    m_labToleranz = new QLabel(QStringLiteral("Spannungstoleranz"), this);
    m_labToleranz->setObjectName(QStringLiteral("Lab_Spannungstoleranz"));
    f->addRow(m_labToleranz, m_toleranz);

    // A wheel turn over a field the operator merely passes changes nothing.
    RadNurMitFokusUnter(this);

    // Visibility at program start.
    m_erfassung->setEnabled(m_modusauswahl);
    m_vorhalt->setVisible(opt.Tempvorhalt_editierbar);
    m_labVorhalt->setVisible(opt.Tempvorhalt_editierbar);
    m_ansteigend->setVisible(opt.Use_Kalitempansteigend);
    m_ansteigend->setChecked(opt.Use_Kalitempansteigend);
    // Hidden at start even though index 0 would show the band fields; the visibility is set by
    // ED_ErfassungKaliChange once settings are applied.
    m_labToleranz->hide();
    m_toleranz->hide();

    // Every edit goes through edKalaipramChange, which saves only when mode selection is enabled
    // and no setup is running.
    for (QSpinBox *s : { m_start, m_inc, m_ende, m_vorhalt, m_bandUnten, m_bandOben })
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, s] { edKalaipramChange(s); });
    for (QDoubleSpinBox *s : { m_tau, m_zyklus, m_toleranz })
        connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, s] { edKalaipramChange(s); });
    connect(m_ansteigend, &QCheckBox::toggled, this, [this] {
        reihenfolgeOrdnen();
        edKalaipramChange(m_ansteigend);
    });
    // Start and end are reordered only when their editing finishes, so a half-typed value is not
    // swapped while the operator types.
    for (QSpinBox *s : { m_start, m_ende })
        connect(s, &QAbstractSpinBox::editingFinished, this, &TKalibrierPanel::reihenfolgeOrdnen);
    connect(m_erfassung, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &TKalibrierPanel::ED_ErfassungKaliChange);
}

void TKalibrierPanel::einstellungenAnwenden(const TKaliEinstellungen &e)
{
    // Set for the whole fill-in so the valueChanged signals of the setValue calls below save
    // nothing.
    m_aufbau = true;
    m_tauMin = ReadIniFloat(QStringLiteral("Eingaben"), QStringLiteral("ED_TAU_MIN"), 0, 1);
    m_tauMax = ReadIniFloat(QStringLiteral("Eingaben"), QStringLiteral("ED_TAU_MAX"), 0, 200);
    // The INI bounds stay the fallback range, which UpdateTauRange uses outside the stable-voltage
    // mode.
    m_tau->setRange(m_tauMin, m_tauMax);
    m_start->setValue(int(e.eichkurveStart));
    m_inc->setValue(int(e.eichkurveInc));
    m_ende->setValue(int(e.eichkurveStop));
    m_zyklus->setValue(e.zyklusdauer);
    m_tau->setValue(e.tau);
    m_vorhalt->setValue(int(e.tempvorhalt));
    m_toleranz->setValue(e.spannungstoleranz);
    m_ansteigend->setChecked(e.kalitempAnsteigend);
    if (m_modusauswahl)
        m_erfassung->setCurrentIndex(qBound(0, e.kalimodus, 1));
    // Called explicitly because setCurrentIndex emits no signal when the index is unchanged, yet
    // the band or tolerance fields must still be shown correctly.
    ED_ErfassungKaliChange();
    reihenfolgeOrdnen();
    m_aufbau = false;
}

void TKalibrierPanel::reihenfolgeOrdnen()
{
    // When heating, start is the low end and end the high end; when cooling, the roles switch.
    const bool steigend = m_ansteigend->isChecked();
    QSpinBox *tief = steigend ? m_start : m_ende;
    QSpinBox *hoch = steigend ? m_ende : m_start;
    double a = tief->value(), b = hoch->value();
    // OrderPair decides from the values and which field has focus whether the pair must change;
    // nothing is logged or written otherwise.
    if (!OrderPair(a, b, tief->hasFocus(), hoch->hasFocus()))
        return;
    // Logged before the write-back, so the message shows the values as they were before the swap.
    WriteProgramLog(4,
        QStringLiteral("Kalibrierung: Start %1 und Ende %2 getauscht (%3)")
            .arg(m_start->value())
            .arg(m_ende->value())
            .arg(steigend ? QStringLiteral("Aufheizen") : QStringLiteral("Abkühlen")));
    // These setValue calls emit valueChanged and so save the swapped values, unless a setup is
    // running.
    tief->setValue(int(a));
    hoch->setValue(int(b));
}

void TKalibrierPanel::SaveCalibrationSettings()
{
    // Values filled in during setup are not operator choices and are not written.
    if (m_aufbau)
        return;
    auto zahl = [](const char *key, double v) { WriteIniFloat(kSektion, QString::fromLatin1(key), 2, v); };
    zahl("Eichkurve_Start", m_start->value());
    zahl("Eichkurve_Inc", m_inc->value());
    zahl("Eichkurve_Stop", m_ende->value());
    zahl("Eichkurve_Tempvorhalt", m_vorhalt->value());
    zahl("TAU_Eichkurvenbestimmung_s", m_tau->value());
    zahl("Zyklusdauer_Eichkurvenbestimmung_s", m_zyklus->value());
    zahl("Spannungstoleranz", m_toleranz->value());
    WriteIniInteger(kSektion, QStringLiteral("Kalimodus"), m_erfassung->currentIndex());
    WriteIniBool(kSektion, QStringLiteral("Kalitemp_ansteigend"), m_ansteigend->isChecked());
    CloseIni();
}

void TKalibrierPanel::UpdateTauRange(const TVersuchskopfDaten *rec)
{
    if (!rec || rec->AUFTRAGKEY <= 0)
        return;
    int n = 0;
    // Counts the occupied positions 1 to 29 and ignores index 0.
    for (int nr = 1; nr <= 29; ++nr)
        n += rec->BELEGUNG_AKTUELL[size_t(nr)] ? 1 : 0;
    const int s = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Anzahl_straenge"), 3);
    // Example: cycle 2 s, 3 strands and 4 occupied positions give x = 2 * 3 * 5 = 30 s, so in mode
    // 1 tau may run from 90 s to 4500 s.
    const double x = m_zyklus->value() * s * (n + 1);
    double min = m_tauMin, max = m_tauMax;
    if (m_erfassung->currentIndex() == 1) {
        min = 3 * x;
        max = 150 * x;
    }
    // Through QDoubleSpinBox::setRange, a tau outside the new range is clamped to it.
    m_tau->setRange(min, max);
    m_tau->setToolTip(QString::number(min, 'f', 1) + QStringLiteral(" - ") + QString::number(max, 'f', 1)
        + QStringLiteral(" s"));
}

void TKalibrierPanel::edKalaipramChange(QWidget *feld)
{
    if (!m_modusauswahl || m_aufbau)
        return;
    // Only the cycle time feeds the tau range, so other fields skip the recomputation.
    if (feld == m_zyklus)
        UpdateTauRange(m_rec);
    SaveCalibrationSettings();
}

void TKalibrierPanel::ED_ErfassungKaliChange()
{
    const bool band = m_erfassung->currentIndex() == 0;
    for (QWidget *w : std::initializer_list<QWidget *> { m_labUnten, m_labOben, m_bandUnten, m_bandOben })
        w->setVisible(band);
    m_labToleranz->setVisible(!band);
    m_toleranz->setVisible(!band);
    // During setup the range is still recomputed here, while SaveCalibrationSettings returns early
    // because m_aufbau is set.
    if (!m_modusauswahl && !m_aufbau)
        return;
    UpdateTauRange(m_rec);
    SaveCalibrationSettings();
}

// Snapshot of every field as shown, with no rounding.
TKaliPanelWerte TKalibrierPanel::werte() const
{
    TKaliPanelWerte w;
    w.EKStart = m_start->value();
    w.EKInc = m_inc->value();
    w.EKEnde = m_ende->value();
    w.Tau = m_tau->value();
    w.LoadtimeEichen = m_zyklus->value();
    w.Tempvorhalt = m_vorhalt->value();
    w.Tempbandunten = m_bandUnten->value();
    w.Tempbandoben = m_bandOben->value();
    w.Ansteigend = m_ansteigend->isChecked();
    w.ErfassungKali = m_erfassung->currentIndex();
    w.Spannungstoleranz = m_toleranz->value();
    return w;
}

void TKalibrierPanel::PanelToKaliParameter(TKaliParameter &p) const
{
    p.Gueltig = true;
    // Without mode selection, the capture condition keeps whatever value the caller placed in p.
    if (m_modusauswahl)
        p.ErfassungKali = m_erfassung->currentIndex();
    // Cycle time and tau are rounded to whole seconds, so 2.5 gives 2 and 3.5 gives 4.
    p.ZyklusKali = gerundet(m_zyklus->value());
    p.Tempvorhalt = m_vorhalt->value();
    p.EKStart = m_start->value();
    p.EKStep = m_inc->value();
    p.EKEnde = m_ende->value();
    p.Tau = gerundet(m_tau->value());
    p.Bandunten = m_bandUnten->value();
    p.Bandoben = m_bandOben->value();
    p.Ansteigend = m_ansteigend->isChecked();
    p.Spannungstoleranz = m_toleranz->value();
}

void TKalibrierPanel::KaliParameterToPanel(const TKaliParameter &p)
{
    // Keeps an outer setup's flag, so a call made inside einstellungenAnwenden does not clear it
    // early.
    const bool vorher = m_aufbau;
    m_aufbau = true;
    if (m_modusauswahl)
        m_erfassung->setCurrentIndex(qBound(0, p.ErfassungKali, 1));
    // Cycle time is set before tau; tau may still be clamped by the range that is current at that
    // point.
    m_zyklus->setValue(p.ZyklusKali);
    m_vorhalt->setValue(p.Tempvorhalt);
    m_start->setValue(p.EKStart);
    m_inc->setValue(p.EKStep);
    m_ende->setValue(p.EKEnde);
    m_tau->setValue(p.Tau);
    m_bandUnten->setValue(p.Bandunten);
    m_bandOben->setValue(p.Bandoben);
    m_ansteigend->setChecked(p.Ansteigend);
    m_toleranz->setValue(p.Spannungstoleranz);
    // Runs while m_aufbau is still set, so a swap caused by the loaded values is not saved.
    reihenfolgeOrdnen();
    m_aufbau = vorher;
}
