/*
 * The standard sections of the test report and the driver that writes them. Each section function
 * writes a heading and its content into TBerichtSeiten from the loaded test header. The value
 * history and cooling curve sections read measurement data through the data module and keep it in
 * the context's store under a fixed name, so a later pass only draws. TPruefbericht lines up the
 * summary, these sections and the evaluation sections. Erstellen loads the test and lays
 * everything out twice: first into a memory buffer to count pages, then into the file. It maps
 * each section's progress onto one percentage, and a cancel or failure in any section stops the
 * report before the file is committed.
 */
#include "pruefbericht.h"

#include "platform/sicheredatei.h"

#include "berichtseiten.h"
#include "chartdaten.h"
#include "fbdatabase.h"
#include "korvlib_logging.h"
#include "versuchskopf.h"
#include "tdmvelka.h"
#include "zeitbasis.h"
#include "korvlib_ini.h"
#include "zahlformat.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>

namespace {


constexpr int LogDb = 4, LogApp = 7; // program log categories "DB" and "APP"

// An invalid time (a field never set) prints as "–" instead of an empty cell.
QString datum(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QStringLiteral("–");
}


// Modes 0, 1 and 2 have names; any other stored value is printed as its number so that it still
// shows.
QString kuehlungText(int k)
{
    switch (k) {
    case 0:
        return QStringLiteral("aus");
    case 1:
        return QStringLiteral("immer");
    case 2:
        return QStringLiteral("antizyklisch");
    default:
        return QString::number(k);
    }
}


// ---- Sections ----------------------------------------------------------------------------------

bool abschnittVersuch(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    const TVersuchskopfDaten &r = k.kopf;
    s.Ueberschrift(QStringLiteral("Versuch"));
    // The caption of the device kind is looked up twice; an empty caption becomes "–".
    s.Wertetabelle({
        { QStringLiteral("Versuch"), r.VERSUCHSNR },
        { QStringLiteral("Bauteiltyp"), r.BAUTEILTYP },
        { QStringLiteral("Bauteilart"), BauteilartStandardcaption(r.BAUTEILART).isEmpty() ? QStringLiteral("–") : BauteilartStandardcaption(r.BAUTEILART) },
        { QStringLiteral("Bediener"), r.BEDIENER },
        { QStringLiteral("Versuchsstart"), datum(r.VERSUCHSSTART) },
        { QStringLiteral("Änderungsstand"), datum(r.AENDERUNGSSTAND) },
        { QStringLiteral("Status"), r.VERSUCHSSTATUS ? QStringLiteral("beendet") : QStringLiteral("läuft / nicht beendet") },
        { QStringLiteral("Zyklen bisher"), ZyklenText(r.ANZAHLZYKLENBISHER) },
        { QStringLiteral("Zyklen gesamt (Soll)"), ZyklenText(r.GESAMTZYKLUSANZAHL) },
        { QStringLiteral("Datensätze"), ZyklenText(r.ANZAHLDATENSAETZE) },
    });
    // Trimmed first, so a comment made only of blanks or line breaks gets no subheading at all.
    const QString kommentar = r.KOMMENTAR.trimmed();
    if (!kommentar.isEmpty()) {
        s.Unterueberschrift(QStringLiteral("Kommentar"));
        // A long change history is cut for the report, never silently: the cut is said.
        constexpr int Max = 4000;
        // For example, a comment of 5000 characters prints its first 4000 followed by "… (gekürzt,
        // 5000 Zeichen insgesamt)"; up to 4000 it prints whole.
        s.Absatz(kommentar.size() > Max
                ? kommentar.left(Max) + QStringLiteral(" … (gekürzt, %1 Zeichen insgesamt)").arg(kommentar.size())
                : kommentar);
    }
    return true;
}

bool abschnittParameter(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    const TVersuchskopfDaten &r = k.kopf;
    s.Ueberschrift(QStringLiteral("Versuchsparameter"));
    QVector<QPair<QString, QString>> p {
        { QStringLiteral("Regelung"), PruefberichtRegelungText(r.REGELUNG) },
        { QStringLiteral("Laststrom"), BerichtZahl(r.LASTSTROM, 1) + QStringLiteral(" A") },
        { QStringLiteral("Messstrom"), BerichtZahl(r.MESSSTROM, 1) + QStringLiteral(" mA") },
        { QStringLiteral("Messpunkt Anfang"), QString::number(r.MESSPUNKT_MANFANG) + QStringLiteral(" µs") },
        { QStringLiteral("Messpunkt Last Anfang"), QString::number(r.MESSPUNKT_LANFANG) + QStringLiteral(" ms") },
        { QStringLiteral("Gatespannung"), QString::number(r.GATESPANNUNG) + QStringLiteral(" mV") },
        { QStringLiteral("Kühlung"), kuehlungText(r.KUEHLUNG) },
        { QStringLiteral("Messmodus"), r.MESSMODUS == 1 ? QStringLiteral("permanent") : QStringLiteral("zyklisch") },
        { QStringLiteral("Chiptemperatur"),
            r.CHIP_TEMP == 0 ? QStringLiteral("tVm") : (r.CHIP_TEMP == 1 ? QStringLiteral("tDiode") : QStringLiteral("tVm/Diode")) },
        { QStringLiteral("ΔtVm Soll"), BerichtZahl(r.DELTA_TVM_SOLL, 1) + QStringLiteral(" K") },
        { QStringLiteral("Abkühlkurve jeden n-ten Zyklus"), QString::number(r.DATENAUFZEICHNUNG) },
        { QStringLiteral("√t-Extrapolation"),
            r.USE_WURZELT ? QStringLiteral("%1 … %2 µs").arg(BerichtZahl(r.WURZELT_P1, 0), BerichtZahl(r.WURZELT_P2, 0))
                          : QStringLiteral("aus") },
    };
    // The per-string values sit in arrays indexed by string number minus one, so the loop over
    // strings 1..3 can pick them by `st - 1`.
    const double lastdauer[] = { r.LASTDAUER_STRANG1, r.LASTDAUER_STRANG2, r.LASTDAUER_STRANG3 };
    const int kuehltemp[] = { r.KUEHLTEMPERATUR_STRANG1, r.KUEHLTEMPERATUR_STRANG2, r.KUEHLTEMPERATUR_STRANG3 };
    const double durchfluss[] = { r.DURCHFLUSS_STRANG1, r.DURCHFLUSS_STRANG2, r.DURCHFLUSS_STRANG3 };
    for (int st = 1; st <= 3; ++st) {
        // a string without a device of this test has no parameters worth printing
        bool belegt = false;
        // A string counts as used when at least one active device lies on it and belongs to the
        // test.
        for (int nr : AktiveBauteile())
            belegt = belegt || (StrangVonBauteil(nr) == st && PruefberichtBauteilImVersuch(r, nr));
        // Skipped too when the string has no devices configured at all.
        if (BauteileImStrang(st) == 0 || !belegt)
            continue;
        p.append({ QStringLiteral("Strang %1: Lastdauer").arg(st), BerichtZahl(lastdauer[st - 1], 2) + QStringLiteral(" s") });
        p.append({ QStringLiteral("Strang %1: Kühltemperatur").arg(st), QString::number(kuehltemp[st - 1]) + QStringLiteral(" °C") });
        p.append({ QStringLiteral("Strang %1: Durchfluss").arg(st), BerichtZahl(durchfluss[st - 1], 1) + QStringLiteral(" l/min") });
    }
    s.Wertetabelle(p);
    return true;
}

bool abschnittBauteile(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    TVersuchskopfDaten &r = k.kopf;
    s.Ueberschrift(QStringLiteral("Bauteile und Referenzwerte"));
    // The references are loaded into the test header itself; a failed read is only logged, and the
    // table then shows whatever the header already holds.
    if (!k.dm.ReferenzwerteLaden(r))
        WriteProgramLog(LogDb, QStringLiteral("Prüfbericht: Referenzwerte nicht gelesen"));
    QVector<QStringList> zeilen;
    for (int nr : AktiveBauteile()) {
        if (!PruefberichtBauteilImVersuch(r, nr))
            continue;
        // The cell order must match the eight column heads passed to Tabelle below.
        zeilen << QStringList { BauteilText(nr), QString::number(StrangVonBauteil(nr)),
            r.BELEGUNG_AKTUELL[size_t(nr)] ? QStringLiteral("ja") : QStringLiteral("nein"),
            BerichtZahl(r.REF_VF_ANFANG[size_t(nr)], 0), BerichtZahl(r.REF_VF_ENDE[size_t(nr)], 0),
            BerichtZahl(r.REF_DELTA_TVM[size_t(nr)], 1), BerichtZahl(r.REF_RTH_A[size_t(nr)], 4), BerichtZahl(r.REF_PV[size_t(nr)], 1) };
    }
    // Without any device of the test the section ends with one line and no empty table.
    if (zeilen.isEmpty()) {
        s.Absatz(QStringLiteral("Der Versuch hat keine belegten Bauteile."));
        return true;
    }
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("Strang"), QStringLiteral("aktuell belegt"),
                  QStringLiteral("Vf Anf. [mV]"), QStringLiteral("Vf Ende [mV]"), QStringLiteral("ΔtVm [K]"),
                  QStringLiteral("Rth A [K/W]"), QStringLiteral("Pv [W]") },
        zeilen);
    s.Absatz(QStringLiteral("Referenzwerte aus dem ersten regulären Zyklus jedes Bauteils; „–“: nicht bekannt."));
    return true;
}

bool abschnittWerteverlauf(TBerichtSeiten &s, TBerichtKontext &k, QString *fehler)
{
    TVersuchskopfDaten &r = k.kopf;
    s.Ueberschrift(QStringLiteral("Werteverlauf"));
    // About 4 000 points per device are plenty for a printed chart; the running means of the
    // compaction keep the trend of every group of rows.
    int belegte = 0;
    for (int nr : AktiveBauteile())
        belegte += PruefberichtBauteilImVersuch(r, nr) ? 1 : 0;
    // At least 1, so the division for the compaction factor below never divides by zero.
    belegte = std::max(1, belegte);
    struct Gelesen {
        std::shared_ptr<TChartDaten> cd;
        bool ok = false;
        int faktor = 1; // rows per point, as the compaction chose it
    };
    // Only the first layout pass reads from the database; the second finds the result under
    // "werteverlauf" and only draws.
    if (!k.gemerkt<Gelesen>(QStringLiteral("werteverlauf"))) {
        Gelesen g;
        g.cd = std::make_shared<TChartDaten>();
        ClearChartData(*g.cd);
        // Also at least 1, because it divides the row count in the progress callback.
        const int erwartet = std::max(1, r.ANZAHLDATENSAETZE);
        bool abgebrochen = false;
        // Maps the rows read so far onto 0..0.9 of this section, leaving the last tenth for
        // drawing; a cancel is remembered and returning false stops the reading.
        k.dm.ChartFortschritt = [&](int zeilen) {
            if (!k.fortschritt(
                    std::min(1.0, double(zeilen) / erwartet) * 0.9, QStringLiteral("Werteverlauf lesen"))) {
                abgebrochen = true;
                return false;
            }
            return true;
        };
        // For example, 2 000 000 rows and 5 devices give 2 000 000 / 5 / 4000 = 100 rows per
        // point; 10 000 rows give 0, raised to 1, so no compaction.
        g.faktor = std::max(1, r.ANZAHLDATENSAETZE / belegte / 4000);
        g.ok = k.dm.ChartdatenAufbereiten(r, g.faktor, *g.cd);
        // Cleared at once, because the callback refers to locals of this block that end with it.
        k.dm.ChartFortschritt = nullptr;
        // After a cancel nothing is stored, so a later report reads again from the start.
        if (abgebrochen) {
            *fehler = QStringLiteral("Abgebrochen");
            return false;
        }
        // A read that failed (ok false) is stored as well, so the second pass shows the same "no
        // data" line instead of reading again.
        k.merken(QStringLiteral("werteverlauf"), std::move(g));
    }
    const Gelesen &gl = *k.gemerkt<Gelesen>(QStringLiteral("werteverlauf"));
    const bool gelesen = gl.ok;
    const int faktor = gl.faktor;
    const TChartDaten &cd = *gl.cd;
    if (!gelesen) {
        s.Absatz(QStringLiteral("Keine Messdaten gespeichert."));
        return true;
    }
    if (faktor > 1)
        s.Absatz(QStringLiteral("Je %1 Datensätze eines Bauteils sind zu einem Mittelwert verdichtet.").arg(faktor));
    struct Groesse {
        int index;
        const char *titel;
        const char *einheit;
    };
    const Groesse groessen[] = {
        { KD::TempMaxA, "Temperatur max. (A)", "°C" },
        { KD::DeltaTvm, "ΔtVm", "K" },
        { KD::VfEnd, "Vf Ende", "mV" },
        { KD::RthA, "Rth A", "K/W" },
        { KD::Pv, "Verlustleistung Pv", "W" },
    };
    // One chart per quantity, each with one curve per device of the test that has values for it.
    for (const Groesse &g : groessen) {
        auto plot = BerichtPlot(QString::fromUtf8(g.titel), QStringLiteral("Zyklus"),
            QString::fromUtf8(g.titel) + QStringLiteral(" [") + QString::fromUtf8(g.einheit) + QStringLiteral("]"));
        int farbe = 0;
        bool daten = false;
        for (int nr : AktiveBauteile()) {
            const TKanaldaten &kd = cd.Kanal[size_t(nr)];
            if (!PruefberichtBauteilImVersuch(r, nr) || kd.Anzahl == 0)
                continue;
            QVector<QPointF> punkte;
            punkte.reserve(kd.Anzahl);
            for (int i = 0; i < kd.Anzahl; ++i) {
                const double y = kd[g.index][i];
                // Points are plotted against the cycle number kept in the same row.
                if (y != 0 && std::isfinite(y)) // 0 is a missing measurement
                    punkte.append(QPointF(kd[KD::Zyklus][i], y));
            }
            // The colour still advances, so a device keeps the same colour in every chart as long
            // as it has rows at all.
            if (punkte.isEmpty()) {
                ++farbe;
                continue;
            }
            BerichtKurve(plot.get(), QStringLiteral("BT ") + BauteilText(nr), BerichtFarbe(farbe++))->setSamples(punkte);
            daten = true;
        }
        // A chart without any curve is left out of the report entirely.
        if (!daten)
            continue;
        plot->replot();
        s.Grafik(plot.get(), 70);
    }
    // The closing progress call also reports a cancel that came during drawing.
    return k.fortschritt(1.0, QStringLiteral("Werteverlauf"));
}

// Declared ahead so that abschnittAbkuehlkurven can draw both a freshly read and a stored set of
// curves.
bool abkuehlkurvenZeichnen(TBerichtSeiten &s, TBerichtKontext &k, const QVector<double> &zeit,
    const TAKKurven &ersteG, const TAKKurven &letzteG);

bool abschnittAbkuehlkurven(TBerichtSeiten &s, TBerichtKontext &k, QString *)
{
    const TVersuchskopfDaten &r = k.kopf;
    s.Ueberschrift(QStringLiteral("Abkühlkurven"));
    QString zbFehler;
    const QVector<double> zeit = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), &zbFehler);
    // A missing time base is reported in the report and the section still succeeds, so the rest of
    // the report is written.
    if (zeit.isEmpty()) {
        s.Absatz(QStringLiteral("Zeitbasis der Abkühlkurven nicht lesbar: ") + zbFehler);
        return true;
    }
    // Per device the measured curve (not the extrapolated one) of its first and of its last stored
    // cooling cycle.
    struct Kurven {
        // Held through shared pointers so the references taken below keep pointing at the same
        // objects after the struct is moved into the store.
        std::shared_ptr<TAKKurven> erste = std::make_shared<TAKKurven>(), letzte = std::make_shared<TAKKurven>();
    };
    // The second layout pass finds the curves already read and only draws them.
    if (const Kurven *vorher = k.gemerkt<Kurven>(QStringLiteral("abkuehlkurven")))
        return abkuehlkurvenZeichnen(s, k, zeit, *vorher->erste, *vorher->letzte);
    Kurven kurven;
    TAKKurven &ersteG = *kurven.erste, &letzteG = *kurven.letzte;
    // Two queries of one row each: the first orders by ZYKLUSNR, the second by ZYKLUSNR_INV; both
    // keep only rows with ZTH 0, TD 0 (or null) and WURZEL_T 0.
    for (const bool letzte : { false, true }) {
        FbQuery q(k.dm.Db(),
            letzte ? QStringLiteral("select first 1 * from AKKURVEN where AUFTRAGKEY = ? and ZTH = 0 and BAUTEILNR = ? "
                                    "and coalesce(TD, 0) = 0 and WURZEL_T = 0 order by ZYKLUSNR_INV")
                   : QStringLiteral("select first 1 * from AKKURVEN where AUFTRAGKEY = ? and ZTH = 0 and BAUTEILNR = ? "
                                    "and coalesce(TD, 0) = 0 and WURZEL_T = 0 order by ZYKLUSNR"));
        for (int nr : AktiveBauteile()) {
            if (!PruefberichtBauteilImVersuch(r, nr))
                continue;
            // A query error ends the section with one line; nothing is stored, so the second pass
            // queries again.
            if (!q.exec({ r.AUFTRAGKEY, nr })) {
                s.Absatz(QStringLiteral("Die Abkühlkurven konnten nicht gelesen werden: ") + q.lastError());
                return true;
            }
            TAbkuehlkurve a;
            QString lesefehler;
            // A device without a matching row, or with a row that cannot be read, keeps its
            // untouched entry and is treated as having no curve when drawing.
            if (q.next() && TDMVelka::AbkuehlkurveLesen(q, a, &lesefehler)) {
                // The device number is set here; the drawing takes an entry whose BAUTEILNR is 0
                // as "no curve".
                a.BAUTEILNR = nr;
                (letzte ? letzteG : ersteG)[nr] = a;
            }
            // Closed before the next device executes the same prepared query again.
            q.close();
        }
    }
    const Kurven &k2 = k.merken(QStringLiteral("abkuehlkurven"), std::move(kurven));
    return abkuehlkurvenZeichnen(s, k, zeit, *k2.erste, *k2.letzte);
}

bool abkuehlkurvenZeichnen(TBerichtSeiten &s, TBerichtKontext &k, const QVector<double> &zeit,
    const TAKKurven &ersteG, const TAKKurven &letzteG)
{
    const TVersuchskopfDaten &r = k.kopf;
    auto plot = BerichtPlot(QStringLiteral("Erste (durchgezogen) und letzte (gestrichelt) Abkühlkurve"),
        QStringLiteral("Zeit [s]"), QStringLiteral("Temperatur [°C]"));
    // The time axis is logarithmic, which is why only positive times are plotted below.
    plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    int farbe = 0;
    bool daten = false;
    QVector<QStringList> zeilen;
    for (int nr : AktiveBauteile()) {
        if (!PruefberichtBauteilImVersuch(r, nr))
            continue; // colours go to the test's devices only
        const TAbkuehlkurve &a = ersteG[nr];
        const TAbkuehlkurve &b = letzteG[nr];
        // The colour is taken before anything is drawn, so a device without curves still uses its
        // slot and the others keep their colours.
        const QColor c = BerichtFarbe(farbe++);
        auto zeichne = [&](const TAbkuehlkurve &kv, Qt::PenStyle stil, const QString &titel, bool legende) {
            if (kv.BAUTEILNR == 0 || kv.ANZAHLWERTE == 0)
                return false;
            QVector<QPointF> punkte;
            // Stops at the shortest of the stored value count, the time base and the temperature
            // list, so no index runs past any of them.
            for (int i = 0; i < kv.ANZAHLWERTE && i < zeit.size() && i < kv.WERTE_TEMP.size(); ++i)
                if (zeit[i] > 0)
                    punkte.append(QPointF(zeit[i], kv.WERTE_TEMP[i]));
            if (punkte.isEmpty())
                return false;
            QwtPlotCurve *kurve = BerichtKurve(plot.get(), titel, c, stil);
            kurve->setSamples(punkte);
            // one legend entry per device: the line style tells first from last
            kurve->setItemAttribute(QwtPlotItem::Legend, legende);
            // Detaching and attaching again makes the legend pick up the changed attribute.
            kurve->detach(); // the legend takes the attribute when the curve is attached
            kurve->attach(plot.get());
            return true;
        };
        const bool hatErste = zeichne(a, Qt::SolidLine, QStringLiteral("BT ") + BauteilText(nr), true);
        // A last curve from the same cycle as the first is not drawn twice; when there is no first
        // curve, the last one carries the legend entry.
        const bool hatLetzte = b.ZYKLUSNR != a.ZYKLUSNR
            && zeichne(b, Qt::DashLine, QStringLiteral("BT ") + BauteilText(nr), !hatErste);
        if (hatErste || hatLetzte) {
            daten = true;
            // When there is no separate last curve, its columns repeat the first curve's cycle and
            // Pv, so they read as the same curve.
            zeilen << QStringList { BauteilText(nr), hatErste ? ZyklenText(a.ZYKLUSNR) : QStringLiteral("–"),
                hatErste ? BerichtZahl(a.PV, 1) : QStringLiteral("–"),
                hatLetzte ? ZyklenText(b.ZYKLUSNR) : (hatErste ? ZyklenText(a.ZYKLUSNR) : QStringLiteral("–")),
                hatLetzte ? BerichtZahl(b.PV, 1) : (hatErste ? BerichtZahl(a.PV, 1) : QStringLiteral("–")) };
        }
    }
    // No curve for any device: one line, no empty chart and no table.
    if (!daten) {
        s.Absatz(QStringLiteral("Keine Abkühlkurven gespeichert."));
        return true;
    }
    plot->replot();
    s.Grafik(plot.get(), 95);
    s.Tabelle({ QStringLiteral("Bauteil"), QStringLiteral("erste Kurve: Zyklus"), QStringLiteral("Pv [W]"),
                  QStringLiteral("letzte Kurve: Zyklus"), QStringLiteral("Pv [W]") },
        zeilen);
    return k.fortschritt(1.0, QStringLiteral("Abkühlkurven"));
}

} // namespace

QString PruefberichtRegelungText(QChar regelung)
{
    // Values below 'A' are treated as mode 'A'.
    const QChar c = regelung < QLatin1Char('A') ? QLatin1Char('A') : regelung;
    // The name comes from the settings section "Regulierungsmodus", key "Modus_" plus the letter,
    // with the built-in name as default.
    const QString name
        = ReadIniString(QStringLiteral("Regulierungsmodus"), QStringLiteral("Modus_") + c, ModusStandardname(c));
    // For example, 'B' with the name "Konstante Parameter" gives "B – Konstante Parameter"; a
    // blank name gives just "B".
    return name.trimmed().isEmpty() ? QString(c) : QString(c) + QStringLiteral(" – ") + name.trimmed();
}

bool PruefberichtBauteilImVersuch(const TVersuchskopfDaten &r, int nr)
{
    // Both arrays are indexed by the device number without a range check, so `nr` must be a valid
    // device index.
    return r.BELEGUNG[size_t(nr)] || r.BELEGUNG_AKTUELL[size_t(nr)];
}

std::vector<TBerichtAbschnitt> PruefberichtGrundabschnitte()
{
    // The weights set each section's share of the progress bar; the value history, at 30, takes
    // the largest part of these five.
    return {
        { QStringLiteral("Versuch"), 1, abschnittVersuch },
        { QStringLiteral("Versuchsparameter"), 1, abschnittParameter },
        { QStringLiteral("Bauteile und Referenzwerte"), 2, abschnittBauteile },
        { QStringLiteral("Werteverlauf"), 30, abschnittWerteverlauf },
        { QStringLiteral("Abkühlkurven"), 5, abschnittAbkuehlkurven },
    };
}

QString PruefberichtDateiname(const QString &versuchsnr)
{
    QString name = versuchsnr;
    // Only characters that are safe in a file name on every system.
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            c = QLatin1Char('_');
    // The date is the day the name is proposed, not the test's start.
    return QStringLiteral("Pruefbericht_%1_%2.pdf").arg(name, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

TPruefbericht::TPruefbericht(TDMVelka &dm)
    : m_dm(dm)
{
    // The order here is the order of the report: the summary first, then the standard sections,
    // then the evaluations.
    m_abschnitte.push_back(PruefberichtZusammenfassung());
    for (TBerichtAbschnitt &a : PruefberichtGrundabschnitte())
        m_abschnitte.push_back(std::move(a));
    for (TBerichtAbschnitt &a : PruefberichtAuswertungsabschnitte())
        m_abschnitte.push_back(std::move(a));
}

TPruefbericht::~TPruefbericht() = default;

bool TPruefbericht::Erstellen(qint32 auftragKey, const QString &pdfPfad, QString *fehler)
{
    // Reset on every call, so Abgebrochen and Seiten describe only the latest report.
    m_abgebrochen = false;
    m_seiten = 0;
    TVersuchskopfDaten kopf;
    VersuchskopfLeeren(kopf);
    bool dbFehler = false;
    // The flag tells a database error from a test that does not exist, which gives the two
    // messages.
    if (!m_dm.VersuchLaden(auftragKey, kopf, &dbFehler)) {
        *fehler = dbFehler ? QStringLiteral("Datenbankfehler beim Laden des Versuchs")
                           : QStringLiteral("Versuch nicht gefunden");
        return false;
    }
    // Written beside the target first and renamed when complete, so that a cancel or a failure
    // never leaves a half report under the chosen name (nor destroys an earlier report there); a
    // target that is not a regular file (a device, a FIFO, a directory) is refused.
    TSichereDatei datei(pdfPfad);
    // Oeffnen sets the message itself when it fails.
    if (!datei.Oeffnen(fehler))
        return false;
    // The sum of all weights is the divisor of the progress formula below.
    double gesamt = 0;
    for (const TBerichtAbschnitt &a : m_abschnitte)
        gesamt += a.gewicht;
    // Two passes over the same results: the first lays the pages out into memory and counts them,
    // the second writes the file with "Seite n von m" in every foot. Everything read or computed
    // is kept from the first pass, so the second only draws.
    std::map<QString, std::shared_ptr<void>> ablage;
    // Taken once, so both passes print the same creation time in every foot.
    const QDateTime erstellt = QDateTime::currentDateTime();
    int gesamtSeiten = 0;
    bool ok = true;
    for (int durchgang = 0; durchgang < 2 && ok; ++durchgang) {
        // The first pass fills 0..90 percent, the second 90..99; 100 is reported only after the
        // file is committed.
        const double von = durchgang == 0 ? 0 : 90, bis = durchgang == 0 ? 90 : 99;
        // Used only in the first pass; its bytes serve only to count pages.
        QBuffer zaehlen;
        zaehlen.open(QIODevice::WriteOnly);
        TBerichtSeiten seiten(durchgang == 0 ? static_cast<QIODevice *>(&zaehlen) : datei.Geraet(),
            QStringLiteral("Prüfbericht"), kopf.VERSUCHSNR, erstellt);
        if (!seiten.ok()) {
            *fehler = QStringLiteral("Datei \"%1\" kann nicht geschrieben werden").arg(QDir::toNativeSeparators(pdfPfad));
            return false;
        }
        // In the first pass the total is still 0, so the feet say "Seite n"; the second pass
        // prints "Seite n von m" with the counted total.
        seiten.setGesamtSeiten(gesamtSeiten);
        double erledigt = 0;
        for (const TBerichtAbschnitt &a : m_abschnitte) {
            TBerichtKontext k { m_dm, kopf,
                [&](double anteil, const QString &schritt) {
                    // For example, in the second pass with total weight 40, weight 20 done, and
                    // half of a section of weight 4: 90 + 9 × (20 + 2) / 40 = 94.95, shown as 94.
                    const int prozent = int(von + (bis - von) * (erledigt + a.gewicht * anteil) / gesamt);
                    // Without a progress callback nothing can cancel; the percentage never reaches
                    // 100 here.
                    if (Fortschritt && !Fortschritt(std::min(prozent, 99), schritt)) {
                        m_abgebrochen = true;
                        return false;
                    }
                    return true;
                },
                &ablage, {} };
            // A progress call before each section lets a cancel take effect between sections.
            if (!k.fortschritt(0, a.titel) || !a.schreiben(seiten, k, fehler)) {
                ok = false;
                // A cancel overrides any message the section set; a section that failed without a
                // message gets a generic one naming it.
                if (m_abgebrochen)
                    *fehler = QStringLiteral("Abgebrochen");
                else if (fehler->isEmpty())
                    *fehler = QStringLiteral("Abschnitt \"%1\" fehlgeschlagen").arg(a.titel);
                // Leaving the section loop with ok false also ends the pass loop after this pass's
                // Beenden.
                break;
            }
            erledigt += a.gewicht;
        }
        // Called even after a failure so the document is ended; its result counts only for the
        // file in the second pass.
        const bool geschrieben = seiten.Beenden();
        if (durchgang == 0) {
            // Write errors of the memory buffer are not checked; only the page count is taken.
            gesamtSeiten = seiten.Seiten();
            continue;
        }
        m_seiten = seiten.Seiten();
        // A different page count is only logged; the feet then carry the count of the first pass.
        if (m_seiten != gesamtSeiten)
            WriteProgramLog(LogApp, QStringLiteral("Prüfbericht %1: %2 Seiten gezählt, %3 geschrieben")
                                        .arg(kopf.VERSUCHSNR).arg(gesamtSeiten).arg(m_seiten));
        if (ok && !geschrieben) {
            ok = false;
            *fehler = QStringLiteral("Datei \"%1\" kann nicht geschrieben werden").arg(QDir::toNativeSeparators(pdfPfad));
        }
    }
    // Only a fully written report is committed under the chosen name.
    if (!ok || !datei.Abschliessen(fehler))
        return false; // the temporary file is removed, the target untouched
    if (Fortschritt)
        Fortschritt(100, QStringLiteral("fertig"));
    WriteProgramLog(LogApp, QStringLiteral("Prüfbericht %1 erstellt: %2 (%3 Seiten)").arg(kopf.VERSUCHSNR, pdfPfad).arg(m_seiten));
    return true;
}
