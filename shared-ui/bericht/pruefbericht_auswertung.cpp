// The evaluation sections of the test report: end of life per device, the thermal evaluation of the
// cooling curves (Rth over the cycles, structure functions of the first and the last curve) and the
// lifetime statistics of the test's devices.
#include "pruefbericht.h"

#include "berichtseiten.h"
#include "fbdatabase.h"
#include "lebensdauerdaten.h"
#include "lebensendebewertung.h"
#include "lebensendegroessen.h"
#include "tdmvelka.h"
#include "weibull.h"
#include "zeitbasis.h"
#include "zth.h"
#include "zthkurven.h"
#include "weibullnetz.h"
#include "zahlformat.h"

#include <QDateTime>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <cmath>
#include <map>

namespace {

// An empty optional becomes a dash, so table cells for forecasts or limits that were never reached
// are still filled.
QString zyklus(const std::optional<double> &z)
{
    return z ? ZyklenText(*z) : QStringLiteral("–");
}

// ---- Results shared by the sections and the summary (computed once per report) -------------------

struct LebensendeDaten {
    // gelesen records whether LebensendeVersuchBewerten succeeded, fehler holds its message when
    // it did not, and bauteile holds one entry per evaluated device.
    bool gelesen = false;
    QString fehler;
    std::vector<TLebensendeBauteil> bauteile;
};

// nullptr: cancelled
const LebensendeDaten *lebensendeDaten(TBerichtKontext &k)
{
    // The result is kept in the context under "lebensende", so the summary and the end-of-life
    // section read the measurement data only once. A cancelled run stores nothing, so a later call
    // starts the evaluation again.
    if (const auto *d = k.gemerkt<LebensendeDaten>(QStringLiteral("lebensende")))
        return d;
    LebensendeDaten d;
    // This is at least 1 so the progress fraction never divides by zero. The fraction is also
    // clamped to 1.0 because more rows can arrive than the header announces: with
    // ANZAHLDATENSAETZE = 0, erwartet is 1 and five rows already report 1.0.
    const long erwartet = std::max(1, k.kopf.ANZAHLDATENSAETZE);
    bool abgebrochen = false;
    // The callback stops the reading by returning false once fortschritt reports a cancel.
    // abgebrochen keeps that fact so a cancel can be told apart from a read failure, which only
    // sets gelesen to false.
    d.gelesen = LebensendeVersuchBewerten(k.dm.Db(), k.kopf, d.bauteile, &d.fehler, [&](long zeilen) {
        abgebrochen = !k.fortschritt(std::min(1.0, double(zeilen) / erwartet), QStringLiteral("Lebensende"));
        return !abgebrochen;
    });
    // A cancel yields nullptr and is not cached. Callers stop the report by returning false.
    if (abgebrochen)
        return nullptr;
    // The returned pointer refers to the object the context keeps, not to the local d, which has
    // been moved from.
    return &k.merken(QStringLiteral("lebensende"), std::move(d));
}

// One point of the Rth-over-cycles trend: the cycle of a curve and the total thermal resistance
// evaluated from it.
struct RthPunkt {
    double zyklus, rth;
};
// Per-device thermal results. erste and letzte are the evaluations of the first and the last
// curve. letzterZyklus stays 0 when the device has only one curve, and the sections read that as
// "no last curve". zth comes from the first curve. naeherung is set if any evaluated curve was
// only approximate.
struct ThermischesGeraet {
    int bauteil = 0;
    std::vector<RthPunkt> rth;
    auswertung::ZthErgebnis erste, letzte;
    int ersterZyklus = 0, letzterZyklus = 0;
    bool zth = false, naeherung = false;
};
// A non-empty zeitbasisFehler means no curves were read at all. lesefehler holds one message per
// device whose curves could not be read, and such devices have no entry in geraete.
struct ThermischeDaten {
    QString zeitbasisFehler;
    QStringList lesefehler;
    std::vector<ThermischesGeraet> geraete;
};

// At most this many curves per device are evaluated for the Rth trend (evenly spread, the first and
// the last always among them).
constexpr int MaxKurvenJeBauteil = 40;

// Cached under "thermisch" like the end-of-life data. It returns nullptr only on a cancel, while a
// missing time base is cached together with its message.
const ThermischeDaten *thermischeDaten(TBerichtKontext &k)
{
    if (const auto *d = k.gemerkt<ThermischeDaten>(QStringLiteral("thermisch")))
        return d;
    ThermischeDaten daten;
    QString f;
    const QVector<double> zeitbasis = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), &f);
    // Without a time base no curve can be read. The message falls back to "leer" when the reader
    // gave no text, and it is cached so that the section reports it once.
    if (zeitbasis.isEmpty()) {
        daten.zeitbasisFehler = f.isEmpty() ? QStringLiteral("leer") : f;
        return &k.merken(QStringLiteral("thermisch"), std::move(daten));
    }
    // Only devices that are both active and part of this test are evaluated, which is the same
    // filter the summary uses for its rows.
    QVector<int> bauteile;
    for (int nr : AktiveBauteile())
        if (PruefberichtBauteilImVersuch(k.kopf, nr))
            bauteile << nr;
    FbDatabase &db = k.dm.Db();
    int i = 0;
    for (int nr : qAsConst(bauteile)) {
        // The curve count is needed before reading to choose the sampling step.
        const int anzahl = ZthKurvenAnzahl(db, k.kopf.AUFTRAGKEY, { nr }, -1);
        // Progress is reported before each device as the fraction of devices already done. A
        // cancel returns without caching anything.
        if (!k.fortschritt(double(i++) / std::max(1, bauteile.size()), QStringLiteral("Thermische Auswertung")))
            return nullptr;
        // A device without stored curves gets no entry and so no table row.
        if (anzahl <= 0)
            continue;
        // With 30 curves the step is 1 and every curve is evaluated. With 100 curves the step is
        // 100 / 40 = 2, so the indices 0, 2, …, 98 are evaluated.
        const int schritt = std::max(1, anzahl / MaxKurvenJeBauteil);
        ThermischesGeraet g;
        g.bauteil = nr;
        int index = 0;
        ZthKurve letzteKurve;
        bool hatLetzte = false;
        // The evaluation options come from the curve's own power, root parameters and pulse. The
        // first and the last curve, whose results fill the tables, are evaluated with 100
        // bootstrap runs; the trend samples get 0.
        auto auswerten = [&](const ZthKurve &kv, int bootstrap) {
            auswertung::ZthOptionen o;
            o.leistung = kv.leistung;
            o.wurzelP1 = kv.wurzelP1;
            o.wurzelP2 = kv.wurzelP2;
            o.puls = kv.puls;
            o.bootstrap = bootstrap;
            return auswertung::ZthAuswerten(kv.t, kv.temp, o);
        };
        QString lesefehler;
        // Curves arrive in stored order, and index counts every curve read, sampled or not. The
        // callback always returns true, so the reading never stops early.
        const bool gelesen = ZthKurvenDurchlaufen(db, k.kopf.AUFTRAGKEY, nr, -1, zeitbasis, [&](const ZthKurve &kv) {
            const bool erste = index == 0;
            if (erste || index % schritt == 0) {
                const auswertung::ZthErgebnis e = auswerten(kv, erste ? 100 : 0);
                // Only successful evaluations become trend points. A failed first curve is still
                // kept in g.erste, so the table can show its error text.
                if (e.ok)
                    g.rth.push_back({ double(kv.zyklus), e.rthGesamt });
                if (erste) {
                    g.erste = e;
                    g.ersterZyklus = kv.zyklus;
                    g.zth = kv.zth;
                }
                g.naeherung = g.naeherung || e.naeherungsweise;
            }
            // A copy of every curve is kept so that the last one is still at hand after the loop
            // and can be evaluated again with bootstrap.
            letzteKurve = kv;
            hatLetzte = true;
            ++index;
            return true;
        }, &lesefehler);
        // An unreadable device is reported and left out entirely, including whatever it had
        // already evaluated.
        if (!gelesen) {
            daten.lesefehler << QStringLiteral("Abkühlkurven von Bauteil %1 nicht lesbar: %2").arg(BauteilText(nr), lesefehler);
            continue;
        }
        // This needs at least two curves. With a single curve, letzte and letzterZyklus keep their
        // defaults.
        if (hatLetzte && index > 1) {
            g.letzte = auswerten(letzteKurve, 100);
            g.letzterZyklus = letzteKurve.zyklus;
            // This avoids a duplicate trend point. With 3 curves and step 1, the last curve was
            // already sampled and its cycle equals rth.back(), so nothing is added. If that sample
            // had failed, rth.back() belongs to an earlier cycle and the point is added.
            if (g.letzte.ok && (g.rth.empty() || g.rth.back().zyklus != letzteKurve.zyklus))
                g.rth.push_back({ double(letzteKurve.zyklus), g.letzte.rthGesamt });
        }
        daten.geraete.push_back(std::move(g));
    }
    return &k.merken(QStringLiteral("thermisch"), std::move(daten));
}

// zyklen and ausfall run parallel to d.geraete, one entry per device. They feed both the fit and
// the probability plot.
struct StatistikDaten {
    LebensdauerDaten d;
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    auswertung::WeibullAuswertung w;
};

// Returns a reference that is never null, because loading has no cancel path. It is cached under
// "statistik" for the summary and the statistics section.
const StatistikDaten &statistikDaten(TBerichtKontext &k)
{
    if (const auto *d = k.gemerkt<StatistikDaten>(QStringLiteral("statistik")))
        return *d;
    StatistikDaten st;
    st.d = LebensdauerdatenLaden(k.dm.Db(), { k.kopf.AUFTRAGKEY });
    // The fit runs only when loading succeeded and found devices. Otherwise w keeps its default,
    // and both callers check w.ok() before showing parameters.
    if (st.d.fehler.isEmpty() && !st.d.geraete.isEmpty()) {
        auswertung::WeibullOptionen wo; // an end of life counts as a failure between two looks
        for (const LebensdauerGeraet &g : st.d.geraete) {
            st.zyklen.push_back(g.entscheidung.zyklen);
            st.ausfall.push_back(g.entscheidung.ausfall);
            wo.intervallUnten.push_back(g.entscheidung.von);
        }
        st.w = auswertung::WeibullEinzelgruppe(st.zyklen, st.ausfall, wo);
    }
    return k.merken(QStringLiteral("statistik"), std::move(st));
}


// ---- End of life ---------------------------------------------------------------------------------

bool abschnittLebensende(TBerichtSeiten &s, TBerichtKontext &k, QString *fehler)
{
    s.Ueberschrift(QStringLiteral("Lebensende der Bauteile"));
    const LebensendeDaten *daten = lebensendeDaten(k);
    // A null result means the user cancelled, and returning false ends the report.
    if (!daten)
        return false;
    Q_UNUSED(fehler);
    // A read failure is written into the report, and returning true lets the remaining sections
    // run.
    if (!daten->gelesen) {
        s.Absatz(QStringLiteral("Die Messdaten konnten nicht gelesen werden: ") + daten->fehler);
        return true;
    }
    const std::vector<TLebensendeBauteil> &bauteile = daten->bauteile;
    if (bauteile.empty()) {
        s.Absatz(QStringLiteral("Keine Messdaten: keine Bewertung des Lebensendes."));
        return true;
    }
    const auto &groessen = LebensendeGroessen();
    QVector<QStringList> zeilen;
    for (const TLebensendeBauteil &b : bauteile)
        for (int g = 0; g < groessen.size() && g < int(b.ergebnisse.size()); ++g) {
            const auswertung::LebensendeErgebnis &e = b.ergebnisse[size_t(g)];
            if (!e.fehler.empty() && e.werte == 0)
                continue; // the quantity is not measured on this device
            // The state is the short text, or the error when there is one. A note on jumps is
            // appended whenever jumps were found.
            QString zustand = e.fehler.empty() ? QString::fromStdString(auswertung::LebensendeKurztext(e))
                                               : QString::fromStdString(e.fehler);
            if (!e.spruenge.empty())
                zustand += QStringLiteral("; ") + QString::fromStdString(auswertung::LebensendeSprungText(e));
            // A forecast gets its 90 % bounds appended. A missing bound shows as a dash inside the
            // brackets.
            QString prognose = zyklus(e.prognose);
            if (e.prognose)
                prognose += QStringLiteral(" [%1 … %2]").arg(zyklus(e.prognoseU90), zyklus(e.prognoseO90));
            // The reference shows a dash for a failed result and is marked "(Einlauf)" when it
            // came from the run-in.
            zeilen << QStringList { BauteilText(b.bauteil), groessen.at(g).name, zustand, zyklus(e.beginn), prognose,
                zyklus(e.grenzeErreicht),
                e.fehler.empty() ? ZahlText(e.referenz, Zahlart::Allgemein) + (e.referenzAusEinlauf ? QStringLiteral(" (Einlauf)") : QString())
                                 : QStringLiteral("–"),
                ProzentText(e.grenzeProzent, true) };
        }
    // Every result was skipped as unmeasured, so there is nothing to tabulate.
    if (zeilen.isEmpty()) {
        s.Absatz(QStringLiteral("Zu wenige Messwerte für eine Bewertung des Lebensendes."));
        return true;
    }
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("Größe"), QStringLiteral("Zustand"),
                  QStringLiteral("Verschleiß ab Zyklus"), QStringLiteral("Grenzwert voraussichtlich [90 %]"),
                  QStringLiteral("Grenzwert erreicht"), QStringLiteral("Referenz"), QStringLiteral("Grenze") },
        zeilen, { 0.8, 1, 1.6, 1.1, 1.8, 1.1, 1.2, 0.8 });
    s.Absatz(QStringLiteral("Verschleiß: die Blockmediane steigen über den frühen Trend des Bauteils hinaus, um mehr "
                            "als h (Vielfache der eigenen Streuung, mindestens ein Anteil der Grenze) und weiter "
                            "ansteigend; ein Sprung mit flachem Verlauf danach ist kein Verschleiß. Lebensende: die "
                            "Mehrheit der letzten Werte auf oder über der Grenze."));
    // The device's end over the watched quantities: the same decision as the client's marks and the
    // lifetime statistics.
    QVector<QStringList> enden;
    // LebensendeGeraet decides over all quantities of a device. Only devices that reached an end
    // get a row, and the table is left out when none did.
    for (const TLebensendeBauteil &b : bauteile) {
        const auswertung::GeraetLebensende ende = LebensendeGeraet(b, k.kopf);
        if (ende.ende)
            enden << QStringList { BauteilText(b.bauteil), groessen.value(ende.groesse).name,
                ZyklenText(ende.zyklus), IntervallText(ende.letzterUnter, ende.zyklus, Zahlart::Zyklen) };
    }
    if (!enden.isEmpty())
        s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("entscheidende Größe"), QStringLiteral("Lebensende bei Zyklus"),
                      QStringLiteral("zwischen den Messungen") },
            enden, { 0.8, 1.2, 1.4, 1.8 });
    // The section's result is the progress call's, so a cancel here still stops the report.
    return k.fortschritt(1.0, QStringLiteral("Lebensende"));
}

// ---- Thermal evaluation --------------------------------------------------------------------------

bool abschnittThermisch(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    s.Ueberschrift(QStringLiteral("Thermische Auswertung"));
    const ThermischeDaten *daten = thermischeDaten(k);
    if (!daten)
        return false;
    // A missing time base ends the section after the message, since no curve was read.
    if (!daten->zeitbasisFehler.isEmpty()) {
        s.Absatz(QStringLiteral("Zeitbasis der Abkühlkurven nicht lesbar: ") + daten->zeitbasisFehler);
        return true;
    }
    // Per-device read errors are listed first; the devices that were read are still shown.
    for (const QString &f : daten->lesefehler)
        s.Absatz(f);
    using Geraet = ThermischesGeraet;
    using Punkt = RthPunkt;
    const std::vector<Geraet> &geraete = daten->geraete;
    if (geraete.empty()) {
        s.Absatz(QStringLiteral("Keine Abkühlkurven gespeichert: keine thermische Auswertung."));
        return true;
    }
    // The note on pulse curves appears once if any device had an approximate evaluation.
    const bool naeherung = std::any_of(geraete.begin(), geraete.end(), [](const Geraet &g) { return g.naeherung; });
    if (naeherung)
        s.Absatz(QStringLiteral("Abkühlkurven nach einem Lastpuls (keine Sprungantwort): ausgewertet mit dem Pulskern, "
                                "Werte näherungsweise."));

    auto rthPlot = BerichtPlot(QStringLiteral("Rth gesamt über Zyklen"), QStringLiteral("Zyklus"), QStringLiteral("Rth gesamt [K/W]"));
    // c numbers the devices in order. It is reset to 0 before the structure plot so that a device
    // keeps its colour in both plots.
    int c = 0;
    bool punkte = false;
    for (const Geraet &g : geraete) {
        QVector<QPointF> p;
        for (const Punkt &x : g.rth)
            p << QPointF(x.zyklus, x.rth);
        auto *kv = BerichtKurve(rthPlot.get(), QStringLiteral("BT ") + BauteilText(g.bauteil), BerichtFarbe(c++));
        // Filled dots in the curve's own colour keep single or sparse trend points visible.
        kv->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(kv->pen().color()), QPen(kv->pen().color()), QSize(4, 4)));
        kv->setSamples(p);
        punkte = punkte || !p.isEmpty();
    }
    // The trend plot is added only if at least one device produced a point.
    if (punkte) {
        rthPlot->replot();
        s.Grafik(rthPlot.get(), 70);
    }

    auto strukturPlot = BerichtPlot(QStringLiteral("Kumulative Strukturfunktion: erste (durchgezogen) und letzte (gestrichelt) Kurve"),
        QStringLiteral("ΣR [K/W]"), QStringLiteral("ΣC [Ws/K]"));
    // The cumulative capacitance is drawn on a logarithmic axis.
    strukturPlot->setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine);
    c = 0;
    bool struktur = false;
    QVector<QStringList> zeilen;
    QStringList hinweise; // curves whose record was too short for Rth
    for (const Geraet &g : geraete) {
        const QColor fc = BerichtFarbe(c++);
        auto zeichne = [&](const auswertung::ZthErgebnis &e, Qt::PenStyle stil, int z) {
            if (!e.ok || !e.cauer.ok || e.struktur.summeR.empty())
                return;
            QVector<QPointF> p;
            // Points with ΣC ≤ 0 are dropped because the logarithmic axis cannot show them.
            for (size_t j = 0; j < e.struktur.summeR.size(); ++j)
                if (e.struktur.summeC[j] > 0)
                    p << QPointF(e.struktur.summeR[j], e.struktur.summeC[j]);
            // one legend entry per device: the line style tells first from last
            auto *kurve = BerichtKurve(strukturPlot.get(), QStringLiteral("BT ") + BauteilText(g.bauteil), fc, stil);
            kurve->setSamples(p);
            // The solid first curve always gets a legend entry. The dashed last curve gets one
            // only when the first could not be drawn, so each device appears exactly once.
            kurve->setItemAttribute(QwtPlotItem::Legend, stil == Qt::SolidLine || !g.erste.ok || !g.erste.cauer.ok);
            kurve->detach();
            kurve->attach(strukturPlot.get());
            struktur = true;
        };
        zeichne(g.erste, Qt::SolidLine, g.ersterZyklus);
        // The last curve is drawn only when the device had at least two curves.
        if (g.letzterZyklus > 0)
            zeichne(g.letzte, Qt::DashLine, g.letzterZyklus);
        // Formats a result as its error text, as a lower bound when the record was too short, or
        // as the value with its 90 % interval.
        auto rth = [](const auswertung::ZthErgebnis &e) {
            if (!e.ok)
                return QString::fromStdString(e.fehler);
            // a record too short for its slowest stage: only a lower bound
            if (!e.rthBestimmt)
                return QStringLiteral("nicht bestimmt, ≥ %1").arg(ZahlText(e.rthU90, Zahlart::Rth));
            return QStringLiteral("%1 [%2]").arg(ZahlText(e.rthGesamt, Zahlart::Rth), IntervallText(e.rthU90, e.rthO90, Zahlart::Rth));
        };
        // z > 0 leaves out the last curve of a device that had only one. rfind(…, 0) == 0 is a
        // prefix test on each warning.
        for (const auto &[e, z] : { std::make_pair(&g.erste, g.ersterZyklus), std::make_pair(&g.letzte, g.letzterZyklus) })
            if (e->ok && !e->rthBestimmt && z > 0)
                for (const auto &w : e->warnungen)
                    if (w.rfind("Rth nicht bestimmt", 0) == 0)
                        hinweise << QStringLiteral("Bauteil %1, Zyklus %2: %3").arg(BauteilText(g.bauteil)).arg(z).arg(QString::fromStdString(w));
        // The change needs a determined, positive first value and a determined last value. For
        // example, 0.50 K/W rising to 0.55 K/W gives 100 · (1.1 − 1) = 10 %.
        QString aenderung = QStringLiteral("–");
        if (g.letzterZyklus > 0 && g.erste.ok && g.letzte.ok && g.erste.rthGesamt > 0
            && g.erste.rthBestimmt && g.letzte.rthBestimmt)
            aenderung = ProzentText(100.0 * (g.letzte.rthGesamt / g.erste.rthGesamt - 1), true);
        zeilen << QStringList { BauteilText(g.bauteil), g.zth ? QStringLiteral("Zth") : QStringLiteral("Abkühlung"),
            ZyklenText(g.ersterZyklus), rth(g.erste),
            g.letzterZyklus > 0 ? ZyklenText(g.letzterZyklus) : QStringLiteral("–"),
            g.letzterZyklus > 0 ? rth(g.letzte) : QStringLiteral("–"), aenderung };
    }
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("Kurven"), QStringLiteral("erste: Zyklus"),
                  QStringLiteral("Rth gesamt [K/W] (90 %)"), QStringLiteral("letzte: Zyklus"),
                  QStringLiteral("Rth gesamt [K/W] (90 %)"), QStringLiteral("Änderung") },
        zeilen, { 0.8, 1, 0.9, 2, 0.9, 2, 1.15 });
    // The notes on short records follow the table they refer to.
    for (const QString &h : hinweise)
        s.Absatz(h);
    // Without any resolved network the plot is replaced by a note.
    if (struktur) {
        strukturPlot->replot();
        s.Grafik(strukturPlot.get(), 85);
    } else {
        s.Absatz(QStringLiteral("Kein Netzwerk auflösbar: keine Strukturfunktion."));
    }
    return k.fortschritt(1.0, QStringLiteral("Thermische Auswertung"));
}

// ---- Lifetime statistics -------------------------------------------------------------------------

bool abschnittStatistik(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    s.Ueberschrift(QStringLiteral("Lebensdauerstatistik"));
    // Progress is reported before loading because statistikDaten itself offers no cancel.
    if (!k.fortschritt(0.1, QStringLiteral("Lebensdauerstatistik")))
        return false;
    const StatistikDaten &st = statistikDaten(k);
    const LebensdauerDaten &d = st.d;
    if (!d.fehler.isEmpty()) {
        s.Absatz(QStringLiteral("Die Bauteildaten konnten nicht gelesen werden: ") + d.fehler);
        return true;
    }
    if (d.geraete.isEmpty()) {
        s.Absatz(QStringLiteral("Keine Messdaten: keine Lebensdauerstatistik."));
        return true;
    }
    QVector<QStringList> zeilen;
    for (const LebensdauerGeraet &g : d.geraete)
        zeilen << QStringList { BauteilText(g.bauteilnr), ZahlText(g.deltaTj, Zahlart::Temperatur),
            ZahlText(g.tjMax, Zahlart::Temperatur), ZyklenText(g.entscheidung.zyklen),
            QString::fromUtf8(auswertung::AusfallquelleText(g.entscheidung.quelle)) };
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("ΔTj [K]"), QStringLiteral("Tj max [°C]"),
                  QStringLiteral("Zyklen"), QStringLiteral("Status") },
        zeilen);
    const auswertung::WeibullAuswertung &w = st.w;
    // Without a fit the device table still stands, and the section ends normally.
    if (!w.ok()) {
        s.Absatz(QStringLiteral("Keine Weibull-Anpassung: ") + QString::fromStdString(w.fit.fehler));
        return k.fortschritt(1.0, QStringLiteral("Lebensdauerstatistik"));
    }
    // Formats a value followed by its interval bounds in brackets.
    auto iv = [](const auswertung::Intervall &i, Zahlart art) {
        return QStringLiteral("%1 [%2]").arg(ZahlText(i.wert, art), IntervallText(i.unten, i.oben, art));
    };
    s.Wertetabelle({
        { QStringLiteral("Bauteile / Ausfälle / Aussetzer"),
            QStringLiteral("%1 / %2 / %3").arg(w.n).arg(w.ausfaelle).arg(w.aussetzer) },
        { QStringLiteral("Formparameter β (90 %, Wald)"), iv(w.form, Zahlart::Form) },
        { QStringLiteral("Formparameter β (90 %, LR)"), iv(w.formLR, Zahlart::Form) },
        { QStringLiteral("Skalenparameter η [Zyklen] (Wald)"), iv(w.skala, Zahlart::Zyklen) },
        { QStringLiteral("B10 [Zyklen] (90 %, Wald)"), iv(w.b10, Zahlart::Zyklen) },
        { QStringLiteral("B10 [Zyklen] (90 %, LR)"), iv(w.b10LR, Zahlart::Zyklen) },
        { QStringLiteral("Log-Likelihood"), ZahlText(w.fit.loglik, Zahlart::Likelihood) },
    });
    // The admin's probability plot, drawn by the same routine
    auto wp = BerichtPlot(QStringLiteral("Weibull-Wahrscheinlichkeitsnetz"), QStringLiteral("Zyklen"),
        QStringLiteral("Ausfallwahrscheinlichkeit"));
    // The net is set up first, then the device points and the fitted line from w are drawn into
    // it.
    WeibullNetzEinrichten(wp.get());
    WeibullNetzZeichnen(wp.get(), st.zyklen, st.ausfall, w);
    wp->replot();
    s.Grafik(wp.get(), 85);
    return k.fortschritt(1.0, QStringLiteral("Lebensdauerstatistik"));
}

// ---- Summary on the first page -------------------------------------------------------------------

QString dauerText(qint64 sekunden)
{
    // A negative span, such as a last measurement before the start, shows as a dash.
    if (sekunden < 0)
        return QStringLiteral("–");
    // For example, 90061 s gives 1 day, 3661 / 3600 = 1 h and 61 / 60 = 1 min, shown as "1 Tag 1 h
    // 01 min". Minutes are padded to two digits.
    const qint64 tage = sekunden / 86400, stunden = sekunden % 86400 / 3600, minuten = sekunden % 3600 / 60;
    QString t;
    if (tage > 0)
        t = QStringLiteral("%1 %2 ").arg(tage).arg(tage == 1 ? QStringLiteral("Tag") : QStringLiteral("Tage"));
    return t + QStringLiteral("%1 h %2 min").arg(stunden).arg(minuten, 2, 10, QLatin1Char('0'));
}

// The rise of a watched quantity over its reference at the device's last block, in percent.
QString aenderungText(const TLebensendeBauteil *b, int groesse)
{
    // A missing device, or a quantity index past its results, gives a dash.
    if (!b || groesse >= int(b->ergebnisse.size()))
        return QStringLiteral("–");
    const auswertung::LebensendeErgebnis &e = b->ergebnisse[size_t(groesse)];
    if (!e.fehler.empty() || e.bloecke.empty())
        return QStringLiteral("–");
    // The last block's median is shown as the percentage it already is.
    return ProzentText(e.bloecke.back().median, true);
}

bool abschnittZusammenfassung(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    const TVersuchskopfDaten &r = k.kopf;
    s.Titel(QStringLiteral("Prüfbericht"));
    s.Ueberschrift(QStringLiteral("Zusammenfassung"));
    QVector<int> bauteile;
    QStringList texte;
    // Uses the same device filter as the thermal evaluation, so its rows line up with the thermal
    // data.
    for (int nr : AktiveBauteile())
        if (PruefberichtBauteilImVersuch(r, nr)) {
            bauteile << nr;
            texte << BauteilText(nr);
        }
    // The run from the start (or the first row) to the last stored row; the rows near the counter's
    // last cycle are found through the test's cycle index.
    QDateTime beginn = r.VERSUCHSSTART, letzte;
    {
        // Only rows from 1000 cycles below the counter upward are searched. With
        // ANZAHLZYKLENBISHER = 5000 that means cycle 4000 and up; below 1000 the bound is 0.
        FbQuery q(k.dm.Db(), QStringLiteral("select max(ZEITPUNKT) from MESSDATEN where AUFTRAGKEY = ? and ZYKLUSNR >= ?"));
        if (q.exec({ r.AUFTRAGKEY, std::max(0, r.ANZAHLZYKLENBISHER - 1000) }) && q.next())
            letzte = q.value(0).toDateTime();
        q.close();
        // When no start is recorded, the time of the row with the lowest cycle is used instead.
        if (!beginn.isValid()) {
            FbQuery a(k.dm.Db(), QStringLiteral("select first 1 ZEITPUNKT from MESSDATEN where AUFTRAGKEY = ? "
                                                "order by AUFTRAGKEY, ZYKLUSNR"));
            if (a.exec({ r.AUFTRAGKEY }) && a.next())
                beginn = a.value(0).toDateTime();
            a.close();
        }
    }
    // An invalid time shows as a dash. Runtime likewise needs both times to be valid.
    const auto datum = [](const QDateTime &t) {
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("–");
    };
    s.Wertetabelle({
        { QStringLiteral("Versuch"), r.VERSUCHSNR },
        { QStringLiteral("Bauteiltyp"), r.BAUTEILTYP.trimmed().isEmpty() ? QStringLiteral("–") : r.BAUTEILTYP },
        { QStringLiteral("Bauteile"),
            QStringLiteral("%1: %2").arg(bauteile.size()).arg(texte.isEmpty() ? QStringLiteral("–") : texte.join(QStringLiteral(", "))) },
        { QStringLiteral("Zyklen"),
            QStringLiteral("%1 von %2").arg(ZyklenText(r.ANZAHLZYKLENBISHER), ZyklenText(r.GESAMTZYKLUSANZAHL)) },
        { QStringLiteral("Versuchsstart"), datum(beginn) },
        { QStringLiteral("Letzte Messung"), datum(letzte) },
        { QStringLiteral("Laufzeit"), beginn.isValid() && letzte.isValid() ? dauerText(beginn.secsTo(letzte)) : QStringLiteral("–") },
        { QStringLiteral("Status"), r.VERSUCHSSTATUS ? QStringLiteral("beendet") : QStringLiteral("läuft / nicht beendet") },
    });

    // The summary reads the end-of-life and thermal results here and caches them for the sections
    // that follow. A cancel in either one ends the report.
    const LebensendeDaten *lebensende = lebensendeDaten(k);
    if (!lebensende)
        return false;
    const ThermischeDaten *thermisch = thermischeDaten(k);
    if (!thermisch)
        return false;
    const auto &groessen = LebensendeGroessen();
    const QVector<bool> wahl = LebensendeGroessenWahl(r);
    QVector<QStringList> zeilen;
    for (int nr : qAsConst(bauteile)) {
        // Linear search for the device's results. If none is found, b stays null and the row reads
        // "keine Messdaten".
        const TLebensendeBauteil *b = nullptr;
        for (const TLebensendeBauteil &x : lebensende->bauteile)
            if (x.bauteil == nr)
                b = &x;
        QString zustand = QStringLiteral("keine Messdaten"), endeText = QStringLiteral("–");
        if (b) {
            const auswertung::GeraetLebensende ende = LebensendeGeraet(*b, r);
            if (ende.ende) {
                zustand = QStringLiteral("Lebensende (%1)").arg(groessen.value(ende.groesse).name);
                endeText = QStringLiteral("Ende bei Zyklus %1").arg(ZyklenText(ende.zyklus));
                // letzterUnter > 0 adds the last measurement that was still below the limit.
                if (ende.letzterUnter > 0)
                    endeText += QStringLiteral(" (zuvor %1)").arg(ZyklenText(ende.letzterUnter));
            } else {
                // the earliest forecast of a chosen quantity that wears out
                const auswertung::LebensendeErgebnis *frueh = nullptr;
                int fruehGroesse = -1;
                bool gesund = false;
                // Only quantities chosen in the header count. An index past the end of wahl counts
                // as chosen, and results with an error are ignored.
                for (int g = 0; g < int(b->ergebnisse.size()) && g < groessen.size(); ++g) {
                    if (g < wahl.size() && !wahl[g])
                        continue;
                    const auswertung::LebensendeErgebnis &e = b->ergebnisse[size_t(g)];
                    if (!e.fehler.empty())
                        continue;
                    // The device counts as healthy if any chosen quantity is healthy.
                    gesund = gesund || e.zustand == auswertung::LebensendeZustand::Gesund;
                    // The wearing quantity with the earliest forecast wins. Forecasts at 20 000
                    // and 15 000 cycles select the 15 000 one.
                    if (e.zustand == auswertung::LebensendeZustand::Verschleiss && e.prognose
                        && (!frueh || *e.prognose < *frueh->prognose)) {
                        frueh = &e;
                        fruehGroesse = g;
                    }
                }
                if (frueh) {
                    zustand = QStringLiteral("Verschleiß (%1)").arg(groessen.value(fruehGroesse).name);
                    endeText = QStringLiteral("Prognose %1").arg(ZyklenText(*frueh->prognose));
                    if (frueh->prognoseU90 && frueh->prognoseO90)
                        endeText += QStringLiteral(" [%1]").arg(
                            IntervallText(*frueh->prognoseU90, *frueh->prognoseO90, Zahlart::Zyklen));
                } else {
                    // With no wear forecast, the state is "gesund" if any chosen quantity was
                    // healthy and "zu wenig Daten" otherwise.
                    zustand = gesund ? QStringLiteral("gesund") : QStringLiteral("zu wenig Daten");
                }
            }
        }
        QString pfad = QStringLiteral("–");
        // Uses the same conditions as the change column of the thermal table, but reports an
        // undetermined total instead of a dash.
        for (const ThermischesGeraet &g : thermisch->geraete)
            if (g.bauteil == nr && g.letzterZyklus > 0 && g.erste.ok && g.letzte.ok && g.erste.rthGesamt > 0)
                // a record too short for its slowest stage gives no total to compare
                pfad = !g.erste.rthBestimmt || !g.letzte.rthBestimmt
                    ? QStringLiteral("nicht bestimmt (Aufzeichnung zu kurz)")
                    : QStringLiteral("Rth,th %1 (Zyklus %2 → %3)")
                          .arg(ProzentText(100.0 * (g.letzte.rthGesamt / g.erste.rthGesamt - 1), true),
                              ZyklenText(g.ersterZyklus), ZyklenText(g.letzterZyklus));
        // Indices 0 and 2 pick the quantities for the columns headed "Vf Ende" and "Rth A".
        zeilen << QStringList { BauteilText(nr), zustand, endeText, aenderungText(b, 0), aenderungText(b, 2), pfad };
    }
    if (zeilen.isEmpty()) {
        s.Absatz(QStringLiteral("Der Versuch hat keine belegten Bauteile."));
    } else {
        s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("Zustand"), QStringLiteral("Lebensende / Prognose [90 %]"),
                      QStringLiteral("Vf Ende seit Start"), QStringLiteral("Rth A seit Start"),
                      QStringLiteral("Thermischer Pfad (Strukturfunktion)") },
            zeilen, { 0.8, 1.5, 2.1, 1.1, 1.1, 2.0 });
        s.Absatz(QStringLiteral("Änderungen seit Start: Median des letzten Blocks gegenüber dem Referenzwert des "
                                "Bauteils. Thermischer Pfad: Gesamtwiderstand der Strukturfunktion der letzten "
                                "gegenüber der ersten Abkühlkurve."));
    }

    // Loading the statistics here also caches them for the statistics section.
    const StatistikDaten &st = statistikDaten(k);
    s.Unterueberschrift(QStringLiteral("Lebensdauer (Weibull)"));
    if (!st.w.ok()) {
        // No devices and a failed fit get different messages.
        s.Absatz(st.d.geraete.isEmpty() ? QStringLiteral("Keine Messdaten: keine Weibull-Anpassung.")
                                        : QStringLiteral("Keine Weibull-Anpassung: ") + QString::fromStdString(st.w.fit.fehler));
    } else {
        const auto &w = st.w;
        auto iv = [](const auswertung::Intervall &i, Zahlart art) {
            return QStringLiteral("%1 [%2]").arg(ZahlText(i.wert, art), IntervallText(i.unten, i.oben, art));
        };
        s.Wertetabelle({
            { QStringLiteral("Bauteile / Ausfälle / Ausgesetzt"),
                QStringLiteral("%1 / %2 / %3").arg(w.n).arg(w.ausfaelle).arg(w.aussetzer) },
            { QStringLiteral("Form β (90 %)"), iv(w.form, Zahlart::Form) },
            { QStringLiteral("Skala η [Zyklen] (90 %)"), iv(w.skala, Zahlart::Zyklen) },
            { QStringLiteral("B10 [Zyklen] (90 %)"), iv(w.b10, Zahlart::Zyklen) },
        });
    }
    // The summary fills the first page on its own.
    s.NeueSeite();
    return k.fortschritt(1.0, QStringLiteral("Zusammenfassung"));
}

} // namespace

TBerichtAbschnitt PruefberichtZusammenfassung()
{
    // it reads the evaluations first: the sections after it find them ready
    return { QStringLiteral("Zusammenfassung"), 40, abschnittZusammenfassung };
}

std::vector<TBerichtAbschnitt> PruefberichtAuswertungsabschnitte()
{
    return {
        { QStringLiteral("Lebensende der Bauteile"), 2, abschnittLebensende },
        { QStringLiteral("Thermische Auswertung"), 3, abschnittThermisch },
        { QStringLiteral("Lebensdauerstatistik"), 1, abschnittStatistik },
    };
}
