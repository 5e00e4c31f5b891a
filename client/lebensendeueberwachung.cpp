/*
 * Keeps one set of end-of-life detectors per occupied device and turns their results into a
 * coloured mark, a log line and, when a state worsens, a mail. VersuchGeladen resets everything
 * and, when the test has a key, opens a reader whose stored rows historieLesen feeds in timed
 * blocks. While that read runs, zeileGespeichert buffers live rows in m_wartend, and they are
 * replayed once the history ends. Both paths go through wert, which drops rows at or below the
 * last cycle seen; bewerten then decides the state and anzeigen paints it. The choice of
 * quantities (m_wahl) only filters the evaluation, so changing it needs no re-reading.
 */
#include "lebensendeueberwachung.h"

#include "chartdaten.h"
#include "groupanzeige.h"
#include "hauptfenster.h"
#include "korvlib_logging.h"
#include "mailsystem.h"
#include "messdaten.h"
#include "messdatenleser.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kLogApp = 7;
constexpr int kGroessen = 8;

// Orders the states by severity so bewerten can keep the worst one and spot a worsening;
// ZuWenigDaten ranks 0, below Gesund, so any judged state replaces it.
int rang(auswertung::LebensendeZustand z)
{
    switch (z) {
    case auswertung::LebensendeZustand::Ende:
        return 3;
    case auswertung::LebensendeZustand::Verschleiss:
        return 2;
    case auswertung::LebensendeZustand::Gesund:
        return 1;
    case auswertung::LebensendeZustand::ZuWenigDaten:
        break;
    }
    return 0;
}
} // namespace

TLebensendeUeberwachung::TLebensendeUeberwachung(
    TVelkaHauptfenster *fenster, TDMVelka *dm, TMailSystem *mail, QObject *parent)
    : QObject(parent)
    , m_fenster(fenster)
    , m_dm(dm)
    , m_mail(mail)
    , m_historieTimer(new QTimer(this))
{
    // Built from the default-constructed test head, so m_wahl already holds a choice before the
    // first VersuchGeladen.
    m_wahl = LebensendeGroessenWahl(m_rec);
    // An interval of zero fires the timer on every pass of the event loop, so the history is read
    // as fast as the 20 ms blocks allow while other events still run between them.
    m_historieTimer->setInterval(0);
    connect(m_historieTimer, &QTimer::timeout, this, &TLebensendeUeberwachung::historieLesen);
}

TLebensendeUeberwachung::~TLebensendeUeberwachung() = default;

void TLebensendeUeberwachung::VersuchGeladen(const TVersuchskopfDaten &rec)
{
    // Stopping the read and dropping buffered rows first keeps rows of the previous test out of
    // the new detectors.
    m_historieTimer->stop();
    m_leser.reset();
    m_wartend.clear();
    m_key = rec.AUFTRAGKEY;
    m_versuchsnr = rec.VERSUCHSNR;
    m_rec = rec;
    m_wahl = LebensendeGroessenWahl(rec);
    const TLebensendeEinstellungen e = LebensendeEinstellungenLesen();
    // Slot 0 is reset but never occupied, since device numbers start at 1; without a test key
    // (AUFTRAGKEY <= 0) no device is occupied, so every mark is hidden.
    for (int n = 0; n <= MaxBauteilNr; ++n) {
        Geraet &g = m_geraete[size_t(n)];
        g = Geraet();
        g.belegt = n >= 1 && rec.AUFTRAGKEY > 0 && rec.BELEGUNG_AKTUELL[size_t(n)];
        // Each occupied device gets one detector per quantity, chosen or not, built with options
        // from the test's limits; that is why a later change of choice needs no re-reading.
        if (g.belegt)
            for (int q = 0; q < kGroessen; ++q)
                g.verfolgung.emplace_back(
                    q, auswertung::LebensendeVerfolgung(LebensendeOptionenFuer(rec, q, n, e)));
        if (n >= 1)
            anzeigen(n);
    }
    // Only a successful open starts the timer; on failure the history is skipped and m_leser stays
    // null, so live rows go straight to wert from then on.
    if (m_key > 0 && m_dm) {
        m_leser = std::make_unique<TMessdatenLeser>(m_dm->Db());
        if (!m_leser->oeffnen(m_key)) {
            WriteProgramLog(kLogApp,
                QStringLiteral("Lebensdauer: gespeicherte Zeilen nicht lesbar: ") + m_leser->fehler());
            m_leser.reset();
        } else {
            m_historieTimer->start();
        }
    }
}

void TLebensendeUeberwachung::historieLesen()
{
    // The read also ends when the program shuts down; dropping the reader makes historieGelesen
    // report true.
    if (!m_leser || Terminating()) {
        m_historieTimer->stop();
        m_leser.reset();
        return;
    }
    // About 20 ms of rows per tick: the bench conversation keeps its pace.
    QElapsedTimer uhr;
    uhr.start();
    TChartZeile z;
    std::array<double, kGroessen> werte {};
    while (uhr.elapsed() < 20) {
        // At the end of the stored rows or on a read error, each occupied device is judged once
        // with live false, so states reached earlier are logged but not mailed; the buffered live
        // rows are then replayed with live true.
        if (!m_leser->naechste(z)) {
            if (!m_leser->fehler().isEmpty())
                WriteProgramLog(kLogApp, QStringLiteral("Lebensdauer: ") + m_leser->fehler());
            m_leser->schliessen();
            m_leser.reset();
            m_historieTimer->stop();
            for (int n = 1; n <= MaxBauteilNr; ++n)
                if (m_geraete[size_t(n)].belegt)
                    bewerten(n, false);
            // Rows stored while the history was read.
            auto wartend = std::move(m_wartend);
            m_wartend.clear();
            for (const auto &[n, w] : wartend) {
                std::array<double, kGroessen> v {};
                // Buffered entries hold the cycle at index 0 and the eight values at 1 to 8; a row
                // that was both read from storage and buffered is dropped by wert's cycle check,
                // so it counts once.
                std::copy(w.begin() + 1, w.end(), v.begin());
                wert(n, w[0], v, true);
            }
            return;
        }
        // Rows of other events, or with a device number outside 1..MaxBauteilNr, are skipped; the
        // time check still bounds the block.
        if (z.EREIGNIS != 4 || z.BAUTEILNR < 1 || z.BAUTEILNR > MaxBauteilNr)
            continue;
        // Each quantity's column is taken from the row through the chartWert index of
        // LebensendeGroessen(), in the same order as the detectors' quantity index.
        for (int q = 0; q < kGroessen; ++q)
            werte[size_t(q)] = z.Geraet[size_t(LebensendeGroessen()[q].chartWert)];
        wert(z.BAUTEILNR, z.ZYKLUSNR, werte, false);
    }
}

void TLebensendeUeberwachung::zeileGespeichert(const TMessdatensatz &md, int ergebnis)
{
    // Only rows of the loaded test (matching AUFTRAGKEY) with a result of 1 or 3 count; any other
    // result is ignored.
    if ((ergebnis != 1 && ergebnis != 3) || md.EREIGNIS != 4 || md.BAUTEILNR < 1
        || md.BAUTEILNR > MaxBauteilNr || md.AUFTRAGKEY != m_key)
        return;
    std::array<double, kGroessen> werte {};
    for (int q = 0; q < kGroessen; ++q)
        werte[size_t(q)] = LebensendeWert(md, q);
    // While the history is read, the row waits in m_wartend. Handled now, its higher cycle would
    // make wert drop every older stored row that is still to come.
    if (m_leser) {
        std::array<double, kGroessen + 1> w {};
        w[0] = md.ZYKLUSNR;
        std::copy(werte.begin(), werte.end(), w.begin() + 1);
        m_wartend.emplace_back(md.BAUTEILNR, w);
        return;
    }
    wert(md.BAUTEILNR, md.ZYKLUSNR, werte, true);
}

void TLebensendeUeberwachung::wert(int bauteil, double zyklus, const std::array<double, 8> &werte, bool live)
{
    // bauteil must lie in 0..MaxBauteilNr; both callers check 1..MaxBauteilNr first.
    Geraet &g = m_geraete[size_t(bauteil)];
    // A row stored again (spool replay) or out of order changes nothing.
    if (!g.belegt || zyklus <= g.letzterZyklus)
        return;
    g.letzterZyklus = zyklus;
    // neu collects whether any detector reports a change. For example, with prognose 1200, a row
    // at cycle 1200 forces a new judgement even if no detector changed.
    bool neu = false;
    for (auto &[q, v] : g.verfolgung)
        neu |= v.Hinzufuegen(zyklus, werte[size_t(q)]);
    // A forecast the cycles have passed is not shown any longer than until the next row.
    neu |= g.prognose > 0 && zyklus >= g.prognose;
    // During the history read, live is false and judging waits for the end of the read, once per
    // device.
    if (neu && live)
        bewerten(bauteil, true);
}

void TLebensendeUeberwachung::bewerten(int bauteil, bool live)
{
    Geraet &g = m_geraete[size_t(bauteil)];
    const auto &groessen = LebensendeGroessen();
    // One slot per quantity; unchosen ones keep a default-constructed result and are skipped below
    // through wahl.
    std::vector<auswertung::LebensendeErgebnis> ergebnisse(size_t(groessen.size()));
    for (const auto &[q, v] : g.verfolgung)
        if (m_wahl.value(q))
            ergebnisse[size_t(q)] = v.Ergebnis();
    const std::vector<bool> wahl = LebensendeWahlListe(m_wahl);
    // The device's end: the one decision the statistics and the report read as well.
    const auswertung::GeraetLebensende ende = auswertung::EntscheideGeraetLebensende(ergebnisse, wahl);
    auswertung::LebensendeZustand schlimmster = auswertung::LebensendeZustand::ZuWenigDaten;
    QString text, kurz;
    QStringList spruenge;
    int fehlend = 0;
    g.prognose = 0;
    // A device end found by EntscheideGeraetLebensende overrides the per-quantity states: the loop
    // below still logs steps and counts missing values but no longer changes the text or the short
    // label.
    if (ende.ende) {
        schlimmster = auswertung::LebensendeZustand::Ende;
        text = groessen[ende.groesse].name + QStringLiteral(": Lebensende bei Zyklus %1 (zuvor unter der Grenze bei %2)")
                                                  .arg(qRound64(ende.zyklus))
                                                  .arg(qRound64(ende.letzterUnter));
        kurz = QStringLiteral("Ende\n%1").arg(qRound64(ende.zyklus));
    }
    // Keeps the quantity with the highest rank; on a tie the earlier one stays, and results with
    // an error text are never chosen.
    for (int q = 0; q < groessen.size(); ++q) {
        if (!wahl[size_t(q)])
            continue;
        const auswertung::LebensendeErgebnis &e = ergebnisse[size_t(q)];
        const QString name = groessen[q].name;
        if (!e.spruenge.empty()) {
            const QString sp = name + QStringLiteral(": ") + QString::fromStdString(auswertung::LebensendeSprungText(e));
            spruenge << sp;
            // A new step is logged once (a bond-wire sign), whatever the state.
            if (int(e.spruenge.size()) > g.sprungAnzahl[size_t(q)])
                WriteProgramLog(kLogApp,
                    QStringLiteral("Lebensdauer: Versuch %1, Bauteil %2, %3")
                        .arg(m_versuchsnr)
                        .arg(bauteil, 2, 10, QLatin1Char('0'))
                        .arg(sp));
            g.sprungAnzahl[size_t(q)] = int(e.spruenge.size());
        }
        if (e.zustand == auswertung::LebensendeZustand::ZuWenigDaten)
            fehlend = fehlend == 0 ? e.fehlendeWerte : std::min(fehlend, e.fehlendeWerte);
        if (ende.ende || !e.fehler.empty() || rang(e.zustand) <= rang(schlimmster))
            continue;
        schlimmster = e.zustand;
        text = name + QStringLiteral(": ") + QString::fromStdString(auswertung::LebensendeText(e));
        // Verschleiss shows the forecast cycle when there is one and stores it in g.prognose, so
        // wert forces a new judgement once the cycles reach it; Gesund shows no short text.
        if (e.zustand == auswertung::LebensendeZustand::Verschleiss) {
            kurz = e.prognose ? QStringLiteral("→ %1").arg(std::llround(*e.prognose)) : QStringLiteral("Verschl.");
            g.prognose = e.prognose.value_or(0);
        } else {
            kurz = QString();
        }
    }
    if (schlimmster == auswertung::LebensendeZustand::Gesund)
        text = QStringLiteral("gesund");
    // With no chosen quantity, that message overrides every other text; too few data is reported
    // with at least 1 missing value.
    if (m_wahl.indexOf(true) < 0) {
        text = QStringLiteral("keine Größe gewählt");
        kurz = QStringLiteral("–");
    } else if (schlimmster == auswertung::LebensendeZustand::ZuWenigDaten) {
        text = QStringLiteral("zu wenig Daten (noch %1 Werte)").arg(std::max(1, fehlend));
        kurz = QStringLiteral("zu wenig\nDaten");
    }
    if (!spruenge.isEmpty())
        text += QStringLiteral("\n") + spruenge.join(QStringLiteral("\n"));
    // Only a rise to Verschleiss or Ende is reported: Gesund to Verschleiss, or Verschleiss to
    // Ende, is logged and may be mailed; a fall back, or reaching Gesund after too few data, is
    // not.
    const bool wechsel = rang(schlimmster) > rang(g.zustand) && rang(schlimmster) >= 2;
    g.zustand = schlimmster;
    g.text = text;
    g.kurz = kurz;
    anzeigen(bauteil);
    if (!wechsel)
        return;
    const QString meldung = QStringLiteral("Versuch %1, Bauteil %2, %3")
                                .arg(m_versuchsnr)
                                .arg(bauteil, 2, 10, QLatin1Char('0'))
                                .arg(text);
    WriteProgramLog(kLogApp, QStringLiteral("Lebensdauer: ") + meldung);
    // States already reached before the program started were reported then.
    if (live && m_mail)
        m_mail->LebensendeMelden(meldung);
}

QLabel *TLebensendeUeberwachung::marke(int bauteil)
{
    // Returns null when the main window, its value page or the device's box is missing; callers
    // then skip the display.
    TPruefstandwerte *p = m_fenster ? m_fenster->pruefstandwerte() : nullptr;
    TGroupanzeige_Std *box = p ? p->anzeige(bauteil) : nullptr;
    if (!box)
        return nullptr;
    // The mark is made once per box and found again by its object name among the box's direct
    // children.
    auto *l = box->findChild<QLabel *>(QStringLiteral("Lab_Lebensende"), Qt::FindDirectChildrenOnly);
    if (!l) {
        // Below the function lamp, in the column of the device number and picture.
        l = new QLabel(box);
        l->setObjectName(QStringLiteral("Lab_Lebensende"));
        l->setGeometry(2, 76, 48, 30);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        QFont f = l->font();
        f.setPointSize(7);
        l->setFont(f);
        l->setAutoFillBackground(true);
    }
    return l;
}

void TLebensendeUeberwachung::anzeigen(int bauteil)
{
    QLabel *l = marke(bauteil);
    if (!l)
        return;
    const Geraet &g = m_geraete[size_t(bauteil)];
    // Hidden for unoccupied devices, so the marks of a previous test vanish on VersuchGeladen.
    l->setVisible(g.belegt);
    // Grey until there is something to judge (and with no quantity chosen): never green by default.
    QColor farbe(200, 200, 200);
    if (g.zustand == auswertung::LebensendeZustand::Gesund && m_wahl.indexOf(true) >= 0)
        farbe = QColor(150, 220, 150);
    else if (g.zustand == auswertung::LebensendeZustand::Verschleiss)
        farbe = QColor(255, 190, 70);
    else if (g.zustand == auswertung::LebensendeZustand::Ende)
        farbe = QColor(235, 90, 90);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, farbe);
    l->setPalette(pal);
    l->setText(g.kurz);
    l->setToolTip(QStringLiteral("Lebensdauer: ") + (g.text.isEmpty() ? QStringLiteral("zu wenig Daten") : g.text));
    // Raised above the box's other children so the mark is not covered by them.
    l->raise();
}

void TLebensendeUeberwachung::GroessenSetzen(const QVector<bool> &wahl)
{
    m_wahl = wahl;
    // Padded with false or cut to the eight detector quantities, so the indexing below stays in
    // range.
    m_wahl.resize(kGroessen);
    QStringList namen;
    for (int q = 0; q < kGroessen; ++q)
        if (m_wahl[q])
            namen << LebensendeGroessen()[q].name;
    WriteProgramLog(kLogApp,
        QStringLiteral("Lebensdauer: beobachtete Größen: ")
            + (namen.isEmpty() ? QStringLiteral("keine") : namen.join(QStringLiteral(", "))));
    // While the stored rows are still read, the end of that read evaluates with the new choice.
    if (m_leser)
        return;
    for (int n = 1; n <= MaxBauteilNr; ++n)
        if (m_geraete[size_t(n)].belegt)
            bewerten(n, false);
}

void TLebensendeUeberwachung::GroessenDialog(QWidget *eltern)
{
    // Only one dialog per parent: an open one is brought to the front instead.
    if (auto *offen = eltern ? eltern->findChild<QDialog *>(QStringLiteral("Dlg_Lebensdauergroessen")) : nullptr) {
        offen->raise();
        offen->activateWindow();
        return;
    }
    auto *d = new QDialog(eltern);
    d->setObjectName(QStringLiteral("Dlg_Lebensdauergroessen"));
    d->setWindowTitle(QStringLiteral("Lebensdauer: beobachtete Größen"));
    // open() returns at once, and WA_DeleteOnClose frees the dialog after OK, Vorgabe or
    // Abbrechen.
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(d);
    auto *hinweis = new QLabel(
        QStringLiteral("Der Zustand dieser Größen bestimmt Marke und Mail jedes Prüflings."), d);
    hinweis->setWordWrap(true);
    v->addWidget(hinweis);
    QVector<QCheckBox *> kaesten;
    const auto &groessen = LebensendeGroessen();
    for (int q = 0; q < groessen.size(); ++q) {
        QString text = groessen[q].name;
        // The limit is shown only with a loaded test, since it comes from m_rec.
        if (m_key > 0)
            text += QStringLiteral(" (Grenze +%1 %)").arg(LebensendeGrenzeProzent(m_rec, q), 0, 'g', 4);
        auto *k = new QCheckBox(text, d);
        k->setObjectName(QStringLiteral("Ch_Lebensende_") + groessen[q].schluessel);
        k->setChecked(m_wahl.value(q));
        v->addWidget(k);
        kaesten << k;
    }
    auto *knoepfe = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, d);
    knoepfe->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    knoepfe->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    knoepfe->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Vorgabe"));
    v->addWidget(knoepfe);
    // The choice is stored before it is applied; GroessenSetzen logs it and, once the history is
    // read, judges every occupied device anew without mails.
    connect(knoepfe, &QDialogButtonBox::accepted, d, [this, d, kaesten] {
        QVector<bool> wahl;
        for (QCheckBox *k : kaesten)
            wahl << k->isChecked();
        LebensendeGroessenSpeichern(wahl, false);
        GroessenSetzen(wahl);
        d->accept();
    });
    connect(knoepfe, &QDialogButtonBox::rejected, d, &QDialog::reject);
    connect(knoepfe->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, d, [this, d] {
        // Stores an empty choice flagged as default, then applies the default rule for the loaded
        // test.
        LebensendeGroessenSpeichern({}, true);
        GroessenSetzen(LebensendeGroessenVorgabe(m_rec));
        d->accept();
    });
    d->open();
}
