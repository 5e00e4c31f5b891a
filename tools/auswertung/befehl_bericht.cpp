// velka_auswertung bericht --db FILE.FDB --versuch NR --pdf OUT.pdf: the test report as a PDF.

#include "befehle.h"
#include "datenbankzugang.h"
#include "pruefbericht.h"

#include <cstdio>

namespace {

// A key of 0 is taken as not found; any other key goes on to the report.
int bericht(const QStringList &argumente)
{
    const QString versuch = auswertung_tool::Option(argumente, QStringLiteral("--versuch"));
    const QString pdf = auswertung_tool::Option(argumente, QStringLiteral("--pdf"));
    if (versuch.isEmpty() || pdf.isEmpty()) {
        std::fprintf(stderr, "velka_auswertung bericht: --versuch und --pdf sind nötig\n");
        return 1;
    }
    TDatenbankZugang zugang;
    QString fehler;
    if (!zugang.Oeffnen(argumente, &fehler)) {
        std::fprintf(stderr, "velka_auswertung bericht: %s\n", qPrintable(fehler));
        return 1;
    }
    const qint32 key = zugang.VersuchsKey(versuch);
    if (key == 0) {
        std::fprintf(stderr, "velka_auswertung bericht: Versuch \"%s\" nicht gefunden\n", qPrintable(versuch));
        return 1;
    }
    TPruefbericht bericht(zugang.dm());
    // Starting at -10 lets the first call print even at 0 %. After that, a line is printed only
    // once the percentage has risen by at least 10 since the last printed one. For example, with
    // calls at 0, 7, 12, 20 and 25, the values 0, 12 and 25 are printed.
    int zuletzt = -10;
    bericht.Fortschritt = [&zuletzt](int prozent, const QString &schritt) {
        if (prozent >= zuletzt + 10) {
            std::fprintf(stderr, "%3d %% %s\n", prozent, qPrintable(schritt));
            zuletzt = prozent;
        }
        return true;
    };
    if (!bericht.Erstellen(key, pdf, &fehler)) {
        std::fprintf(stderr, "velka_auswertung bericht: %s\n", qPrintable(fehler));
        return 1;
    }
    // The RESULT line goes to stdout while progress and errors go to stderr, so a caller can read
    // it apart from them.
    std::printf("RESULT bericht versuch=%s seiten=%d pdf=%s\n", qPrintable(versuch), bericht.Seiten(),
        qPrintable(pdf));
    return 0;
}

// Anmelden runs during static initialisation of this translation unit; the stored bool is not read
// here.
const bool angemeldet = auswertung_tool::Anmelden({ "bericht",
    "bericht --db FILE.FDB|host:/pfad/FILE.FDB --versuch NR --pdf OUT.pdf [--einstellungen BRENMAR.INI]\n"
    "    der Prüfbericht eines gespeicherten Versuchs als PDF (A4, Diagramme als Vektorgrafik)",
    true, &bericht });

} // namespace
