#pragma once
// The plant status file of the client ("Use_Kelm"): the code key of a plant situation, the codes
// of section "KelmStatus_Texte" and the file that carries the current code to the plant's
// supervision.
#include <QMap>
#include <QString>
#include <QStringList>

struct TKelmLage {
    bool verbunden = false;
    int pruefstandVersuch = 0; // bench test key; > 0 = the bench has a test
    int anlagenstatus = 0; // 0 Standby, 1 in Betrieb, 2 Störung, 3 HV Test
    int betriebsart = 0; // 0 Inaktiv, 1 Kalibrierung, 2 Vorlauf, 3 Dauerversuch
    bool versuchBeendet = false;
    bool versuchHatDaten = false;
    bool hvModus = false; // "Use_HVModus"
};
// Code key of section "KelmStatus_Texte" for the situation; the previous key is kept for the
// high-voltage state without "Use_HVModus". Empty for any other plant state.
QString KelmCodeSchluessel(const TKelmLage &lage, const QString &vorherigerSchluessel);
QString KelmStandardcode(const QString &schluessel);
QStringList KelmSchluessel(); // every key of the section in register order

// Plant status file of the client ("Use_Kelm"): one line with the code of the situation,
// rewritten only when the code changes.
class TKelmStatusDatei
{
public:
    // Reads "Anlagenname", "Kelm_Filename" and section "KelmStatus_Texte"; creates the directory.
    void einstellungenLesen(const QString &appDir);
    // Determines the code and rewrites the file when it differs from the last one written.
    // true when the file was written.
    bool aktualisieren(const TKelmLage &lage);
    QString dateiname() const { return m_datei; }
    QString letzterCode() const { return m_letzterCode; }
    QString code(const QString &schluessel) const { return m_codes.value(schluessel); }

private:
    QString m_datei;
    QMap<QString, QString> m_codes;
    QString m_letzterCode = QStringLiteral("xx");
    QString m_letzterSchluessel;
};
