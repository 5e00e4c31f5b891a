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

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <cmath>
#include <map>

namespace {

QString zyklus(const std::optional<double> &z)
{
    return z ? QString::number(qRound64(*z)) : QStringLiteral("–");
}


// ---- End of life ---------------------------------------------------------------------------------

bool abschnittLebensende(TBerichtSeiten &s, TBerichtKontext &k, QString *fehler)
{
    s.Ueberschrift(QStringLiteral("Lebensende der Bauteile"));
    std::vector<TLebensendeBauteil> bauteile;
    const long erwartet = std::max(1, k.kopf.ANZAHLDATENSAETZE);
    bool abgebrochen = false;
    if (!LebensendeVersuchBewerten(k.dm.Db(), k.kopf, bauteile, fehler, [&](long zeilen) {
            abgebrochen = !k.fortschritt(std::min(1.0, double(zeilen) / erwartet), QStringLiteral("Lebensende"));
            return !abgebrochen;
        })) {
        if (abgebrochen)
            return false;
        s.Absatz(QStringLiteral("Die Messdaten konnten nicht gelesen werden: ") + *fehler);
        fehler->clear();
        return true;
    }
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
            QString zustand = e.fehler.empty() ? QString::fromStdString(auswertung::LebensendeKurztext(e))
                                               : QString::fromStdString(e.fehler);
            if (!e.spruenge.empty())
                zustand += QStringLiteral("; ") + QString::fromStdString(auswertung::LebensendeSprungText(e));
            QString prognose = zyklus(e.prognose);
            if (e.prognose)
                prognose += QStringLiteral(" [%1 … %2]").arg(zyklus(e.prognoseU90), zyklus(e.prognoseO90));
            zeilen << QStringList { BauteilText(b.bauteil), groessen.at(g).name, zustand, zyklus(e.beginn), prognose,
                zyklus(e.grenzeErreicht),
                e.fehler.empty() ? BerichtZahl(e.referenz, 4) + (e.referenzAusEinlauf ? QStringLiteral(" (Einlauf)") : QString())
                                 : QStringLiteral("–"),
                QStringLiteral("+") + BerichtZahl(e.grenzeProzent, 1) + QStringLiteral(" %") };
        }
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
    for (const TLebensendeBauteil &b : bauteile) {
        const auswertung::GeraetLebensende ende = LebensendeGeraet(b, k.kopf);
        if (ende.ende)
            enden << QStringList { BauteilText(b.bauteil), groessen.value(ende.groesse).name,
                QString::number(qRound64(ende.zyklus)),
                QStringLiteral("%1 … %2").arg(qRound64(ende.letzterUnter)).arg(qRound64(ende.zyklus)) };
    }
    if (!enden.isEmpty())
        s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("entscheidende Größe"), QStringLiteral("Lebensende bei Zyklus"),
                      QStringLiteral("zwischen den Messungen") },
            enden, { 0.8, 1.2, 1.4, 1.8 });
    return k.fortschritt(1.0, QStringLiteral("Lebensende"));
}

// ---- Thermal evaluation --------------------------------------------------------------------------

// At most this many curves per device are evaluated for the Rth trend (evenly spread, the first and
// the last always among them).
constexpr int MaxKurvenJeBauteil = 40;

bool abschnittThermisch(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    s.Ueberschrift(QStringLiteral("Thermische Auswertung"));
    QString f;
    const QVector<double> zeitbasis = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), &f);
    if (zeitbasis.isEmpty()) {
        s.Absatz(QStringLiteral("Zeitbasis der Abkühlkurven nicht lesbar: ") + f);
        return true;
    }
    QVector<int> bauteile;
    for (int nr : AktiveBauteile())
        if (PruefberichtBauteilImVersuch(k.kopf, nr))
            bauteile << nr;
    FbDatabase &db = k.dm.Db();
    struct Punkt {
        double zyklus, rth;
    };
    struct Geraet {
        int bauteil = 0;
        std::vector<Punkt> rth;
        auswertung::ZthErgebnis erste, letzte;
        int ersterZyklus = 0, letzterZyklus = 0;
        bool zth = false, naeherung = false;
    };
    std::vector<Geraet> geraete;
    int i = 0;
    for (int nr : qAsConst(bauteile)) {
        const int anzahl = ZthKurvenAnzahl(db, k.kopf.AUFTRAGKEY, { nr }, -1);
        if (!k.fortschritt(double(i++) / std::max(1, bauteile.size()), QStringLiteral("Thermische Auswertung")))
            return false;
        if (anzahl <= 0)
            continue;
        const int schritt = std::max(1, anzahl / MaxKurvenJeBauteil);
        Geraet g;
        g.bauteil = nr;
        int index = 0;
        ZthKurve letzteKurve;
        bool hatLetzte = false;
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
        const bool gelesen = ZthKurvenDurchlaufen(db, k.kopf.AUFTRAGKEY, nr, -1, zeitbasis, [&](const ZthKurve &kv) {
            const bool erste = index == 0;
            if (erste || index % schritt == 0) {
                const auswertung::ZthErgebnis e = auswerten(kv, erste ? 100 : 0);
                if (e.ok)
                    g.rth.push_back({ double(kv.zyklus), e.rthGesamt });
                if (erste) {
                    g.erste = e;
                    g.ersterZyklus = kv.zyklus;
                    g.zth = kv.zth;
                }
                g.naeherung = g.naeherung || e.naeherungsweise;
            }
            letzteKurve = kv;
            hatLetzte = true;
            ++index;
            return true;
        }, &lesefehler);
        if (!gelesen) {
            s.Absatz(QStringLiteral("Abkühlkurven von Bauteil %1 nicht lesbar: %2").arg(BauteilText(nr), lesefehler));
            continue;
        }
        if (hatLetzte && index > 1) {
            g.letzte = auswerten(letzteKurve, 100);
            g.letzterZyklus = letzteKurve.zyklus;
            if (g.letzte.ok && (g.rth.empty() || g.rth.back().zyklus != letzteKurve.zyklus))
                g.rth.push_back({ double(letzteKurve.zyklus), g.letzte.rthGesamt });
        }
        geraete.push_back(std::move(g));
    }
    if (geraete.empty()) {
        s.Absatz(QStringLiteral("Keine Abkühlkurven gespeichert: keine thermische Auswertung."));
        return true;
    }
    const bool naeherung = std::any_of(geraete.begin(), geraete.end(), [](const Geraet &g) { return g.naeherung; });
    if (naeherung)
        s.Absatz(QStringLiteral("Abkühlkurven nach einem Lastpuls (keine Sprungantwort): ausgewertet mit dem Pulskern, "
                                "Werte näherungsweise."));

    auto rthPlot = BerichtPlot(QStringLiteral("Rth gesamt über Zyklen"), QStringLiteral("Zyklus"), QStringLiteral("Rth gesamt [K/W]"));
    int c = 0;
    bool punkte = false;
    for (const Geraet &g : geraete) {
        QVector<QPointF> p;
        for (const Punkt &x : g.rth)
            p << QPointF(x.zyklus, x.rth);
        auto *kv = BerichtKurve(rthPlot.get(), QStringLiteral("BT ") + BauteilText(g.bauteil), BerichtFarbe(c++));
        kv->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(kv->pen().color()), QPen(kv->pen().color()), QSize(4, 4)));
        kv->setSamples(p);
        punkte = punkte || !p.isEmpty();
    }
    if (punkte) {
        rthPlot->replot();
        s.Grafik(rthPlot.get(), 70);
    }

    auto strukturPlot = BerichtPlot(QStringLiteral("Kumulative Strukturfunktion: erste (durchgezogen) und letzte (gestrichelt) Kurve"),
        QStringLiteral("ΣR [K/W]"), QStringLiteral("ΣC [Ws/K]"));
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
            for (size_t j = 0; j < e.struktur.summeR.size(); ++j)
                if (e.struktur.summeC[j] > 0)
                    p << QPointF(e.struktur.summeR[j], e.struktur.summeC[j]);
            BerichtKurve(strukturPlot.get(), QStringLiteral("BT %1 Zyklus %2").arg(BauteilText(g.bauteil)).arg(z), fc, stil)->setSamples(p);
            struktur = true;
        };
        zeichne(g.erste, Qt::SolidLine, g.ersterZyklus);
        if (g.letzterZyklus > 0)
            zeichne(g.letzte, Qt::DashLine, g.letzterZyklus);
        auto rth = [](const auswertung::ZthErgebnis &e) {
            if (!e.ok)
                return QString::fromStdString(e.fehler);
            // a record too short for its slowest stage: only a lower bound
            if (!e.rthBestimmt)
                return QStringLiteral("nicht bestimmt, ≥ %1").arg(BerichtZahl(e.rthU90, 4));
            return QStringLiteral("%1 [%2 … %3]").arg(BerichtZahl(e.rthGesamt, 4), BerichtZahl(e.rthU90, 4), BerichtZahl(e.rthO90, 4));
        };
        for (const auto &[e, z] : { std::make_pair(&g.erste, g.ersterZyklus), std::make_pair(&g.letzte, g.letzterZyklus) })
            if (e->ok && !e->rthBestimmt && z > 0)
                for (const auto &w : e->warnungen)
                    if (w.rfind("Rth nicht bestimmt", 0) == 0)
                        hinweise << QStringLiteral("Bauteil %1, Zyklus %2: %3").arg(BauteilText(g.bauteil)).arg(z).arg(QString::fromStdString(w));
        QString aenderung = QStringLiteral("–");
        if (g.letzterZyklus > 0 && g.erste.ok && g.letzte.ok && g.erste.rthGesamt > 0)
            aenderung = BerichtZahl(100.0 * (g.letzte.rthGesamt / g.erste.rthGesamt - 1), 1) + QStringLiteral(" %");
        zeilen << QStringList { BauteilText(g.bauteil), g.zth ? QStringLiteral("Zth") : QStringLiteral("Abkühlung"),
            QString::number(g.ersterZyklus), rth(g.erste),
            g.letzterZyklus > 0 ? QString::number(g.letzterZyklus) : QStringLiteral("–"),
            g.letzterZyklus > 0 ? rth(g.letzte) : QStringLiteral("–"), aenderung };
    }
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("Kurven"), QStringLiteral("erste: Zyklus"),
                  QStringLiteral("Rth gesamt [K/W] (90 %)"), QStringLiteral("letzte: Zyklus"),
                  QStringLiteral("Rth gesamt [K/W] (90 %)"), QStringLiteral("Änderung") },
        zeilen, { 0.8, 1, 0.9, 2, 0.9, 2, 0.9 });
    for (const QString &h : hinweise)
        s.Absatz(h);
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
    if (!k.fortschritt(0.1, QStringLiteral("Lebensdauerstatistik")))
        return false;
    const LebensdauerDaten d = LebensdauerdatenLaden(k.dm.Db(), { k.kopf.AUFTRAGKEY });
    if (!d.fehler.isEmpty()) {
        s.Absatz(QStringLiteral("Die Bauteildaten konnten nicht gelesen werden: ") + d.fehler);
        return true;
    }
    if (d.geraete.isEmpty()) {
        s.Absatz(QStringLiteral("Keine Messdaten: keine Lebensdauerstatistik."));
        return true;
    }
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    auswertung::WeibullOptionen wo; // an end of life counts as a failure between two looks
    QVector<QStringList> zeilen;
    for (const LebensdauerGeraet &g : d.geraete) {
        zyklen.push_back(g.entscheidung.zyklen);
        ausfall.push_back(g.entscheidung.ausfall);
        wo.intervallUnten.push_back(g.entscheidung.von);
        zeilen << QStringList { BauteilText(g.bauteilnr), BerichtZahl(g.deltaTj, 1), BerichtZahl(g.tjMax, 1),
            QString::number(qRound64(g.entscheidung.zyklen)), QString::fromUtf8(auswertung::AusfallquelleText(g.entscheidung.quelle)) };
    }
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("ΔTj [K]"), QStringLiteral("Tj max [°C]"),
                  QStringLiteral("Zyklen"), QStringLiteral("Status") },
        zeilen);
    const auswertung::WeibullAuswertung w = auswertung::WeibullEinzelgruppe(zyklen, ausfall, wo);
    if (!w.ok()) {
        s.Absatz(QStringLiteral("Keine Weibull-Anpassung: ") + QString::fromStdString(w.fit.fehler));
        return k.fortschritt(1.0, QStringLiteral("Lebensdauerstatistik"));
    }
    auto iv = [](const auswertung::Intervall &i, int st) {
        return QStringLiteral("%1 [%2 … %3]").arg(BerichtZahl(i.wert, st), BerichtZahl(i.unten, st), BerichtZahl(i.oben, st));
    };
    s.Wertetabelle({
        { QStringLiteral("Bauteile / Ausfälle / Aussetzer"),
            QStringLiteral("%1 / %2 / %3").arg(w.n).arg(w.ausfaelle).arg(w.aussetzer) },
        { QStringLiteral("Formparameter β (90 %, Wald)"), iv(w.form, 3) },
        { QStringLiteral("Formparameter β (90 %, LR)"), iv(w.formLR, 3) },
        { QStringLiteral("Skalenparameter η [Zyklen] (Wald)"), iv(w.skala, 0) },
        { QStringLiteral("B10 [Zyklen] (90 %, Wald)"), iv(w.b10, 0) },
        { QStringLiteral("B10 [Zyklen] (90 %, LR)"), iv(w.b10LR, 0) },
        { QStringLiteral("Log-Likelihood"), BerichtZahl(w.fit.loglik, 4) },
    });
    // Weibull probability plot: ln(−ln(1 − F)) over ln N, failures at Bernard's ranks.
    auto wp = BerichtPlot(QStringLiteral("Weibull-Wahrscheinlichkeitsnetz"), QStringLiteral("Zyklen"),
        QStringLiteral("ln(−ln(1 − F))"));
    wp->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    QVector<QPointF> ausf;
    for (const auswertung::WeibullPlotpunkt &p : auswertung::BernardRaenge(zyklen, ausfall))
        if (p.ausfall && p.f > 0 && p.f < 1)
            ausf << QPointF(p.zyklen, std::log(-std::log(1 - p.f)));
    auto *pk = BerichtKurve(wp.get(), QStringLiteral("Ausfälle (Bernard-Ränge)"), BerichtFarbe(0), Qt::NoPen);
    pk->setStyle(QwtPlotCurve::NoCurve);
    pk->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(BerichtFarbe(0)), QPen(BerichtFarbe(0)), QSize(6, 6)));
    pk->setSamples(ausf);
    const double beta = w.form.wert, eta = w.skala.wert;
    double lo = *std::min_element(zyklen.begin(), zyklen.end()) / 2, hi = *std::max_element(zyklen.begin(), zyklen.end()) * 2;
    QVector<QPointF> linie;
    for (int j = 0; j <= 40; ++j) {
        const double n = lo * std::pow(hi / lo, j / 40.0);
        linie << QPointF(n, beta * std::log(n / eta));
    }
    BerichtKurve(wp.get(), QStringLiteral("Anpassung"), BerichtFarbe(1))->setSamples(linie);
    wp->replot();
    s.Grafik(wp.get(), 75);
    return k.fortschritt(1.0, QStringLiteral("Lebensdauerstatistik"));
}

} // namespace

std::vector<TBerichtAbschnitt> PruefberichtAuswertungsabschnitte()
{
    return {
        { QStringLiteral("Lebensende der Bauteile"), 20, abschnittLebensende },
        { QStringLiteral("Thermische Auswertung"), 15, abschnittThermisch },
        { QStringLiteral("Lebensdauerstatistik"), 10, abschnittStatistik },
    };
}
