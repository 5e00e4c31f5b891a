#pragma once
// The test report ("Prüfbericht"): a PDF of one stored test for the lab's customer. A4 portrait,
// German texts, charts as vectors. Sections: the test and its parameters, the devices and their
// references, the value history, the first and last cooling curves, and the evaluations (end of
// life, thermal evaluation, lifetime statistics); a section without data says so in one line.
#include "versuchskopf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TBerichtSeiten;
class TDMVelka;

// What every section of the report sees: the data module and the loaded test.
struct TBerichtKontext {
    TDMVelka &dm;
    TVersuchskopfDaten &kopf;
    // Reports progress inside the section (0..100 of the section); false: cancelled.
    std::function<bool(double anteil, const QString &schritt)> fortschritt;
    // Results read and computed once per report: the pages are laid out twice (the first pass
    // counts them for "Seite n von m"), and the summary on the first page reads the evaluations.
    std::map<QString, std::shared_ptr<void>> *ablage = nullptr;

    template <class T> T *gemerkt(const QString &name) const
    {
        if (!ablage)
            return nullptr;
        const auto it = ablage->find(name);
        return it == ablage->end() ? nullptr : static_cast<T *>(it->second.get());
    }
    template <class T> T &merken(const QString &name, T wert)
    {
        auto p = std::make_shared<T>(std::move(wert));
        if (ablage)
            (*ablage)[name] = p;
        else
            einzeln = p; // without a store it lives as long as this context
        return *p;
    }
    std::shared_ptr<void> einzeln;
};

struct TBerichtAbschnitt {
    QString titel;
    double gewicht = 1; // share of the progress bar
    // Writes the section; false: cancelled (or failed with *fehler set).
    std::function<bool(TBerichtSeiten &, TBerichtKontext &, QString *fehler)> schreiben;
};

class TPruefbericht
{
public:
    explicit TPruefbericht(TDMVelka &dm);
    ~TPruefbericht();

    // Progress of the whole report (0..100) with the step's text; false cancels the report.
    std::function<bool(int prozent, const QString &schritt)> Fortschritt;

    // Writes the report of the test into the PDF file. false: *fehler says why ("Abgebrochen"
    // after a cancel); no partial file is left then.
    bool Erstellen(qint32 auftragKey, const QString &pdfPfad, QString *fehler);
    bool Abgebrochen() const { return m_abgebrochen; }
    int Seiten() const { return m_seiten; }

    // The sections in their order (the standard ones, then those of the evaluations).
    std::vector<TBerichtAbschnitt> &Abschnitte() { return m_abschnitte; }

private:
    TDMVelka &m_dm;
    std::vector<TBerichtAbschnitt> m_abschnitte;
    bool m_abgebrochen = false;
    int m_seiten = 0;
};

// A device belongs to the test when it was occupied at its creation or is now.
bool PruefberichtBauteilImVersuch(const TVersuchskopfDaten &r, int nr);
// The summary on the first page: the test, per device its state, end or forecast, changes of Vf,
// Rth and the thermal path, and the Weibull summary.
TBerichtAbschnitt PruefberichtZusammenfassung();
// The sections of the stored data itself (test, parameters, devices, value history, cooling curves).
std::vector<TBerichtAbschnitt> PruefberichtGrundabschnitte();
// The sections of the evaluations (end of life, thermal evaluation, lifetime statistics).
std::vector<TBerichtAbschnitt> PruefberichtAuswertungsabschnitte();
// The control mode as the operator knows it: "A – Konstante Parameter" (name from the settings).
QString PruefberichtRegelungText(QChar regelung);
// A proposed file name for the report of a test ("Pruefbericht_<test>_<yyyyMMdd>.pdf").
QString PruefberichtDateiname(const QString &versuchsnr);
