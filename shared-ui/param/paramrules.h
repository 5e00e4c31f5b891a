#pragma once
// Rules of the parameter editor that need no widget: mode letters, device types, the layout
// decisions of the parameter and limits panels, validation and normalisation of entered values,
// the encodings between record fields and controls. The panels apply what these functions decide.
// The mode names and device-type captions are the record's (versuchskopf.h), the number formats
// of the edit fields are the building blocks' (feldformate.h).
#include "feldformate.h"
#include "versuchskopf.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// ---------------------------------------------------------------------------------------------
// Control modes and device types

// Items of the mode pick list: letter + " - " + name; A..F, or A..H with useVce.
// names[i] is the name of letter 'A'+i; an empty entry takes the default name.
QStringList ModusEintraege(bool useVce, const QStringList &names = QStringList());

// The device-type picker: value text "1".."5" and caption; disabled kinds are left out.
struct TBauteilartEintrag {
    QString wert; // "1".."5"
    QString caption; // "Diode", ... or the "BT_Caption_" override
    int art = 0; // 1..5
};
// captions[art] overrides the caption of an offered kind when not empty (index 1..5).
QVector<TBauteilartEintrag> BauteilartenListe(
    const std::array<bool, 6> &angeboten, const std::array<QString, 6> &captions = {});

// ---------------------------------------------------------------------------------------------
// Values of the panel: normalisation, validation, pairs

// At least two strings with a load time of 1 s or more.
bool LoadRuleHolds(double s1, double s2, double s3);
// Raise to the next multiple of 5 ms; then a value between 0 and the minimum becomes the minimum.
double LastdauerNormalisieren(double t, double minimum);
// Smallest load time of a string: max(0.2 s, configured minimum of its field).
double MindestLastdauer(double konfiguriertesMinimum);

// Exchange low and high when low > high and neither has the input focus. true when exchanged.
bool OrderPair(double &low, double &high, bool lowHasFocus = false, bool highHasFocus = false);

struct TLaststromPruefung {
    double laststrom = 0;
    double zthLaststrom = 0;
    bool angenommen = true;
    QString meldung; // rejection text, empty when accepted
};
// Load current entry: 0 or >= minimum is valid; between 0 and the minimum it becomes the minimum.
// A Zth load current between 0 and the minimum is raised as well, and the entry is rejected with
// "Mininamlwert beachten" when the load current itself was not valid.
TLaststromPruefung LaststromPruefen(double laststrom, double zthLaststrom, double minimum);

// Load time entry: below 1 s it is refused while V geth supervision is checked and the rule of two
// strings with >= 1 s does not hold with the new value. Empty text = accepted.
QString LastdauerPruefen(
    int strang, double neuerWert, const std::array<double, 3> &lastdauern, bool vgethAktiv);
extern const char *const TextLastdauerVgeth;
extern const char *const TextDiodenModus;
extern const char *const TextVgethHinweis;

// Diode rule: for a diode, modes B, C, D and E become A. Returns the mode to use; corrected is
// set when the mode changed (the caller then shows TextDiodenModus).
QChar DiodenRegel(bool diode, QChar modus, bool *corrected = nullptr);

// ---------------------------------------------------------------------------------------------
// Encodings between record fields and controls

// DATENAUFZEICHNUNG: 0 "Inaktiv", 1 "Alles", N >= 2 "Jeder x. Zyklus" with N in the frequency field.
struct TDatenaufzeichnungAnzeige {
    int index = 0;
    int frequenz = 0; // shown in ED_Datenfrequenz (only meaningful for index 2)
    bool frequenzAktiv = false;
};
TDatenaufzeichnungAnzeige DatenaufzeichnungAnzeigen(int wert);
// index 0/1 give 0/1; index 2 gives the integer of the frequency text. ok = false when the text is
// not an integer (the value then stays 2, the smallest "every n-th").
int DatenaufzeichnungWert(int index, const QString &frequenzText, bool *ok = nullptr);

// ZTH_MESSFREQ: 0 = no Zth measurement; N > 0 every N cycles.
struct TZthAnzeige {
    bool aktiv = false;
    int frequenz = 0;
};
TZthAnzeige ZthAnzeigen(int wert);
int ZthWert(bool aktiv, double spinWert);

// Cooling-system values of "Listen"/"ED_Kuehlsystem_SPSValues": one integer per entry. Missing or
// unreadable entries take their index.
QVector<int> KuehlsystemWerte(const QString &text, int anzahlEintraege);
QString KuehlsystemWerteStandard(int anzahlEintraege); // "0,1,..."

// ---------------------------------------------------------------------------------------------
// Layout decisions of the parameter and limits panels

struct TLayoutEingabe {
    bool admin = true;
    bool editierbar = true; // admin: the displayed test has no cycles yet
    bool applyMaster = false; // client: master gate voltage goes into the grids
    QChar modus = QLatin1Char('A');
    bool diode = false;
    TProgrammOptionen optionen;
    std::array<int, 3> bauteile { { 8, 8, 8 } }; // devices per string
    int kuehlungIndex = 0; // Ed_Kuehlung_aktiv: 0 "aus"
    bool gemeinsamesKuehlsystem = false; // selected cooling system is the shared one
    bool zuheizen = false; // Ch_zuheizen
    int datenaufzeichnungIndex = 0;
    bool wurzelT = false; // Ch_WurzelTaktiv
    bool zth = false; // Ch_zth_durchfuehren
    std::array<double, 3> lastdauer { { 0.6, 0.6, 0.6 } };
    // Check states of the limits group by object name (admin names; see ClientName).
    QMap<QString, bool> checks;
};

struct TLayoutErgebnis {
    QChar modus = QLatin1Char('A'); // after the diode rule
    bool diodenMeldung = false;
    QMap<QString, bool> sichtbar; // object name -> visible
    QMap<QString, bool> aktiv; // object name -> enabled
    int regelungHoehe = 0; // client height of GroupBox_Regelung (0 = unchanged)
    QString regelungPanel; // panel that fills GroupBox_Regelung ("" = none)
    bool masterInGrids = false; // write the master gate voltage into "Vg (mV)"
    std::array<bool, 3> gridAktiv { { false, false, false } };
    bool vgSpalteEditierbar = false; // mode D: "Vg (mV)" editable for checked rows
    bool teSpalteEditierbar = false; // "TE" editable for checked rows
};

// Visibility that follows from the feature switches and the device counts alone (applied once
// at start-up).
QMap<QString, bool> FeatureSichtbarkeit(
    const TProgrammOptionen &o, const std::array<int, 3> &bauteile, bool admin);
// The decisions of one layout pass (steps 2 to 16 without the value changes).
TLayoutErgebnis ParamLayoutEntscheiden(const TLayoutEingabe &in);
// Enabling of the limit and warning fields (part of the layout pass).
void LimitFreigabeEntscheiden(const TLayoutEingabe &in, QMap<QString, bool> &aktiv);

// The client names a few controls differently; every name the rules use is the admin's.
QString ClientName(const QString &adminName);
inline QString FensterName(const QString &adminName, bool admin)
{
    return admin ? adminName : ClientName(adminName);
}

// ---------------------------------------------------------------------------------------------
// Supervised quantities of the limits panel

enum class LimitArt { Prozent, Temperatur, Strom, Spannung, Flags, VfMv, Rth, DeltaTemp, Durchfluss };

struct TLimitZeile {
    const char *key; // short name
    const char *caption; // caption of the limit check box
    const char *limitCheck;
    const char *warnCheck;
    const char *limitUT, *limitOT, *warnUT, *warnOT; // nullptr where there is none
    const char *absProz; // abs/% pick or nullptr
    LimitArt art;
    bool TVersuchskopfDaten::*recLimitAktiv;
    bool TVersuchskopfDaten::*recWarnAktiv;
    double TVersuchskopfDaten::*recUT;
    double TVersuchskopfDaten::*recOT;
    double TVersuchskopfDaten::*recWarnUT;
    double TVersuchskopfDaten::*recWarnOT;
    qint32 TVersuchskopfDaten::*recAbsProz;
    int tag; // compact layout tag of the row
};
// Rows in their designed order (admin names).
const QVector<TLimitZeile> &LimitZeilen();

// Format of a threshold field with an abs/% pick.
struct TFeldFormat {
    QString format;
    double min = 0, max = 0;
    int nachkomma = 0;
    QString hinweis;
};
struct TAbsBereich {
    double min = 0, max = 0;
};
TFeldFormat LimitFeldFormat(LimitArt art, bool prozent, bool oberesFeld, const TAbsBereich &absolut);
